// The demo project that the demo tool writes through the designer's writer
// loads here with every device of the demo database on a plan.
#include "ModProject.h"
#include "MonitorState.h"

#include "DemoDatabase.h"
#include "DemoProject.h"

#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qor::monitor;

namespace {

// One database device reduced to what the monitor's device key takes: the panel id, the device
// number after the zone shift, and the device type.
struct DbDevice {
    int controllerId;
    QString number;
    int type;
};

// Every device of the database that lies in a zone, by panel address.
QList<DbDevice> databaseDevices(const QString& file)
{
    QList<DbDevice> devices;
    {
        // The connection has its own name so it never clashes with another connection; the inner
        // block ends db and q before removeDatabase below, because removing a connection that
        // objects still use makes Qt warn that it is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-project-check"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // The join gives each device its panel's ID and StartZone; rows with ZoneNumber 0 lie in
        // no zone and are left out.
        EXPECT_TRUE(q.exec(QStringLiteral("select c.ID, d.DeviceNumber, d.DeviceType, c.StartZone from deviceinfo d "
                                          "join controllerinfo c on c.ControllerID = d.ControllerID "
                                          "where d.ZoneNumber <> 0")));
        while (q.next()) {
            QString number = q.value(1).toString();
            const int startZone = q.value(3).toInt();
            // On a panel whose zones start at 2 or later, the first three digits move up by
            // StartZone - 1: "001005" with StartZone 4 gives 1 + 4 - 1 = 4, padded to "004", plus
            // "005", so "004005".
            if (startZone >= 2) {
                number = QStringLiteral("%1").arg(number.left(3).toInt() + startZone - 1, 3, 10, QLatin1Char('0'))
                    + number.mid(3);
            }
            // The panel is c.ID from controllerinfo, taken as the key's controller id.
            devices << DbDevice { q.value(0).toInt(), number, q.value(2).toInt() };
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-project-check"));
    return devices;
}

class DemoProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbFile = dir.filePath(QStringLiteral("demo.db"));
        QString error;
        // Each test gets a new database of 300 devices in its own temporary directory; a failure
        // stops the test and shows the writer's reason.
        ASSERT_TRUE(qor::demo::createDemoDatabase(dbFile, 300, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString dbFile;
};

TEST_F(DemoProjectTest, EveryZoneGetsAPlanAndEveryDeviceIsPlacedOnIt)
{
    QList<qor::demo::PlanZone> zones;
    std::set<std::int16_t> netPanels;
    QString error;
    // The set of networked panels that the reader fills is passed on to the writer, which is how
    // it reaches config.xml.
    ASSERT_TRUE(qor::demo::readPlanZones(dbFile, zones, &error, &netPanels)) << error.toStdString();
    const QString out = dir.filePath(QStringLiteral("Project"));
    // true asks for drawn plan pictures; the test without pictures passes false and expects empty
    // paths.
    ASSERT_TRUE(qor::demo::writeDemoProject(out, QStringLiteral("Demo"), zones, true, &error, netPanels))
        << error.toStdString();

    MonitorState state;
    ASSERT_TRUE(LoadProjectXml(state, out + QStringLiteral("/config.xml")));
    EXPECT_EQ(state.strPrjName, QStringLiteral("Demo"));
    // The panel table's network column reaches the client: panels 2 and 3
    // are networked, the others stand alone.
    EXPECT_EQ(state.netPanels, (std::set<std::int16_t> { 2, 3 }));
    ASSERT_EQ(state.colZones.Count(), zones.size());
    EXPECT_TRUE(QFileInfo(state.strPrjPic).isFile());

    const QList<DbDevice> expected = databaseDevices(dbFile);
    // All 300 generated devices lie in a zone, so the count check below covers every device in the
    // database.
    ASSERT_EQ(expected.size(), 300);
    EXPECT_EQ(state.colDevices.Count(), expected.size());
    // The key is built the same way the monitor builds it, so a wrong zone shift or panel id shows
    // up as a missing device.
    for (const DbDevice& d : expected) {
        EXPECT_TRUE(state.colDevices.Contains(DeviceKeyOf(d.controllerId, d.number, d.type)))
            << "panel " << d.controllerId << " device " << d.number.toStdString();
    }

    QSet<QString> pictures;
    for (const auto& zone : state.colZones) {
        // A drawn plan of its own, as large as the zone says.
        const QImage plan(zone->picpath);
        ASSERT_FALSE(plan.isNull()) << zone->picpath.toStdString();
        EXPECT_EQ(plan.size(), QSize(zone->Width, zone->Height));
        // No two zones may share a picture file.
        EXPECT_FALSE(pictures.contains(zone->picpath));
        pictures << zone->picpath;
        // Devices lie on the plan, apart from each other, in this zone's number.
        QList<QRect> taken;
        for (const auto& device : zone->devices) {
            const QRect icon(device->LeftOld, device->TopOld, device->WidthOld, device->HeightOld);
            EXPECT_EQ(device->WidthOld, qor::demo::DemoIconSize);
            // QRect::contains with a rectangle is true only when the icon lies wholly inside the
            // plan.
            EXPECT_TRUE(QRect(0, 0, zone->Width, zone->Height).contains(icon));
            // Each icon is checked against every icon placed before it in the same zone.
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(icon));
            taken << icon;
            // The zone's first device (Item is indexed from 1) sets the zone number that every
            // other device must share.
            EXPECT_EQ(device->ZoneNumber, zone->devices.Item(1)->ZoneNumber);
        }
    }
}

TEST_F(DemoProjectTest, WithoutPicturesThePlansKeepTheirSizes)
{
    QList<qor::demo::PlanZone> zones;
    ASSERT_TRUE(qor::demo::readPlanZones(dbFile, zones));
    const QString out = dir.filePath(QStringLiteral("Bare"));
    ASSERT_TRUE(qor::demo::writeDemoProject(out, QStringLiteral("Bare"), zones, false));
    MonitorState state;
    ASSERT_TRUE(LoadProjectXml(state, out + QStringLiteral("/config.xml")));
    ASSERT_EQ(state.colZones.Count(), zones.size());
    for (const auto& zone : state.colZones) {
        EXPECT_TRUE(zone->picpath.isEmpty());
        // Even without a picture, each zone still has a size, so devices keep a plan to lie on.
        EXPECT_GT(zone->Width, 0);
    }
    EXPECT_EQ(state.colDevices.Count(), 300);
}

// The demo scene's fire must be a fire on the plans: the panel's devices
// come detectors first when asked, each one once.
TEST_F(DemoProjectTest, DetectorsComeFirstWhenAsked)
{
    // Keyed as the device number plus a two-digit type, e.g. "001001" with type 5 gives
    // "00100105", the form of the ids compared below.
    QMap<QString, int> property;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-detectors"));
        db.setDatabaseName(dbFile);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(
            QStringLiteral("select DeviceNumber, DeviceType, DevProperty from deviceinfo where ControllerID = 1")));
        while (q.next()) {
            property.insert(
                q.value(0).toString() + QStringLiteral("%1").arg(q.value(1).toInt(), 2, 10, QLatin1Char('0')),
                q.value(2).toInt());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-detectors"));

    const QStringList ids = qor::demo::panelDeviceIds(dbFile, 1, -1, nullptr, true);
    ASSERT_EQ(ids.size(), property.size());
    // Building a set drops duplicates, so equal sizes mean each id appears once.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    const qsizetype detectors
        = std::count_if(ids.begin(), ids.end(), [&](const QString& id) { return property.value(id) == 0; });
    ASSERT_GT(detectors, 0);
    ASSERT_LT(detectors, ids.size()) << "the demo panel has other devices too";
    // An id is a detector exactly when its index is below the detector count, so all detectors
    // come before any other device.
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(property.value(ids.at(i)) == 0, i < detectors) << ids.at(i).toStdString();
}

TEST(DemoProjectErrors, AMissingDatabaseIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    QList<qor::demo::PlanZone> zones;
    QString error;
    // The file does not exist; the reader must refuse it, say why, and leave zones empty.
    EXPECT_FALSE(qor::demo::readPlanZones(dir.filePath(QStringLiteral("none.db")), zones, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << error.toStdString();
    EXPECT_TRUE(zones.isEmpty());
}

} // namespace
