/*
 * Checks how the designer reads the database through ClsDatabase: panels, start zones, zones,
 * loops and device rows. Before each test the fixture writes a SQLite file from the demo schema
 * plus the rows in kRows, using a connection of its own, then drops that connection. It then opens
 * the file with OpenDb, which must find it at the default path. Tests call ListPanels and
 * GetStartZone first, because ListDevices renumbers devices from the panel keys and start zones
 * those calls leave in state. Messages shown to the user collect in boxes and titles, and listed
 * devices in view.rows.
 */
#include "ClsDatabase.h"
#include "DatabaseLists.h"
#include "ProjectFixture.h"

#include "DemoDatabase.h"
#include "PathNames.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace qor;
using namespace qor::designer;

namespace {

// Rows go in out of order so the tests can see the lists come back sorted. ControllerInfo links
// each panel address (ID) to its database key (ControllerID): Main is panel 1 under key 10, Wing
// is panel 2 under key 20 with start zone 5, and Far is panel 3 under key 30 with start zone 998
// and Net 0. Device columns run key, number, type id, type name, one code, loop, zone, property,
// mark, image; the 'Panel' row has zone 0.
const char* const kRows[] = {
    // Panels: address, name, database key, type, start zone, networked.
    "INSERT INTO ControllerInfo (ControllerID, ControllerType, ControllerName, ID, StartZone, Net) VALUES "
    "(20, 25, 'Wing', 2, 5, 1), (10, 160, 'Main', 1, 0, 1), (30, 22, 'Far', 3, 998, 0)",
    "INSERT INTO zoneinfo VALUES (10, 2, 'Stairs'), (10, 1, 'Hall'), (20, 3, 'Wing hall')",
    "INSERT INTO loopinfo VALUES (10, 2, 'Second'), (10, 1, 'First')",
    "INSERT INTO deviceinfo VALUES "
    "(10, '001002', 41, 'Smoke', 2, 1, 1, 0, 'Hall east', 3),"
    "(10, '002001', 7, 'Sounder', 1, 1, 2, 4, 'Stairs', 6),"
    "(10, '001001', 41, 'Smoke', 1, 2, 1, 0, 'Hall west', 3),"
    "(10, '000001', 90, 'Panel', 0, 1, 0, 0, 'Not a zone device', 1),"
    "(20, '003012', 41, 'Smoke', 12, 1, 3, 0, 'Wing hall', 2),"
    "(30, '001001', 41, 'Smoke', 1, 1, 1, 0, 'Edge', 2),"
    "(30, '003001', 41, 'Smoke', 2, 1, 3, 0, 'Past the edge', 2)",
};

class DatabaseTest : public ProjectFixture
{
protected:
    // The connection under test, opened in SetUp and shared by every test of the fixture.
    ClsDatabase db;
    QString dbFile;
    // The registry variable's value before the test; TearDown restores it, or unsets it when
    // qgetenv returned null because it was unset.
    QByteArray savedRegistry;

    void SetUp() override
    {
        ProjectFixture::SetUp();
        // An empty registry stand-in of the test's own: the default data source.
        savedRegistry = qgetenv("QORFIRE_REGISTRY_DIR");
        // Points the registry lookup at a folder inside the test directory, so OpenDb falls back
        // to the default database path that SetUp then compares with dbFile.
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath("registry").toUtf8());
        dbFile = home(QString::fromLatin1(paths::Database));
        {
            // A separately named connection, closed and destroyed at the end of this block before
            // removeDatabase runs, so no live handle remains when Qt removes it and ClsDatabase's
            // own connection is untouched.
            QSqlDatabase make = QSqlDatabase::addDatabase("QSQLITE", "make-demo");
            make.setDatabaseName(dbFile);
            ASSERT_TRUE(make.open());
            QString error;
            ASSERT_TRUE(demo::executeSqlScript(make, demo::schemaSql(), &error)) << error.toStdString();
            QSqlQuery q(make);
            for (const char* sql : kRows)
                ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
            make.close();
        }
        QSqlDatabase::removeDatabase("make-demo");
        QString path;
        // OpenDb reports through its argument the path it tried.
        ASSERT_TRUE(db.OpenDb(path)) << db.lastError().toStdString();
        EXPECT_EQ(path, dbFile);
    }
    void TearDown() override
    {
        if (savedRegistry.isNull())
            qunsetenv("QORFIRE_REGISTRY_DIR");
        else
            qputenv("QORFIRE_REGISTRY_DIR", savedRegistry);
        ProjectFixture::TearDown();
    }
    // The device numbers shown in view.rows, in listed order.
    QStringList listedNumbers() const
    {
        QStringList numbers;
        for (const DeviceListRow& row : view.rows)
            numbers << row.text;
        return numbers;
    }
};

} // namespace

// Panels are listed as "ID-Name" ordered by ID, and colCntID maps "key<ID>" to the database key,
// so "key1" gives 10. A panel with start zone 0 and an unknown panel both give 0 from StartZoneOf,
// and panel 3, with Net 0, is missing from netPanels. Zone and loop lists are read by database key
// and headed by the "All" entry passed in; PanelType is empty for a key with no panel.
TEST_F(DatabaseTest, PanelLoopAndZoneLists)
{
    EXPECT_EQ(ListPanels(db, state), QStringList({ "1-Main", "2-Wing", "3-Far" }));
    EXPECT_EQ(state.colCntID.Item("key1"), 10);
    EXPECT_EQ(state.colCntID.Item("key2"), 20);
    GetStartZone(db, state);
    EXPECT_EQ(state.colStartZone.Count(), 3);
    EXPECT_EQ(state.colStartZone.Item("key2"), 5);
    EXPECT_EQ(StartZoneOf(state, 1), 0);
    EXPECT_EQ(StartZoneOf(state, 9), 0);
    EXPECT_EQ(state.netPanels, (std::set<std::int16_t> { 1, 2 }));
    EXPECT_EQ(ListZones(db, 10, "All"), QStringList({ "All", "1-Hall", "2-Stairs" }));
    EXPECT_EQ(ListLoops(db, 10, "All"), QStringList({ "All", "1-First", "2-Second" }));
    EXPECT_EQ(ListLoops(db, 20, "All"), QStringList({ "All" }));
    EXPECT_EQ(PanelType(db, 10), std::int16_t(160));
    EXPECT_EQ(PanelType(db, 99), std::nullopt);
    // Lists refill: a second reading leaves no doubles.
    ListPanels(db, state);
    GetStartZone(db, state);
    EXPECT_EQ(state.colCntID.Count(), 3);
    EXPECT_TRUE(boxes.isEmpty());
}

// Loop and zone choices are "number-name" entries or "All", and an empty entry filters like "All".
// The return value equals the rows listed, ordered by device number; the 'Panel' row never appears
// because its zone is 0.
TEST_F(DatabaseTest, DeviceRowsWithFilters)
{
    ListPanels(db, state);
    GetStartZone(db, state);
    struct {
        const char* loop;
        const char* zone;
        QStringList numbers;
    } cases[] = {
        { "All", "All", { "001001", "001002", "002001" } },
        { "", "", { "001001", "001002", "002001" } },
        { "1-First", "All", { "001002", "002001" } },
        { "All", "2-Stairs", { "002001" } },
        { "1-First", "1-Hall", { "001002" } },
        { "2-Second", "2-Stairs", {} },
    };
    for (const auto& c : cases) {
        view.rows.clear();
        EXPECT_EQ(ListDevices(db, state, 1, c.loop, c.zone, "All"), c.numbers.size());
        EXPECT_EQ(listedNumbers(), c.numbers) << c.loop << " " << c.zone;
    }
    view.rows.clear();
    ListDevices(db, state, 1, "All", "All", "All");
    // The first row is '001001'. Its ControllerID holds the panel address 1 rather than the key
    // 10, ControllerType comes from the panel's row, and key stays empty for a device not placed
    // on a zone.
    const DevicePtr d = view.rows.first().tag;
    EXPECT_EQ(d->ControllerID, 1);
    EXPECT_EQ(d->ControllerType, 160);
    EXPECT_EQ(d->DeviceTypeName, "Smoke");
    EXPECT_EQ(d->DeviceTypeID, 41);
    EXPECT_EQ(d->OneCode, 1);
    EXPECT_EQ(d->LoopNumber, 2);
    EXPECT_EQ(d->ZoneNumber, 1);
    EXPECT_EQ(d->Mark, "Hall west");
    EXPECT_EQ(d->ImageID, 3);
    EXPECT_TRUE(d->key.isEmpty());
    // The third row is the sounder '002001', whose property column holds 4.
    EXPECT_EQ(view.rows[2].tag->DevProp, 4);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DatabaseTest, StartZoneNumbering)
{
    ListPanels(db, state);
    GetStartZone(db, state);
    EXPECT_EQ(ListDevices(db, state, 2, "All", "All", "All"), 1);
    ASSERT_EQ(view.rows.size(), 1);
    // Panel 2 starts at zone 5, so its zone 3 becomes 3 + 5 − 1 = 7 and the zone digits of
    // '003012' are rewritten to '007012'.
    EXPECT_EQ(view.rows[0].tag->DeviceNumber, "007012");
    EXPECT_EQ(view.rows[0].tag->ZoneNumber, 7);
    EXPECT_EQ(view.rows[0].tag->ControllerType, 25);

    // A zone numbered past 999 has no three-digit number: that row is left
    // out, and said so.
    view.rows.clear();
    // Panel 3 starts at 998: its zone 1 becomes 998 and is listed as '998001', while its zone 3
    // would become 1000, so only one row comes back.
    EXPECT_EQ(ListDevices(db, state, 3, "All", "All", "All"), 1);
    EXPECT_EQ(listedNumbers(), QStringList({ "998001" }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(
        boxes.first(), "Panel 3 starts its zones at 998: these devices would pass zone 999 and are not listed: 003001");
    EXPECT_EQ(titles.first(), "Information");
    // In the language of the texts.
    state.texts.mc_StrStartZoneSkip = "Zentrale %1 ab Zone %2, nicht gelistet: %3";
    state.texts.gc_StrMsgTitle = "Hinweis";
    ListDevices(db, state, 3, "All", "All", "All");
    EXPECT_EQ(boxes.last(), "Zentrale 3 ab Zone 998, nicht gelistet: 003001");
    EXPECT_EQ(titles.last(), "Hinweis");
}

TEST_F(DatabaseTest, FailedQueryIsShownInTheLanguageOfTheTexts)
{
    ModLng german = ModLng::english();
    german.gc_StrMsgTitle = "Hinweis";
    german.mc_StrDbNotOpen = "Keine Datenbank offen";
    // A ClsDatabase built with these texts and never opened: the query returns 0 and both the
    // not-open message and the title come from the given texts.
    ClsDatabase closed(german);
    Recordset rs;
    EXPECT_EQ(closed.OpenRecordSet(ClsDatabase::PanelsQuery(), rs), 0);
    EXPECT_EQ(boxes, QStringList { "Keine Datenbank offen" });
    EXPECT_EQ(titles, QStringList { "Hinweis" });
}

// A device already placed on a zone, with the same number and panel, is left out of the list. Its
// database fields such as Mark and OneCode are read again, layout fields such as oldLeft are kept,
// and the project is marked edited. The return of 2 counts only the listed rows.
TEST_F(DatabaseTest, PlacedDevicesAreRefreshedNotListed)
{
    ListPanels(db, state);
    GetStartZone(db, state);
    const ZonePtr zone = addZone("Hall");
    const DevicePtr placed = addDevice(zone, "001002", 160);
    placed->ControllerID = 1;
    placed->DeviceTypeID = 41;
    placed->Mark = "old text";
    placed->oldLeft = 77;
    state.bEdited = false;
    EXPECT_EQ(ListDevices(db, state, 1, "All", "All", "All"), 2);
    EXPECT_EQ(listedNumbers(), QStringList({ "001001", "002001" }));
    EXPECT_EQ(placed->Mark, "Hall east");
    EXPECT_EQ(placed->OneCode, 2);
    EXPECT_EQ(placed->oldLeft, 77);
    EXPECT_TRUE(state.bEdited);
}

TEST_F(DatabaseTest, ReadOnlySharedAndErrorsShown)
{
    Recordset rs;
    // The designer never writes: its connection refuses.
    EXPECT_EQ(db.OpenRecordSet({ "insert into syslog (action) values (?)", { "x" } }, rs), 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("readonly", Qt::CaseInsensitive)) << boxes.first().toStdString();

    // The server keeps writing its log meanwhile.
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "server-writer");
        writer.setDatabaseName(dbFile);
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        // A second connection writes to the same file while db stays open, and the next read
        // through db sees the new row.
        EXPECT_TRUE(q.exec("insert into syslog (action) values ('Fire')")) << q.lastError().text().toStdString();
        writer.close();
    }
    QSqlDatabase::removeDatabase("server-writer");
    EXPECT_EQ(db.OpenRecordSet({ "select * from syslog", {} }, rs), 1);
    // Fields finds a column whatever the case of its name, and gives an invalid QVariant for a
    // name that does not exist.
    EXPECT_EQ(rs.Fields("ACTION").toString(), "Fire");
    EXPECT_FALSE(rs.Fields("nosuchcolumn").isValid());
    // With the single syslog row, one MoveNext reaches the end.
    rs.MoveNext();
    EXPECT_TRUE(rs.atEnd());

    EXPECT_EQ(db.OpenRecordSet({ "select * from nosuchtable", {} }, rs), 0);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(db.OpenRecordSet(ClsDatabase::DevicesQuery(99), rs), 0); // no rows: no message
    EXPECT_EQ(boxes.size(), 2);

    // Opening again closes and reopens.
    QString path;
    // OpenDb succeeds on a connection that is already open, and CloseDb reports success.
    EXPECT_TRUE(db.OpenDb(path));
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(db.CloseDb());
    EXPECT_FALSE(db.isOpen());
}

TEST_F(DatabaseTest, MissingDatabaseIsAnErrorNotANewFile)
{
    db.CloseDb();
    ASSERT_TRUE(QFile::remove(dbFile));
    QString path;
    // OpenDb must not create the missing file: it returns false, still reports the path it tried
    // and leaves an error text.
    EXPECT_FALSE(db.OpenDb(path));
    EXPECT_EQ(path, dbFile);
    EXPECT_FALSE(QFile::exists(dbFile));
    EXPECT_FALSE(db.lastError().isEmpty());
    // The first list then shows the reason and stays empty.
    EXPECT_TRUE(ListPanels(db, state).isEmpty());
    EXPECT_EQ(boxes.size(), 1);
}

// A number that does not fit its 16-bit field is passed over (the member
// keeps its initial value), never wrapped onto another number.
TEST_F(DatabaseTest, NumbersThatDoNotFitArePassedOver)
{
    db.CloseDb();
    {
        QSqlDatabase make = QSqlDatabase::addDatabase("QSQLITE", "more-rows");
        make.setDatabaseName(dbFile);
        ASSERT_TRUE(make.open());
        QSqlQuery q(make);
        ASSERT_TRUE(q.exec("delete from deviceinfo"));
        // 65577 is 41 past 65536, so a read that wrapped to 16 bits would show the real Smoke type
        // 41; the expected 0 shows the value was passed over. The one code 70000, the property
        // −40000 and the image 65539 are checked the same way.
        ASSERT_TRUE(q.exec("INSERT INTO deviceinfo VALUES "
                           "(10, '001009', 65577, 'Smoke', 70000, 1, 1, -40000, 'Wide', 3),"
                           "(20, 'ab1001', 41, 'Smoke', 1, 1, 1, 0, 'Letters', 65539)"))
            << q.lastError().text().toStdString();
        make.close();
    }
    QSqlDatabase::removeDatabase("more-rows");
    QString path;
    ASSERT_TRUE(db.OpenDb(path));
    ListPanels(db, state);
    GetStartZone(db, state);

    EXPECT_EQ(ListDevices(db, state, 1, "All", "All", "All"), 1);
    ASSERT_EQ(view.rows.size(), 1);
    const DevicePtr wide = view.rows[0].tag;
    EXPECT_EQ(wide->DeviceNumber, "001009");
    EXPECT_EQ(wide->DeviceTypeID, 0);
    EXPECT_EQ(wide->OneCode, 0);
    EXPECT_EQ(wide->DevProp, 0);
    EXPECT_EQ(wide->LoopNumber, 1);
    EXPECT_EQ(wide->ImageID, 3);

    // Panel 2 starts at zone 5: a device number without its zone digits
    // stays empty, its zone is still renumbered.
    view.rows.clear();
    EXPECT_EQ(ListDevices(db, state, 2, "All", "All", "All"), 1);
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0].tag->DeviceNumber, "");
    EXPECT_EQ(view.rows[0].tag->ZoneNumber, 5);
    EXPECT_EQ(view.rows[0].tag->ImageID, 0);
    EXPECT_TRUE(boxes.isEmpty());
}

// The demo database of the repository, as the designer lists it.
TEST_F(DatabaseTest, DemoDatabase)
{
    db.CloseDb();
    QString error;
    // createDemoDatabase with the default count replaces the hand-written rows. For each panel,
    // the key is looked up in colCntID by address, and its zone and loop lists must hold more than
    // the "All" entry.
    ASSERT_TRUE(demo::createDemoDatabase(dbFile, demo::DefaultDeviceCount, &error)) << error.toStdString();
    QString path;
    ASSERT_TRUE(db.OpenDb(path));
    const QStringList panels = ListPanels(db, state);
    ASSERT_EQ(panels.size(), 5);
    EXPECT_TRUE(panels.first().startsWith("1-"));
    GetStartZone(db, state);
    int total = 0;
    for (const QString& entry : panels) {
        const int address = ModPublic::GetComboID(entry);
        const int controllerId = state.colCntID.Item(QStringLiteral("key%1").arg(address));
        EXPECT_GT(ListZones(db, controllerId, "All").size(), 1) << address;
        EXPECT_GT(ListLoops(db, controllerId, "All").size(), 1) << address;
        view.rows.clear();
        const int listed = ListDevices(db, state, address, "All", "All", "All");
        EXPECT_GT(listed, 0) << address;
        total += listed;
        // A networked panel starting at zone s lists its zones from s on.
        const int s = StartZoneOf(state, address);
        for (const DeviceListRow& row : view.rows) {
            EXPECT_EQ(row.tag->ControllerID, address);
            // The first three digits of the shown number must equal the device's renumbered zone.
            const int zoneDigits = row.text.left(3).toInt();
            EXPECT_EQ(zoneDigits, row.tag->ZoneNumber);
            // Start zones 0 and 1 leave zone numbers unchanged, so the lower bound is checked only
            // from 2.
            if (s >= 2) {
                EXPECT_GE(row.tag->ZoneNumber, s) << row.text.toStdString();
            }
        }
    }
    Recordset rs;
    // Every device with a zone must be listed exactly once across the panels, and an empty boxes
    // shows that no zone was pushed past 999.
    ASSERT_EQ(db.OpenRecordSet({ "select count(*) as n from deviceinfo where zonenumber<>0", {} }, rs), 1);
    EXPECT_EQ(total, rs.Fields("n").toInt());
    EXPECT_TRUE(boxes.isEmpty());
}

// The numbers are bound to placeholders rather than written into the text. The loop and zone
// conditions are added only when given, in that order, and values holds the numbers in placeholder
// order.
TEST(DesignerQueries, NumbersAreBound)
{
    const DbQuery all = ClsDatabase::DevicesQuery(7);
    EXPECT_EQ(all.text, "select * from deviceinfo where controllerid = ? and zonenumber<>0  order by devicenumber");
    EXPECT_EQ(all.values, QVariantList({ 7 }));
    const DbQuery both = ClsDatabase::DevicesQuery(7, 2, 5);
    EXPECT_EQ(both.text,
        "select * from deviceinfo where controllerid = ? and zonenumber<>0  and loopnumber = ? and "
        "zonenumber = ? order by devicenumber");
    EXPECT_EQ(both.values, QVariantList({ 7, 2, 5 }));
    EXPECT_EQ(ClsDatabase::ZonesQuery(3).values, QVariantList({ 3 }));
    EXPECT_EQ(ClsDatabase::PanelsQuery().text, "select * from controllerinfo order by id");
}
