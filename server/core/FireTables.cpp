#include "FireTables.h"

#include "CControllerInfoRs.h"
#include "CRuntimeQuery.h"
#include "PanelTypes.h"
#include "RegularFile.h"

#include <QDataStream>
#include <QFileDevice>
#include <QIODevice>
#include <QSaveFile>

#include <utility>

namespace {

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

} // namespace

std::optional<FireTables> FireTables::Load(const QSqlDatabase& db, const QString& now, QString* error)
{
    const auto failed = [error](const QString& why) -> std::optional<FireTables> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    FireTables tables;
    CControllerInfoRs panels(db);
    if (!panels.Open(QString::fromLatin1(CControllerInfoRs::ByStartZoneDesc)))
        return failed(panels.GetLastError());
    std::map<int, int> addressOfKey;
    std::optional<int> firstKey;
    for (; !panels.IsEOF(); panels.MoveNext()) {
        const int id = panels.m_ID;
        addressOfKey[panels.m_ControllerID] = id;
        if (!firstKey || panels.m_ControllerID < *firstKey) {
            firstKey = panels.m_ControllerID;
            tables.firstPanel = FirstPanel { id, panels.m_ControllerType };
        }
        tables.panelStates[id] = 0;
        tables.panelTypes[id] = panels.m_ControllerType;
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
        deviceId = devices.m_DeviceNumber;
        deviceId += CDeviceStatus::UnsignedDigits(devices.m_DeviceType, 2);
        const auto owner = addressOfKey.find(devices.m_ControllerID);
        const int panel = owner == addressOfKey.end() ? 0 : owner->second;
        // The first row of a key wins.
        const auto [at, added] = tables.devices.try_emplace(DeviceKey(deviceId, panel));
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
    const QString devicesError = devices.GetLastError();
    devices.Close();
    if (!devicesError.isEmpty())
        return failed(devicesError);
    return tables;
}

namespace {

// The first bytes of a copy, and its layout's version.
constexpr char CopyMagic[] = "QorFire panel tables";
constexpr qint32 CopyVersion = 1;

bool sameDevice(const CDeviceStatus& a, const CDeviceStatus& b)
{
    return a.m_nController == b.m_nController && a.m_strDescription == b.m_strDescription
        && a.m_strTypeText == b.m_strTypeText && a.m_strZoneText == b.m_strZoneText
        && a.LoopCodeText() == b.LoopCodeText() && a.m_nDevProperty == b.m_nDevProperty;
}

bool samePanel(const CControllerInfo& a, const CControllerInfo& b)
{
    return a.m_bNet == b.m_bNet && a.m_nStartZone == b.m_nStartZone;
}

// Counts of what was added, removed and changed between two maps.
template <typename Map, typename Same>
QString countChanges(const Map& from, const Map& to, Same same, const QString& what)
{
    int added = 0;
    int removed = 0;
    int changed = 0;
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
    return QStringLiteral("%1 %2 added, %3 removed, %4 changed").arg(what).arg(added).arg(removed).arg(changed);
}

} // namespace

QByteArray FireTables::Serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out.writeRawData(CopyMagic, int(sizeof(CopyMagic)));
    out << CopyVersion << qint32(controllers.size());
    for (const auto& [id, info] : controllers) {
        const auto type = panelTypes.find(id);
        out << qint32(id) << info.m_bNet << qint32(info.m_nStartZone)
            << qint32(type == panelTypes.end() ? 0 : type->second);
    }
    out << qint32(zoneRanges.size());
    for (const QString& range : zoneRanges)
        out << range;
    out << hasType161 << firstPanel.has_value() << qint32(firstPanel ? firstPanel->address : 0)
        << qint32(firstPanel ? firstPanel->panelType : 0);
    out << qint64(devices.size());
    for (const auto& [key, device] : devices) {
        out << key.DeviceId() << qint16(device.m_nController) << device.m_strDescription << device.m_strTypeText
            << device.m_strZoneText << device.HasLoopCode() << qint32(device.Loop()) << qint32(device.Code())
            << qint16(device.m_nDevProperty);
    }
    return bytes;
}

std::optional<FireTables> FireTables::Deserialize(const QByteArray& bytes, const QString& now)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    char magic[sizeof(CopyMagic)] = {};
    if (in.readRawData(magic, int(sizeof(magic))) != int(sizeof(magic))
        || QByteArray(magic, int(sizeof(magic))) != QByteArray(CopyMagic, int(sizeof(CopyMagic))))
        return std::nullopt;
    qint32 version = 0;
    qint32 panelCount = 0;
    in >> version >> panelCount;
    if (version != CopyVersion || panelCount < 0)
        return std::nullopt;
    FireTables tables;
    for (qint32 i = 0; i < panelCount && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        qint32 startZone = 0;
        qint32 type = 0;
        CControllerInfo info;
        in >> id >> info.m_bNet >> startZone >> type;
        info.m_nID = id;
        info.m_nStartZone = startZone;
        tables.controllers[id] = info;
        tables.panelTypes[id] = type;
        tables.panelStates[id] = 0;
    }
    qint32 rangeCount = 0;
    in >> rangeCount;
    for (qint32 i = 0; i < rangeCount && in.status() == QDataStream::Ok; ++i) {
        QString range;
        in >> range;
        tables.zoneRanges.push_back(range);
    }
    bool hasFirst = false;
    qint32 firstAddress = 0;
    qint32 firstType = 0;
    in >> tables.hasType161 >> hasFirst >> firstAddress >> firstType;
    if (hasFirst)
        tables.firstPanel = FirstPanel { firstAddress, firstType };
    qint64 deviceCount = 0;
    in >> deviceCount;
    if (deviceCount < 0)
        return std::nullopt;
    QString id;
    for (qint64 i = 0; i < deviceCount && in.status() == QDataStream::Ok; ++i) {
        qint16 panel = 0;
        CDeviceStatus device;
        bool hasLoopCode = false;
        qint32 loop = 0;
        qint32 code = 0;
        qint16 property = 0;
        in >> id >> panel >> device.m_strDescription >> device.m_strTypeText >> device.m_strZoneText >> hasLoopCode
            >> loop >> code >> property;
        device.m_nController = panel;
        device.m_nDevProperty = property;
        if (hasLoopCode)
            device.SetLoopCode(loop, code);
        device.SetChanged(now);
        tables.devices.emplace(DeviceKey(id, panel), std::move(device));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return tables;
}

bool FireTables::WriteCopy(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

std::optional<FireTables> FireTables::ReadCopy(const QString& path, const QString& now, QString* error)
{
    QByteArray bytes;
    QString why;
    switch (qor::readRegularFile(path, bytes, &why)) {
    case qor::RegularFileRead::Missing:
        return std::nullopt;
    case qor::RegularFileRead::Refused:
        if (error)
            *error = why;
        return std::nullopt;
    case qor::RegularFileRead::Read:
        break;
    }
    std::optional<FireTables> tables = Deserialize(bytes, now);
    if (!tables && error)
        *error = QStringLiteral("%1 is not a copy of the panel tables this server can read").arg(path);
    return tables;
}

QString FireTables::Differences(const std::map<int, CControllerInfo>& fromPanels, const std::map<int, int>& fromTypes,
    const std::map<DeviceKey, CDeviceStatus>& fromDevices, const FireTables& to)
{
    QStringList parts;
    const QString panels = countChanges(fromPanels, to.controllers, samePanel, QStringLiteral("panels:"));
    if (!panels.isEmpty())
        parts << panels;
    else if (fromTypes != to.panelTypes)
        parts << QStringLiteral("panel types changed");
    const QString devices = countChanges(fromDevices, to.devices, sameDevice, QStringLiteral("devices:"));
    if (!devices.isEmpty())
        parts << devices;
    return parts.join(QStringLiteral("; "));
}
