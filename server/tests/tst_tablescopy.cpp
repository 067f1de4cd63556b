// The copy of the panel tables the server read last: written whole after a
// read of the database, read back as it was, refused whole when cut short
// or damaged, and made anew when the database is read again.
#include "CFireServerCore.h"
#include "CoreDatabase.h"
#include "FireTables.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"
#include "TablesCopy.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

using coretest::Driver;

namespace {

const QString Now = QStringLiteral("2024-05-06 07:08:09");

// Everything of the tables a copy carries, one line each, so that two
// tables compare as texts and a difference shows where.
QString describe(const std::map<int, CControllerInfo>& controllers, const std::map<int, int>& panelTypes,
    const std::map<DeviceKey, CDeviceStatus>& devices)
{
    QStringList lines;
    for (const auto& [id, info] : controllers)
        lines << QStringLiteral("panel %1 net %2 start %3 type %4")
                     .arg(id)
                     .arg(info.m_bNet)
                     .arg(info.m_nStartZone)
                     .arg(panelTypes.count(id) ? panelTypes.at(id) : -1);
    for (const auto& [key, device] : devices)
        lines << QStringLiteral("device %1 panel %2 [%3] [%4] [%5] [%6] %7")
                     .arg(key.Text())
                     .arg(device.m_nController)
                     .arg(device.m_strDescription, device.m_strTypeText, device.m_strZoneText, device.LoopCodeText())
                     .arg(device.m_nDevProperty);
    return lines.join(QLatin1Char('\n'));
}

QString describe(const FireTables& tables)
{
    QStringList lines { describe(tables.controllers, tables.panelTypes, tables.devices) };
    for (const auto& [id, state] : tables.panelStates)
        lines << QStringLiteral("panel state %1 %2").arg(id).arg(state);
    lines << QStringLiteral("zone ranges %1")
                 .arg(QStringList(tables.zoneRanges.begin(), tables.zoneRanges.end()).join(' '));
    lines << QStringLiteral("type 161 %1").arg(tables.hasType161);
    if (tables.firstPanel)
        lines << QStringLiteral("first panel %1 type %2")
                     .arg(tables.firstPanel->address)
                     .arg(tables.firstPanel->panelType);
    return lines.join(QLatin1Char('\n'));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeCopy(const QString& path, const FireTables& tables)
{
    TablesCopy copy(path);
    QString error;
    const bool ok = copy.Write(tables, &error) && copy.Commit(&error);
    EXPECT_TRUE(ok) << qPrintable(error);
    return ok;
}

// A demo database of the test's own and the tables read from it.
class TablesCopyFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(testDb.create(Driver::Sqlite, dir.filePath(QStringLiteral("fire.db")), 40, &error))
            << qPrintable(error);
        {
            QSqlDatabase db = coretest::ownConnection(testDb.source(), QStringLiteral("copy-load"));
            std::optional<FireTables> loaded = FireTables::Load(db, Now, &error);
            ASSERT_TRUE(loaded) << qPrintable(error);
            tables = std::move(*loaded);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy-load"));
        ASSERT_GT(tables.devices.size(), 10u);
        ASSERT_GT(tables.controllers.size(), 1u);
    }

    QTemporaryDir dir;
    coretest::TestDatabase testDb;
    FireTables tables;
    const QString path = dir.filePath(QStringLiteral("QorFireSystem.db.panel-tables"));
};

} // namespace

// What is written is read back as it was, with the devices' time of change
// the reader's; the file is the owner's alone.
TEST_F(TablesCopyFile, ReadBackAsWritten)
{
    ASSERT_TRUE(writeCopy(path, tables));
    QString error;
    const std::optional<FireTables> back = TablesCopy(path).Read(Now, &error);
    ASSERT_TRUE(back) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(describe(*back).toStdString(), describe(tables).toStdString());
    EXPECT_EQ(FireTables::Differences(back->controllers, back->panelTypes, back->devices, tables), QString());
    // The texts many devices have alike (their type's, their zone's) are
    // one copy each, as the database's reading keeps them: a start from
    // the copy holds no more than one from the database.
    const auto sharedTexts = [](const FireTables& t) {
        std::set<QString> types;
        std::set<QString> zones;
        std::set<const QChar*> typeCopies;
        std::set<const QChar*> zoneCopies;
        for (const auto& [key, device] : t.devices) {
            types.insert(device.m_strTypeText);
            zones.insert(device.m_strZoneText);
            typeCopies.insert(device.m_strTypeText.constData());
            zoneCopies.insert(device.m_strZoneText.constData());
        }
        return QStringLiteral("%1 type texts in %2 copies, %3 zone texts in %4 copies")
            .arg(types.size())
            .arg(typeCopies.size())
            .arg(zones.size())
            .arg(zoneCopies.size());
    };
    EXPECT_EQ(sharedTexts(*back).toStdString(), sharedTexts(tables).toStdString());
    const std::optional<FireTables> later = TablesCopy(path).Read(QStringLiteral("2030-01-02 03:04:05"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->devices.begin()->second.m_strEventTime, QStringLiteral("2030-01-02 03:04:05"));

    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & all, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A new copy takes the old one's place whole or not at all: until it is
// committed (or when its writing is given up) the old copy stays, and no
// half-written file is left beside it.
TEST_F(TablesCopyFile, TheOldCopyStaysUntilTheNewOneIsWhole)
{
    ASSERT_TRUE(writeCopy(path, tables));
    const QByteArray old = fileBytes(path);
    FireTables fewer = tables;
    fewer.devices.erase(fewer.devices.begin());
    {
        TablesCopy copy(path);
        ASSERT_TRUE(copy.Write(fewer));
        EXPECT_EQ(fileBytes(path), old) << "the copy changed before its commit";
    }
    EXPECT_EQ(fileBytes(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("panel-tables")),
        QStringList { QStringLiteral("QorFireSystem.db.panel-tables") });

    TablesCopy copy(path);
    ASSERT_TRUE(copy.Write(fewer));
    ASSERT_TRUE(copy.Commit());
    const std::optional<FireTables> back = TablesCopy(path).Read(Now);
    ASSERT_TRUE(back);
    EXPECT_EQ(describe(*back).toStdString(), describe(fewer).toStdString());

    // A copy that cannot be made says why and changes nothing.
    QString error;
    TablesCopy nowhere(dir.filePath(QStringLiteral("no-such-folder/copy")));
    EXPECT_FALSE(nowhere.Write(tables, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no-such-folder"))));
}

// A copy cut short, grown, or with its header or counts damaged is refused
// whole, with why; none of its tables is taken. No copy says nothing.
TEST_F(TablesCopyFile, ACopyCutShortOrDamagedIsRefusedWhole)
{
    ASSERT_TRUE(writeCopy(path, tables));
    const QByteArray whole = fileBytes(path);
    ASSERT_GT(whole.size(), 200);
    // The magic text with its NUL, the version, the panel count.
    const int header = 21 + 4 + 4;
    const int panelBytes = int(tables.controllers.size()) * (4 + 1 + 4 + 4);
    const auto changed = [&](int at, const QByteArray& bytes) {
        QByteArray damaged = whole;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "empty", QByteArray() },
        { "cut inside the magic text", whole.left(10) },
        { "cut after the header", whole.left(header) },
        { "cut inside the panels", whole.left(header + panelBytes / 2) },
        { "cut inside the devices", whole.left(whole.size() / 2) },
        { "one byte short", whole.left(whole.size() - 1) },
        { "one byte more", whole + QByteArray(1, '\0') },
        { "another magic text", changed(0, "QorFire panel tablez") },
        { "another version", changed(21, QByteArray("\0\0\0\x02", 4)) },
        { "a negative panel count", changed(25, QByteArray("\xff\xff\xff\xff", 4)) },
        { "more panels than there are", changed(25, QByteArray("\0\0\x10\0", 4)) },
        { "a string longer than the file", changed(header + panelBytes, QByteArray("\0\0\0\x01\x7f\xff\xff\xfe", 8)) },
        { "a text of odd length", changed(header + panelBytes + 4, QByteArray("\0\0\0\x03", 4)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(putBytes(path, c.bytes));
        QString error;
        EXPECT_FALSE(TablesCopy(path).Read(Now, &error).has_value());
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
    }
    ASSERT_TRUE(putBytes(path, whole));
    EXPECT_TRUE(TablesCopy(path).Read(Now).has_value()) << "the whole copy again";

    // What is not a regular file is refused at once, never waited on.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const QString& name : { fifo, dir.filePath(QStringLiteral("folder")) }) {
        QString error;
        EXPECT_FALSE(TablesCopy(name).Read(Now, &error).has_value());
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << qPrintable(error);
    }
    QString error;
    EXPECT_FALSE(TablesCopy(dir.filePath(QStringLiteral("none"))).Read(Now, &error).has_value());
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
}

namespace {

QStringList logMessages(const CFireServerCore& core)
{
    QStringList messages;
    for (const GridRow& row : core.RealTimeLogRows())
        messages << row.cells.value(3);
    return messages;
}

// A server core in a program folder of its own, with its demo database
// (which a test can take away, as a database that is down).
class CoreTablesCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLanguageStrings();
        qor::setProgramFolder(dir.path());
        QString error;
        ASSERT_TRUE(testDb.create(Driver::Sqlite, database, 40, &error)) << qPrintable(error);
        core = std::make_unique<CFireServerCore>();
        copyPath = core->TablesCopyPath();
        ASSERT_TRUE(copyPath.startsWith(dir.path())) << qPrintable(copyPath);
    }
    void TearDown() override
    {
        core.reset();
        qor::setProgramFolder(savedFolder);
    }

    // The tables the database holds now.
    FireTables databaseTables()
    {
        std::optional<FireTables> tables;
        {
            QSqlDatabase db = coretest::ownConnection(testDb.source(), QStringLiteral("copy-check"));
            tables = FireTables::Load(db, Now);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy-check"));
        EXPECT_TRUE(tables);
        return tables ? std::move(*tables) : FireTables();
    }
    // The copy's devices and panels as text, or "none".
    QString copyText()
    {
        const std::optional<FireTables> copy = TablesCopy(copyPath).Read(Now);
        return copy ? describe(copy->controllers, copy->panelTypes, copy->devices) : QStringLiteral("none");
    }
    QString coreText() const { return describe(core->m_mapControllers, core->m_mapPanelType, core->m_mapDevices); }
    bool logSays(const QString& text, std::chrono::milliseconds patience = std::chrono::seconds(10)) const
    {
        return qortest::waitUntil([&] { return !logMessages(*core).filter(text).isEmpty(); }, patience);
    }
    // Opens the database while it is away; true once the open has failed.
    bool openWhileDown()
    {
        if (!QFile::rename(database, away))
            return false;
        core->OpenDatabase(testDb.source(), [this] { ++opened; });
        return logSays(QStringLiteral("Open Database Failed"));
    }

    QTemporaryDir dir;
    const QString savedFolder = qor::programFolder();
    const QString database = dir.filePath(QStringLiteral("QorFireSystem.db"));
    const QString away = dir.filePath(QStringLiteral("away.db"));
    coretest::TestDatabase testDb;
    std::unique_ptr<CFireServerCore> core;
    QString copyPath;
    int opened = 0;
};

} // namespace

// Once the database's tables are read the copy holds them: those the core
// serves.
TEST_F(CoreTablesCopy, WrittenAfterTheTablesAreRead)
{
    ASSERT_FALSE(QFileInfo::exists(copyPath));
    ASSERT_TRUE(coretest::openCoreDatabase(*core, testDb.source()));
    ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo::exists(copyPath); }));
    // The devices' time of change is the reader's: the core's own is its
    // start's.
    const std::optional<FireTables> copy = TablesCopy(copyPath).Read(Now);
    ASSERT_TRUE(copy);
    EXPECT_EQ(
        FireTables::Differences(core->m_mapControllers, core->m_mapPanelType, core->m_mapDevices, *copy), QString());
    EXPECT_EQ(copy->devices.size(), core->m_mapDevices.size());
    EXPECT_EQ(QStringList(copy->zoneRanges.begin(), copy->zoneRanges.end()),
        QStringList(core->m_listZoneRanges.begin(), core->m_listZoneRanges.end()));
    EXPECT_TRUE(logMessages(*core).filter(QStringLiteral("copy of the panel tables")).isEmpty())
        << qPrintable(logMessages(*core).join('\n'));
}

// With the database down at a start, a whole copy is served; one cut short
// or damaged is refused whole and told, and the server waits for the
// database as it would without a copy: no part of the copy is served.
TEST_F(CoreTablesCopy, ADamagedCopyIsToldAndNeverServedInPart)
{
    ASSERT_TRUE(writeCopy(copyPath, databaseTables()));
    const QByteArray whole = fileBytes(copyPath);
    const struct {
        const char* name;
        QByteArray bytes;
        bool served;
    } cases[] = {
        { "whole", whole, true },
        { "cut short", whole.left(whole.size() * 2 / 3), false },
        { "one byte short", whole.left(whole.size() - 1), false },
        { "another magic text", QByteArray("X") + whole.mid(1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core = std::make_unique<CFireServerCore>();
        opened = 0;
        ASSERT_TRUE(putBytes(copyPath, c.bytes));
        ASSERT_TRUE(openWhileDown());
        if (c.served) {
            EXPECT_TRUE(qortest::waitUntil([&] { return core->IsServingFromCopy(); }));
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(coreText().toStdString(), copyText().toStdString());
            EXPECT_TRUE(logSays(QStringLiteral("starts from the copy of the panel tables")));
        } else {
            EXPECT_TRUE(logSays(QStringLiteral("The copy of the panel tables cannot be read: %1").arg(copyPath)))
                << qPrintable(logMessages(*core).join('\n'));
            EXPECT_FALSE(core->IsServingFromCopy());
            EXPECT_EQ(opened, 0);
            EXPECT_TRUE(core->m_mapDevices.empty());
            EXPECT_TRUE(core->m_mapControllers.empty());
        }
        core.reset();
        ASSERT_TRUE(QFile::rename(away, database));
    }
}

// The server started from a copy the database no longer matches (a device
// record gone meanwhile); once the database opens, its tables are taken and
// the copy made anew from them.
TEST_F(CoreTablesCopy, ACopyDifferingFromTheDatabaseIsMadeAnewWhenItIsRead)
{
    const FireTables before = databaseTables();
    ASSERT_TRUE(writeCopy(copyPath, before));
    {
        QSqlDatabase db = coretest::ownConnection(testDb.source(), QStringLiteral("copy-edit"));
        QSqlQuery query(db);
        ASSERT_TRUE(
            query.exec(QStringLiteral("delete from deviceinfo where rowid = (select min(rowid) from deviceinfo)")));
        EXPECT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy-edit"));
    const FireTables after = databaseTables();
    ASSERT_EQ(after.devices.size() + 1, before.devices.size());
    const QString beforeText = describe(before.controllers, before.panelTypes, before.devices);
    const QString afterText = describe(after.controllers, after.panelTypes, after.devices);

    ASSERT_TRUE(openWhileDown());
    ASSERT_TRUE(qortest::waitUntil([&] { return core->IsServingFromCopy(); }));
    EXPECT_EQ(copyText().toStdString(), beforeText.toStdString());

    ASSERT_TRUE(QFile::rename(away, database));
    ASSERT_TRUE(qortest::waitUntil(
        [&] { return core->IsDatabaseOpen(); }, std::chrono::milliseconds(3 * CFireServerCore::OpenRetryMs)));
    EXPECT_FALSE(core->IsServingFromCopy());
    EXPECT_TRUE(logSays(QStringLiteral("devices: 0 added, 1 removed, 0 changed")))
        << qPrintable(logMessages(*core).join('\n'));
    EXPECT_TRUE(qortest::waitUntil([&] { return copyText() == afterText; })) << qPrintable(copyText());
    EXPECT_EQ(opened, 1);
}
