/*
 * Keeps a binary copy of the fire tables (panels, zone ranges, the first panel and every device)
 * in one file, and reads it back. Writing takes two calls: Write fills a QSaveFile, and Commit
 * puts it in place, so a failed or abandoned write leaves any earlier copy whole. Read accepts a
 * file only when its magic and version match and the whole file parses with no bytes left over.
 * Device type and zone texts are read through SharedTexts, so equal texts share one stored copy.
 */
#include "TablesCopy.h"

#include "RegularFile.h"

#include <QDataStream>
#include <QFile>
#include <QFileDevice>
#include <QSet>

#include <utility>

namespace {

// The first bytes of a copy, and its layout's version.
constexpr char CopyMagic[] = "QorFire panel tables";
// A copy with any other version number is not read.
constexpr qint32 CopyVersion = 1;

// The reason is written only when the caller passed somewhere to put it.
void say(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// One copy of each text that many devices have alike (a type's, a zone's),
// as the database's reading keeps them: a large site has hundreds of
// thousands of devices and a few hundred such texts.
class SharedTexts
{
public:
    // For example, "Smoke" read for three devices is stored once, and all three devices get that
    // one copy.
    QString take(const QString& text)
    {
        // Devices come in the order of their ids, zone by zone: the last
        // text mostly serves.
        if (text == m_last)
            return m_last;
        // QSet::insert returns the element already held when an equal text is present, so a
        // repeated text reuses it.
        m_last = *m_texts.insert(text);
        return m_last;
    }

private:
    QSet<QString> m_texts;
    QString m_last;
};

void writeTables(QDataStream& out, const FireTables& tables)
{
    // sizeof counts the terminating null, so it is written too; readTables compares the same
    // number of bytes.
    out.writeRawData(CopyMagic, int(sizeof(CopyMagic)));
    out << CopyVersion << qint32(tables.controllers.size());
    for (const auto& [id, info] : tables.controllers) {
        const auto type = tables.panelTypes.find(id);
        // A panel with no entry in panelTypes is written with type 0.
        out << qint32(id) << info.m_bNet << qint32(info.m_nStartZone)
            << qint32(type == tables.panelTypes.end() ? 0 : type->second);
    }
    out << qint32(tables.zoneRanges.size());
    for (const QString& range : tables.zoneRanges)
        out << range;
    const auto& first = tables.firstPanel;
    // When there is no first panel, two zeros are still written, so the layout is the same either
    // way.
    out << tables.hasType161 << first.has_value() << qint32(first ? first->address : 0)
        << qint32(first ? first->panelType : 0);
    out << qint64(tables.devices.size());
    for (const auto& [key, device] : tables.devices) {
        out << key.DeviceId() << qint16(device.m_nController) << device.m_strDescription << device.m_strTypeText
            << device.m_strZoneText << device.HasLoopCode() << qint32(device.Loop()) << qint32(device.Code())
            << qint16(device.m_nDevProperty);
    }
}

// Empty when the stream does not hold one whole copy.
std::optional<FireTables> readTables(QDataStream& in, const QString& now)
{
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
        // Panel states are not stored in the copy; every panel read back starts at state 0.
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
        tables.firstPanel = FireTables::FirstPanel { firstAddress, firstType };
    qint64 deviceCount = 0;
    in >> deviceCount;
    if (deviceCount < 0)
        return std::nullopt;
    // These are declared outside the loop so each device reuses them instead of making new
    // strings.
    QString id;
    QString typeText;
    QString zoneText;
    SharedTexts typeTexts;
    SharedTexts zoneTexts;
    // The loop stops early once the stream fails; the status check after it then rejects the whole
    // copy.
    for (qint64 i = 0; i < deviceCount && in.status() == QDataStream::Ok; ++i) {
        qint16 panel = 0;
        CDeviceStatus device;
        bool hasLoopCode = false;
        qint32 loop = 0;
        qint32 code = 0;
        qint16 property = 0;
        in >> id >> panel >> device.m_strDescription >> typeText >> zoneText >> hasLoopCode >> loop >> code >> property;
        device.m_strTypeText = typeTexts.take(typeText);
        device.m_strZoneText = zoneTexts.take(zoneText);
        device.m_nController = panel;
        device.m_nDevProperty = property;
        if (hasLoopCode)
            device.SetLoopCode(loop, code);
        // Every device read back is marked as changed at the time the caller gives.
        device.SetChanged(now);
        tables.devices.emplace(DeviceKey(id, panel), std::move(device));
    }
    // A short read or trailing bytes make the result empty, never a partial table.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return tables;
}

} // namespace

TablesCopy::TablesCopy(QString path)
    : m_path(std::move(path))
{
}

// A new file not committed is removed with its QSaveFile.
TablesCopy::~TablesCopy() = default;

bool TablesCopy::Write(const FireTables& tables, QString* error)
{
    // Replacing m_file drops any earlier uncommitted QSaveFile, which discards its temporary file.
    m_file = std::make_unique<QSaveFile>(m_path);
    bool ok = m_file->open(QIODevice::WriteOnly);
    if (ok) {
        // Only the owner may read or write the copy.
        m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDataStream out(m_file.get());
        // Write and Read use the same fixed stream version, so the encoding matches.
        out.setVersion(QDataStream::Qt_6_0);
        writeTables(out, tables);
        ok = out.status() == QDataStream::Ok;
    }
    if (!ok) {
        say(error, m_file->errorString());
        // Resetting here makes a later Commit fail with "nothing was written".
        m_file.reset();
    }
    return ok;
}

bool TablesCopy::Commit(QString* error)
{
    if (!m_file) {
        say(error, QStringLiteral("nothing was written"));
        return false;
    }
    // On success the written file replaces the one at m_path. m_file is then cleared, so a second
    // Commit fails.
    const bool ok = m_file->commit();
    if (!ok)
        say(error, m_file->errorString());
    m_file.reset();
    return ok;
}

std::optional<FireTables> TablesCopy::Read(const QString& now, QString* error) const
{
    QFile file;
    QString why;
    switch (qor::openRegularFile(m_path, file, QIODevice::ReadOnly, &why)) {
    // A missing file returns empty and leaves error untouched, unlike a file that was refused or
    // unreadable.
    case qor::RegularFileRead::Missing:
        return std::nullopt;
    case qor::RegularFileRead::Refused:
        say(error, why);
        return std::nullopt;
    case qor::RegularFileRead::Read:
        break;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    std::optional<FireTables> tables = readTables(in, now);
    if (!tables)
        say(error, QStringLiteral("%1 is not a copy of the panel tables this server can read").arg(m_path));
    return tables;
}
