/*
 * Tests the server's database layer against SQLite files made in a temporary program folder. It
 * covers the demo database builder, both as the qor-make-demo-db tool and as library functions,
 * the recordsets that read panels, devices and the system log, and how FireDatabase and DataSource
 * find and open the file. The Database fixture points the registry at the temporary folder and
 * makes it the program folder, restoring the old folder afterwards, so the default database path
 * resolves there. makeDatabase builds hand-written schemas to check how recordsets bind columns
 * and report what is missing.
 */
#include "CControllerInfoRs.h"
#include "CRuntimeQuery.h"
#include "CSyslogRS.h"
#include "DemoDatabase.h"
#include "FireDatabase.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>

using namespace qor;

namespace {

class Database : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        // The program folder is saved before it is replaced, so TearDown can restore it for later
        // tests in the same binary.
        savedFolder = programFolder();
        setProgramFolder(dir.path());
    }
    void TearDown() override
    {
        setProgramFolder(savedFolder);
        qunsetenv("QORFIRE_REGISTRY_DIR");
    }

    // The default database location inside the temporary program folder; most tests create or
    // expect the file here.
    QString dbFile() const { return dir.filePath(QString::fromLatin1(paths::Database)); }

    // A database made of the given statements.
    void makeDatabase(const QString& script)
    {
        // A named connection keeps this one apart from any default connection the code under test
        // uses.
        const QString name = QStringLiteral("tst-db-make");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(dbFile());
            // An ASSERT here returns from makeDatabase only; the calling test carries on.
            ASSERT_TRUE(db.open());
            QString error;
            ASSERT_TRUE(demo::executeSqlScript(db, script, &error)) << qPrintable(error);
            db.close();
        }
        // removeDatabase runs after the block so the QSqlDatabase handle is destroyed first; Qt
        // warns when a connection is removed while a handle still uses it.
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir dir;
    QString savedFolder;
};

} // namespace

TEST_F(Database, DemoToolOutputPassesThePanelTableLoaders)
{
    const QString tool = qortest::binDir() + QStringLiteral("/qor-make-demo-db");
    QProcess process;
    // Runs the built tool as its own process, writing 300 devices to the default path. The test
    // waits up to 60 seconds and expects a normal exit with code 0, printing stderr if not.
    process.start(tool, { QStringLiteral("--out"), dbFile(), QStringLiteral("--devices"), QStringLiteral("300") });
    ASSERT_TRUE(process.waitForFinished(60000)) << qPrintable(tool);
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();

    FireDatabase database;
    // open() finds the file through the program folder set in SetUp.
    ASSERT_TRUE(database.open()) << qPrintable(database.lastError());

    // The panels, as the start-up reads them: StartZone descending.
    CControllerInfoRs panels(database.database());
    ASSERT_TRUE(panels.Open()) << qPrintable(panels.GetLastError());
    std::map<int, int> idOfController;
    std::set<int> types;
    std::vector<int> startZones;
    int networkedAboveOne = 0;
    int networked = 0;
    // Records each panel's key and type, and counts networked panels and those among them that
    // start above zone 1.
    for (; !panels.IsEOF(); panels.MoveNext()) {
        idOfController[panels.m_ControllerID] = panels.m_ID;
        types.insert(panels.m_ControllerType);
        startZones.push_back(panels.m_StartZone);
        EXPECT_FALSE(panels.m_ControllerName.isEmpty());
        EXPECT_GT(panels.m_TotalZone, 0);
        if (panels.m_Net) {
            ++networked;
            if (panels.m_StartZone > 1)
                ++networkedAboveOne;
        }
    }
    EXPECT_TRUE(panels.GetLastError().isEmpty());
    EXPECT_GE(idOfController.size(), 3u);
    EXPECT_TRUE(types.count(22) || types.count(25));
    EXPECT_TRUE(types.count(160));
    EXPECT_GE(types.size(), 3u);
    EXPECT_GE(networked, 2);
    EXPECT_GE(networkedAboveOne, 1);
    // Read from the back, the start zones must never decrease, so the rows came in non-increasing
    // StartZone order: 9, 5, 1 passes, while 1, 5 fails.
    EXPECT_TRUE(std::is_sorted(startZones.rbegin(), startZones.rend()));

    // The first-run order starts with the lowest key.
    ASSERT_TRUE(panels.Open(QString::fromLatin1(CControllerInfoRs::ByControllerIdAsc)));
    ASSERT_FALSE(panels.IsEOF());
    EXPECT_EQ(panels.m_ControllerID, idOfController.begin()->first);
    // After Close the recordset reports end, so IsEOF is true.
    panels.Close();
    EXPECT_TRUE(panels.IsEOF());

    // The devices.
    CRuntimeQuery devices(database.database());
    ASSERT_TRUE(devices.Open()) << qPrintable(devices.GetLastError());
    int count = 0;
    std::set<int> deviceTypes;
    std::set<QString> keys;
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    for (; !devices.IsEOF(); devices.MoveNext()) {
        ++count;
        EXPECT_TRUE(idOfController.count(devices.m_ControllerID));
        // Device numbers are six digits whose first three are the zone, so 004012 belongs to zone
        // 4.
        EXPECT_TRUE(sixDigits.match(devices.m_DeviceNumber).hasMatch()) << qPrintable(devices.m_DeviceNumber);
        EXPECT_EQ(devices.m_DeviceNumber.left(3).toInt(), devices.m_ZoneNumber);
        EXPECT_FALSE(devices.m_Description.isEmpty());
        EXPECT_FALSE(devices.m_ZoneDescription.isEmpty());
        EXPECT_FALSE(devices.m_DeviceTypeName.isEmpty());
        EXPECT_GT(devices.m_LoopNumber, 0);
        EXPECT_GT(devices.m_OneCode, 0);
        deviceTypes.insert(devices.m_DeviceType);
        // Number, type and controller joined as one text; the set's size shows whether any device
        // repeats.
        keys.insert(
            devices.m_DeviceNumber + QString::number(devices.m_DeviceType) + QString::number(devices.m_ControllerID));
    }
    EXPECT_EQ(count, 300);
    EXPECT_EQ(keys.size(), 300u) << "every device id is unique within its panel";
    EXPECT_GE(deviceTypes.size(), 6u);
    EXPECT_TRUE(deviceTypes.count(45)) << "a device type the supervise rule applies to";
    devices.Close();

    CSyslogRS syslog(database.database());
    EXPECT_TRUE(syslog.Open()) << qPrintable(syslog.GetLastError());

    // Every table the designer reads is there.
    for (const char* table : { "zoneinfo", "loopinfo", "deviceinfo" }) {
        QSqlQuery query(database.database());
        // Each table must answer a count query with at least one row.
        EXPECT_TRUE(query.exec(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))) && query.next()
            && query.value(0).toInt() > 0)
            << table;
    }
}

TEST_F(Database, DemoToolRefusesBadArguments)
{
    const QString tool = qortest::binDir() + QStringLiteral("/qor-make-demo-db");
    // Three argument lists: none at all, no --out, and a device count that is not a number. Each
    // must exit nonzero, and none may leave a database file.
    for (const QStringList& args : { QStringList {}, QStringList { QStringLiteral("--devices"), QStringLiteral("5") },
             QStringList { QStringLiteral("--out"), dbFile(), QStringLiteral("--devices"), QStringLiteral("none") } }) {
        QProcess process;
        process.start(tool, args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_NE(process.exitCode(), 0) << qPrintable(args.join(' '));
    }
    EXPECT_FALSE(QFile::exists(dbFile()));
}

TEST_F(Database, DemoToolWritesLargeInstallationsWholeOrRefusesThem)
{
    // More devices than the panels' first zones hold: more zones, every
    // device written once, no zone number past three digits.
    QString error;
    // 30000 devices, written through the library function rather than the tool.
    ASSERT_TRUE(demo::createDemoDatabase(dbFile(), 30000, &error)) << qPrintable(error);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-db-large"));
        db.setDatabaseName(dbFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // One query counts the rows, the distinct controller/number pairs, the highest zone, and
        // the highest number formed by the last three digits; substr from position 4 takes the
        // digits after the zone.
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*), count(distinct ControllerID || '/' || DeviceNumber), "
                                          "max(ZoneNumber), max(cast(substr(DeviceNumber, 4) as integer)) "
                                          "from deviceinfo")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 30000);
        EXPECT_EQ(q.value(1).toInt(), 30000);
        EXPECT_LE(q.value(2).toInt(), 999);
        EXPECT_LE(q.value(3).toInt(), 999);
        // The left join finds devices whose controller and zone have no zoneinfo row; that count
        // must be zero.
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from deviceinfo d left join zoneinfo z on "
                                          "z.ControllerID = d.ControllerID and z.ZoneNumber = d.ZoneNumber "
                                          "where z.ZoneNumber is null")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "every device's zone is listed";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst-db-large"));

    // A count no zone numbering can hold is an error, not a smaller file.
    error.clear();
    // A count beyond what three-digit zones can number fails with an error that states the limit.
    EXPECT_FALSE(demo::createDemoDatabase(dir.filePath(QStringLiteral("huge.db")), 50000000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("at most"))) << qPrintable(error);
}

TEST_F(Database, DemoPanelDeviceIdsAreTheIdsThePanelSends)
{
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(dbFile(), 300, &error)) << qPrintable(error);
    QStringList expected;
    {
        FireDatabase database;
        ASSERT_TRUE(database.open()) << qPrintable(database.lastError());
        QSqlQuery q(database.database());
        ASSERT_TRUE(q.exec(QStringLiteral("select DeviceNumber, DeviceType from deviceinfo where ControllerID = 1")));
        while (q.next())
            expected << q.value(0).toString() + QString::number(q.value(1).toInt()).rightJustified(2, QLatin1Char('0'));
    }
    ASSERT_GT(expected.size(), 4);
    std::sort(expected.begin(), expected.end());

    // Without a limit every ID comes back; a limit of 4 gives the first four of the sorted list.
    EXPECT_EQ(demo::panelDeviceIds(dbFile(), 1), expected);
    EXPECT_EQ(demo::panelDeviceIds(dbFile(), 1, 4), expected.mid(0, 4));

    struct Case {
        const char* name;
        QString file;
        int panel;
    };
    // Both cases return no IDs but set an error, and the lookup does not create the missing file.
    const Case empty[] = {
        { "a panel with no devices", dbFile(), 99 },
        { "a missing file", dir.filePath(QStringLiteral("missing.db")), 1 },
    };
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_TRUE(demo::panelDeviceIds(c.file, c.panel, -1, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST_F(Database, ColumnsAreBoundByName)
{
    // The same columns in another order than the schema's.
    makeDatabase(QStringLiteral(
        "create table ControllerInfo (Net integer, StartZone integer, ID integer, ControllerName text, "
        "ControllerType integer, ControllerID integer);\n"
        "insert into ControllerInfo values (1, 9, 7, 'Seven', 160, 3);\n"
        "create table RuntimeQuery (ZoneDescription text, Description text, DevProperty integer, "
        "ZoneNumber integer, LoopNumber integer, OneCode integer, DeviceTypeName text, DeviceType integer, "
        "DeviceNumber text, ControllerID integer);\n"
        "insert into RuntimeQuery values ('Hall', 'Door 1', 2, 4, 1, 17, 'Smoke', 1, '004012', 3);\n"));
    // The tables list their columns in an order unlike the schema's, so correct values show that
    // the recordsets look columns up by name.
    FireDatabase database;
    ASSERT_TRUE(database.open());
    CControllerInfoRs panels(database.database());
    ASSERT_TRUE(panels.Open()) << qPrintable(panels.GetLastError());
    ASSERT_FALSE(panels.IsEOF());
    EXPECT_EQ(panels.m_ControllerID, 3);
    EXPECT_EQ(panels.m_ControllerType, 160);
    EXPECT_EQ(panels.m_ID, 7);
    EXPECT_EQ(panels.m_StartZone, 9);
    EXPECT_TRUE(panels.m_Net);
    EXPECT_EQ(panels.m_ControllerName, QStringLiteral("Seven"));
    EXPECT_EQ(panels.m_TotalLoop, 0) << "a column the table lacks and the server does not use";
    // The table has a single row, so one MoveNext reaches the end.
    panels.MoveNext();
    EXPECT_TRUE(panels.IsEOF());

    CRuntimeQuery devices(database.database());
    ASSERT_TRUE(devices.Open()) << qPrintable(devices.GetLastError());
    ASSERT_FALSE(devices.IsEOF());
    EXPECT_EQ(devices.m_ControllerID, 3);
    EXPECT_EQ(devices.m_DeviceNumber, QStringLiteral("004012"));
    EXPECT_EQ(devices.m_DeviceType, 1);
    EXPECT_EQ(devices.m_DeviceTypeName, QStringLiteral("Smoke"));
    EXPECT_EQ(devices.m_OneCode, 17);
    EXPECT_EQ(devices.m_LoopNumber, 1);
    EXPECT_EQ(devices.m_ZoneNumber, 4);
    EXPECT_EQ(devices.m_DevProperty, 2);
    EXPECT_EQ(devices.m_Description, QStringLiteral("Door 1"));
    EXPECT_EQ(devices.m_ZoneDescription, QStringLiteral("Hall"));
}

TEST_F(Database, MissingColumnsAndTablesAreOpenFailures)
{
    makeDatabase(QStringLiteral(
        "create table ControllerInfo (ControllerID integer, ControllerType integer, ID integer, Net integer);\n"
        "create table RuntimeQuery (ControllerID integer, DeviceNumber text);\n"
        "create table syslog (controller text, action text);\n"));
    FireDatabase database;
    ASSERT_TRUE(database.open());
    // Each table lacks a column its recordset needs, so Open fails and the error names a missing
    // column.
    CControllerInfoRs panels(database.database());
    EXPECT_FALSE(panels.Open());
    EXPECT_TRUE(panels.GetLastError().contains(QLatin1String("StartZone")));
    EXPECT_TRUE(panels.IsEOF());
    CRuntimeQuery devices(database.database());
    EXPECT_FALSE(devices.Open());
    EXPECT_TRUE(devices.GetLastError().contains(QLatin1String("DeviceType")));
    CSyslogRS syslog(database.database());
    EXPECT_FALSE(syslog.Open());
    EXPECT_TRUE(syslog.GetLastError().contains(QLatin1String("atime")));

    // With the table dropped, the next Open also fails with an error.
    QSqlQuery(database.database()).exec(QStringLiteral("drop table RuntimeQuery"));
    EXPECT_FALSE(devices.Open());
    EXPECT_FALSE(devices.GetLastError().isEmpty());
}

TEST_F(Database, MissingSqliteFileIsNotCreated)
{
    // No database file exists in the fresh folder, so open fails and must not create one, which
    // SQLite would otherwise do when opening.
    FireDatabase database;
    EXPECT_FALSE(database.open());
    EXPECT_FALSE(database.lastError().isEmpty());
    EXPECT_FALSE(database.isOpen());
    EXPECT_FALSE(QFile::exists(dbFile()));
}

// A FIFO where the database file should be is refused with a message that
// says so, without waiting on it.
TEST_F(Database, ADatabasePathThatIsNotARegularFileIsRefused)
{
    // A FIFO at the database path; opening it for reading would block until a writer appeared.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dbFile()).constData(), 0600), 0);
    FireDatabase database;
    bool opened = true;
    // opened starts true, so the later check only passes if open actually ran and returned false.
    EXPECT_TRUE(qortest::endsWithoutWaitingOn(dbFile(), [&] { opened = database.open(); }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(database.lastError().contains(QStringLiteral("not a regular file")))
        << database.lastError().toStdString();
    QFile::remove(dbFile());
}

TEST_F(Database, DataSourceFromTheRegistry)
{
    // With no registry values, the defaults are SQLite on the file in the program folder, with no
    // host and port -1.
    const DataSource defaults = DataSource::fromRegistry();
    EXPECT_EQ(defaults.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(defaults.databaseName, dbFile());
    EXPECT_TRUE(defaults.host.isEmpty());
    EXPECT_EQ(defaults.port, -1);

    Registry registry(RegistryScope::Machine);
    const QString key = QString::fromLatin1(DataSource::RegistryKey);
    // Each registry value lands in its field; the port, stored as text, comes back as the integer
    // 5433.
    registry.setValue(key, QStringLiteral("Driver"), QStringLiteral("QPSQL"));
    registry.setValue(key, QStringLiteral("Database"), QStringLiteral("qorfire"));
    registry.setValue(key, QStringLiteral("Server"), QStringLiteral("db.site"));
    registry.setValue(key, QStringLiteral("Port"), QStringLiteral("5433"));
    registry.setValue(key, QStringLiteral("UID"), QStringLiteral("qor"));
    registry.setValue(key, QStringLiteral("PWD"), QStringLiteral("pw"));
    const DataSource site = DataSource::fromRegistry();
    EXPECT_EQ(site.driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(site.databaseName, QStringLiteral("qorfire"));
    EXPECT_EQ(site.host, QStringLiteral("db.site"));
    EXPECT_EQ(site.port, 5433);
    EXPECT_EQ(site.user, QStringLiteral("qor"));
    EXPECT_EQ(site.password, QStringLiteral("pw"));

    // Another SQLite file named in the data source is the one opened.
    registry.setValue(key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    // With the driver back on QSQLITE, a Database value makes FireDatabase open that file instead
    // of the default one.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    registry.setValue(key, QStringLiteral("Database"), other);
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(other, 20, &error)) << qPrintable(error);
    FireDatabase database;
    EXPECT_EQ(database.source().databaseName, other);
    EXPECT_TRUE(database.open()) << qPrintable(database.lastError());
}

TEST_F(Database, LogQueryBindsItsValues)
{
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(dbFile(), 10, &error)) << qPrintable(error);
    FireDatabase database;
    ASSERT_TRUE(database.open());
    CSyslogRS syslog(database.database());
    ASSERT_TRUE(syslog.Open());
    // Rows across two controllers, with mixed-case actions and times out of insert order; the last
    // row has quotes in its controller text.
    const std::vector<CSyslogItem> rows = {
        { QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("Fire"), QStringLiteral("a"),
            QStringLiteral("2024-01-01 10:00:02") },
        { QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fault"), QStringLiteral("b"),
            QStringLiteral("2024-01-01 10:00:01") },
        { QStringLiteral("2"), QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("c"),
            QStringLiteral("2024-01-01 10:00:03") },
        { QString(), QStringLiteral("op"), QStringLiteral("Connect"), QStringLiteral("d"),
            QStringLiteral("2024-01-02 00:00:00") },
        { QStringLiteral("1' or '1'='1"), QStringLiteral("x"), QStringLiteral("fire"), QStringLiteral("e"),
            QStringLiteral("2024-01-01 10:00:04") },
    };
    for (const CSyslogItem& row : rows)
        ASSERT_TRUE(syslog.AddRow(row)) << qPrintable(syslog.GetLastError());

    // Runs a Select and joins the content fields in the order returned, so each expected string
    // shows both which rows matched and their order.
    const auto contents = [&](const CSyslogRS::Filter& filter) {
        std::vector<CSyslogItem> found;
        EXPECT_TRUE(syslog.Select(filter, found)) << qPrintable(syslog.GetLastError());
        QString text;
        for (const CSyslogItem& item : found)
            text += item.m_strContent;
        return text;
    };
    const QString from = QStringLiteral("2024-01-01 10:00:01");
    const QString to = QStringLiteral("2024-01-01 10:00:04");
    // Both time bounds are inclusive and results come sorted by time: b at 10:00:01, a at :02, c
    // at :03, e at :04. Row d, on the next day, falls outside.
    EXPECT_EQ(contents({ std::nullopt, std::nullopt, from, to }), QStringLiteral("bace"));
    // Controller 1 keeps b and a; the row with the quoted controller text is not controller 1.
    EXPECT_EQ(contents({ QStringLiteral("1"), std::nullopt, from, to }), QStringLiteral("ba"));
    // FIRE matches Fire, so the action match ignores case, and fault does not match.
    EXPECT_EQ(contents({ QStringLiteral("1"), QStringLiteral("FIRE"), from, to }), QStringLiteral("a"));
    EXPECT_EQ(contents({ std::nullopt, QStringLiteral("fire"), from, to }), QStringLiteral("ace"));
    // The quoted text matches only the row stored with it, so it is compared as a value and not
    // read as part of the SQL.
    EXPECT_EQ(contents({ QStringLiteral("1' or '1'='1"), std::nullopt, from, to }), QStringLiteral("e"));
    EXPECT_EQ(contents({ std::nullopt, std::nullopt, QStringLiteral("2024-01-02 00:00:00"),
                  QStringLiteral("2024-01-02 00:00:00") }),
        QStringLiteral("d"));

    std::vector<CSyslogItem> all;
    // Text bounds 0 and 9 take in every timestamp by string order, so all five rows return. The
    // earliest, rows[1], comes first and must equal it in every field.
    ASSERT_TRUE(syslog.Select({ std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("9") }, all));
    ASSERT_EQ(all.size(), rows.size());
    EXPECT_EQ(all[0], rows[1]) << "every column comes back in its field";
}
