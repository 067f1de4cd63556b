/*
 * Reads the panel table and then the device view into one FireTables, and compares two such
 * tables. Load makes two passes in a fixed order. The panel pass maps each ControllerID to its
 * panel address and fills the panel maps, the zone ranges and the lowest-key panel. The device
 * pass then uses that map to give each device its panel. Both passes report a failure through the
 * optional and the error text. Differences counts what countChanges finds, one kind of record at a
 * time.
 */
#include "FireTables.h"

#include "CControllerInfoRs.h"
#include "CRuntimeQuery.h"
#include "PanelTypes.h"

#include <QStringList>

#include <utility>

namespace {

// "%0Nu-name" texts, one copy for each number and name.
class SharedTexts
{
public:
    // width is the digit count given to UnsignedDigits; the loader uses 2 for device types and 3
    // for zones.
    explicit SharedTexts(int width)
        : m_width(width)
    {
    }

    // Builds each text only once per (number, name) pair, as the digits, '-' and the name; later
    // calls return the stored copy.
    QString text(int number, const QString& name)
    {
        // Rows come grouped by panel and zone: the last text mostly serves.
        if (m_last && m_last->first.first == number && m_last->first.second == name)
            return m_last->second;
        auto found = m_texts.find({ number, name });
        if (found == m_texts.end())
            found = m_texts
                        .emplace(std::pair { number, name },
                            CDeviceStatus::UnsignedDigits(number, m_width) + QLatin1Char('-') + name)
                        .first;
        // m_last stays valid across later inserts because std::map nodes never move and this class
        // erases none.
        m_last = &*found;
        return found->second;
    }

private:
    int m_width;
    std::map<std::pair<int, QString>, QString> m_texts;
    const std::pair<const std::pair<int, QString>, QString>* m_last = nullptr;
};

} // namespace

std::optional<FireTables> FireTables::Load(const QSqlDatabase& db, const QString& now, QString* error)
{
    // Stores the reason only when the caller passed an error pointer; always yields an empty
    // result.
    const auto failed = [error](const QString& why) -> std::optional<FireTables> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    FireTables tables;
    CControllerInfoRs panels(db);
    if (!panels.Open(QString::fromLatin1(CControllerInfoRs::ByStartZoneDesc)))
        return failed(panels.GetLastError());
    // Devices name their panel by ControllerID, so this maps that key to the panel's address
    // (m_ID).
    std::map<int, int> addressOfKey;
    std::optional<int> firstKey;
    for (; !panels.IsEOF(); panels.MoveNext()) {
        const int id = panels.m_ID;
        addressOfKey[panels.m_ControllerID] = id;
        // Keeps the lowest key whatever the read order: with keys 5, 2 and 9, the row with key 2
        // wins.
        if (!firstKey || panels.m_ControllerID < *firstKey) {
            firstKey = panels.m_ControllerID;
            tables.firstPanel = FirstPanel { id, panels.m_ControllerType };
        }
        tables.panelStates[id] = 0;
        tables.panelTypes[id] = panels.m_ControllerType;
        // One "address-start zone" text per panel in read order, e.g. address 3 with start zone
        // 100 gives "3-100".
        tables.zoneRanges.push_back(QStringLiteral("%1-%2").arg(id).arg(panels.m_StartZone));
        CControllerInfo info;
        info.m_nID = id;
        info.m_bNet = panels.m_Net;
        info.m_nStartZone = panels.m_StartZone;
        info.m_bActiveMaster = false;
        tables.controllers[id] = info;
        if (panels.m_ControllerType == PANEL_TYPE_QX6_161)
            tables.hasType161 = true;
    }
    // The error is read after the loop, so a read that fails partway fails the whole load rather
    // than returning a partial table.
    const QString panelsError = panels.GetLastError();
    panels.Close();
    if (!panelsError.isEmpty())
        return failed(panelsError);

    CRuntimeQuery devices(db);
    if (!devices.Open())
        return failed(devices.GetLastError());
    // Devices of a type, or of a zone, have the same text: one copy of each
    // serves them all (a large installation has hundreds of thousands).
    SharedTexts typeTexts(2);
    SharedTexts zoneTexts(3);
    QString deviceId;
    for (; !devices.IsEOF(); devices.MoveNext()) {
        // The key text is the device number followed by the type in two digits; one QString is
        // reused for every row.
        deviceId = devices.m_DeviceNumber;
        deviceId += CDeviceStatus::UnsignedDigits(devices.m_DeviceType, 2);
        const auto owner = addressOfKey.find(devices.m_ControllerID);
        // A device whose ControllerID matches no panel is filed under panel 0.
        const int panel = owner == addressOfKey.end() ? 0 : owner->second;
        // The first row of a key wins.
        const auto [at, added] = tables.devices.try_emplace(DeviceKey(deviceId, panel));
        if (!added)
            continue;
        CDeviceStatus& device = at->second;
        device.m_nController = short(panel);
        device.m_strDescription = devices.m_Description;
        // Every loaded device gets the same change time, the caller's now.
        device.SetChanged(now);
        device.m_strTypeText = typeTexts.text(devices.m_DeviceType, devices.m_DeviceTypeName);
        device.m_strZoneText = zoneTexts.text(devices.m_ZoneNumber, devices.m_ZoneDescription);
        device.SetLoopCode(devices.m_LoopNumber, devices.m_OneCode);
        device.m_nDevProperty = short(devices.m_DevProperty);
    }
    const QString devicesError = devices.GetLastError();
    devices.Close();
    if (!devicesError.isEmpty())
        return failed(devicesError);
    return tables;
}

namespace {

// Compares only the fields that come from the database, not the live device state.
bool sameDevice(const CDeviceStatus& a, const CDeviceStatus& b)
{
    return a.m_nController == b.m_nController && a.m_strDescription == b.m_strDescription
        && a.m_strTypeText == b.m_strTypeText && a.m_strZoneText == b.m_strZoneText
        && a.LoopCodeText() == b.LoopCodeText() && a.m_nDevProperty == b.m_nDevProperty;
}

bool samePanel(const CControllerInfo& a, const CControllerInfo& b)
{
    // Panel types are not compared here; Differences checks them separately.
    return a.m_bNet == b.m_bNet && a.m_nStartZone == b.m_nStartZone;
}

// Counts of what was added, removed and changed between two maps.
template <typename Map, typename Same>
QString countChanges(const Map& from, const Map& to, Same same, const QString& what)
{
    int added = 0;
    int removed = 0;
    int changed = 0;
    // Keys only in `to` count as added, and keys in both with unlike values count as changed; the
    // second loop counts keys only in `from` as removed.
    for (const auto& [key, value] : to) {
        const auto found = from.find(key);
        if (found == from.end())
            ++added;
        else if (!same(found->second, value))
            ++changed;
    }
    for (const auto& [key, value] : from) {
        if (!to.count(key))
            ++removed;
    }
    if (added + removed + changed == 0)
        return QString();
    // With panels {1,2} becoming {2,3} and panel 2 altered, this gives "panels: 1 added, 1
    // removed, 1 changed".
    return QStringLiteral("%1 %2 added, %3 removed, %4 changed").arg(what).arg(added).arg(removed).arg(changed);
}

} // namespace

QString FireTables::Differences(const std::map<int, CControllerInfo>& fromPanels, const std::map<int, int>& fromTypes,
    const std::map<DeviceKey, CDeviceStatus>& fromDevices, const FireTables& to)
{
    QStringList parts;
    const QString panels = countChanges(fromPanels, to.controllers, samePanel, QStringLiteral("panels:"));
    // A type change is reported on its own only when the panel counts show nothing else.
    if (!panels.isEmpty())
        parts << panels;
    else if (fromTypes != to.panelTypes)
        parts << QStringLiteral("panel types changed");
    const QString devices = countChanges(fromDevices, to.devices, sameDevice, QStringLiteral("devices:"));
    if (!devices.isEmpty())
        parts << devices;
    return parts.join(QStringLiteral("; "));
}
