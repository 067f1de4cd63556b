// The panel maps and the device state table of the server core: their
// load from the fire-system database, and the lookups that map device ids
// between a panel network's numbering and a panel's own.
#include "CFireServerCore.h"

#include "CControllerInfoRs.h"
#include "CRuntimeQuery.h"
#include "MessageIds.h"
#include "PanelTypes.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"

#include <map>

using namespace qor::proto;

namespace {

QString threeDigits(int number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// "%0Nu-name" texts, one copy for each number and name.
class SharedTexts
{
public:
    explicit SharedTexts(int width)
        : m_width(width)
    {
    }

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
        m_last = &*found;
        return found->second;
    }

private:
    int m_width;
    std::map<std::pair<int, QString>, QString> m_texts;
    const std::pair<const std::pair<int, QString>, QString>* m_last = nullptr;
};

bool isPanelLevelForm(const QString& deviceId)
{
    return deviceId.contains(QLatin1Char('*')) && deviceId.startsWith(QLatin1String("***"));
}

} // namespace

bool CFireServerCore::LoadTables()
{
    if (!m_pDatabase || !m_pDatabase->isOpen())
        return false;
    const QSqlDatabase db = m_pDatabase->database();

    CControllerInfoRs panels(db);
    if (!panels.Open(QString::fromLatin1(CControllerInfoRs::ByStartZoneDesc)))
        return false;
    m_mapControllers.clear();
    m_mapPanelType.clear();
    m_mapPanelState.clear();
    m_listZoneRanges.clear();
    m_bHasType161 = false;
    std::map<int, int> addressOfKey;
    for (; !panels.IsEOF(); panels.MoveNext()) {
        const int id = panels.m_ID;
        addressOfKey[panels.m_ControllerID] = id;
        m_mapPanelState[id] = 0;
        m_mapPanelType[id] = panels.m_ControllerType;
        m_listZoneRanges.push_back(QStringLiteral("%1-%2").arg(id).arg(panels.m_StartZone));
        CControllerInfo info;
        info.m_nID = id;
        info.m_bNet = panels.m_Net;
        info.m_nStartZone = panels.m_StartZone;
        info.m_bActiveMaster = false;
        m_mapControllers[id] = info;
        if (panels.m_ControllerType == PANEL_TYPE_QX6_161)
            m_bHasType161 = true;
    }
    const bool panelsRead = panels.GetLastError().isEmpty();
    panels.Close();
    if (!panelsRead)
        return false;

    CRuntimeQuery devices(db);
    if (!devices.Open())
        return false;
    m_mapDevices.clear();
    const QString now = NowText();
    // Devices of a type, or of a zone, have the same text: one copy of each
    // serves them all (a large installation has hundreds of thousands).
    SharedTexts typeTexts(2);
    SharedTexts zoneTexts(3);
    QString deviceId;
    for (; !devices.IsEOF(); devices.MoveNext()) {
        deviceId = devices.m_DeviceNumber;
        deviceId += CDeviceStatus::UnsignedDigits(devices.m_DeviceType, 2);
        const auto owner = addressOfKey.find(devices.m_ControllerID);
        const int panel = owner == addressOfKey.end() ? 0 : owner->second;
        // The first row of a key wins.
        const auto [at, added] = m_mapDevices.try_emplace(DeviceKey(deviceId, panel));
        if (!added)
            continue;
        CDeviceStatus& device = at->second;
        device.m_nController = short(panel);
        device.m_strDescription = devices.m_Description;
        device.SetChanged(now);
        device.m_strTypeText = typeTexts.text(devices.m_DeviceType, devices.m_DeviceTypeName);
        device.m_strZoneText = zoneTexts.text(devices.m_ZoneNumber, devices.m_ZoneDescription);
        device.SetLoopCode(devices.m_LoopNumber, devices.m_OneCode);
        device.m_nDevProperty = short(devices.m_DevProperty);
    }
    const bool devicesRead = devices.GetLastError().isEmpty();
    devices.Close();
    if (!devicesRead)
        return false;

    m_pSyslogRs = std::make_unique<CSyslogRS>(db);
    if (!m_pSyslogRs->Open()) {
        m_pSyslogRs.reset();
        m_syslog.setRecordset(nullptr);
        return false;
    }
    m_syslog.setRecordset(m_pSyslogRs.get());
    m_dbKeeper.setDatabase(m_pDatabase.get(), m_pSyslogRs.get());
    if (!m_pSyslogRs->KeepsWrittenOrder())
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
            QStringLiteral("The table syslog has no column seq: log query rows of one second may come back out "
                           "of the order they were written in (server/sql/postgresql.sql adds it)"));
    // Rows a crash left in the journal go in first, before anything else.
    if (!m_syslog.journal().IsOpen()) {
        const QString base = SyslogFileBase();
        const int recovered = m_syslog.OpenJournal(base + QLatin1String(qor::paths::SyslogJournalSuffix),
            base + QLatin1String(qor::paths::SyslogSetAsideSuffix));
        if (recovered > 0)
            m_syslog.WriteRows(std::size_t(recovered));
    }
    return true;
}

QString CFireServerCore::SyslogFileBase() const
{
    // Beside an SQLite file; a database on a server has its files in the
    // program folder.
    if (m_pDatabase && m_pDatabase->source().isSqlite() && !m_pDatabase->source().databaseName.isEmpty())
        return m_pDatabase->source().databaseName;
    return qor::programPath(QString::fromLatin1(qor::paths::Database));
}

bool CFireServerCore::ParseZoneRange(const QString& entry, int& panel, int& startZone)
{
    if (entry.isEmpty())
        return false;
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return false;
    bool idOk = false;
    bool zoneOk = false;
    const int id = entry.left(dash).toInt(&idOk);
    const int zone = entry.mid(dash + 1).toInt(&zoneOk);
    if (!idOk || !zoneOk)
        return false;
    panel = id;
    startZone = zone;
    return true;
}

bool CFireServerCore::IsNetworked(int panel) const
{
    const auto found = m_mapControllers.find(panel);
    return found != m_mapControllers.end() && found->second.m_bNet;
}

bool CFireServerCore::FindControllerOfDevice(const QString& deviceId, int& panel, int& startZone) const
{
    if (isPanelLevelForm(deviceId)) {
        const int named = deviceId.mid(3, 3).toInt();
        for (const QString& entry : m_listZoneRanges) {
            int id = 0;
            int start = 0;
            if (ParseZoneRange(entry, id, start) && id == named) {
                panel = id;
                startZone = start;
                return true;
            }
        }
        return false;
    }
    const int zone = deviceId.left(3).toInt();
    const QString rest = deviceId.mid(3);
    for (const QString& entry : m_listZoneRanges) {
        int id = 0;
        int start = 0;
        if (!ParseZoneRange(entry, id, start) || !IsNetworked(id))
            continue;
        if (zone < start)
            continue;
        const int local = start == 0 ? zone : zone - start + 1;
        if (m_mapDevices.count(DeviceKey(threeDigits(local) + rest, id))) {
            panel = id;
            startZone = start;
            return true;
        }
    }
    return false;
}

bool CFireServerCore::GetDeviceStartZone(const QString& deviceId, int panel, int& outPanel, int& startZone) const
{
    if (isPanelLevelForm(deviceId))
        return FindControllerOfDevice(deviceId, outPanel, startZone);
    if (!IsNetworked(panel))
        return false;
    if (!m_mapDevices.count(DeviceKey(threeDigits(deviceId.left(3).toInt()) + deviceId.mid(3), panel)))
        return false;
    for (const QString& entry : m_listZoneRanges) {
        int id = 0;
        int start = 0;
        if (ParseZoneRange(entry, id, start) && id == panel) {
            outPanel = id;
            startZone = start;
            return true;
        }
    }
    return false;
}

QString CFireServerCore::ClientDeviceId(const QString& deviceId, int panel) const
{
    int owner = 0;
    int startZone = 0;
    GetDeviceStartZone(deviceId, panel, owner, startZone);
    return NetworkDeviceId(deviceId, startZone);
}

QString CFireServerCore::NetworkDeviceId(const QString& deviceId, int startZone)
{
    if (startZone < 2 || deviceId.contains(QLatin1Char('*')) || deviceId.size() < 3)
        return deviceId;
    return threeDigits(deviceId.left(3).toInt() + startZone - 1) + deviceId.mid(3);
}

bool CFireServerCore::IsValidDeviceId(const QString& deviceId)
{
    if (deviceId.size() != 8)
        return false;
    for (const QChar c : deviceId) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('*') && c != QLatin1Char('?'))
            return false;
    }
    return true;
}
