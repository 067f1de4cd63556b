// What the monitoring client holds for the zones of a project: every zone of
// it, the plan of the zone shown and nothing drawn for the others, and of
// that plan only the part in view, so that a plan of any size shows. Driven
// through the client as the program composes it, the project read as after a
// download.
#include "../FakeFireApiCtl.h"
#include "AlarmDisplay.h"
#include "ClientHomeScope.h"
#include "ClsQorFire.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "ModProject.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PathNames.h"
#include "PlanCanvas.h"
#include "ProjectReload.h"
#include "ScreenDialogs.h"
#include "ServerEvents.h"
#include "TestSupport.h"
#include "ZoneTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace qor::monitor;

namespace {

struct PlanZone {
    QString name;
    int width;
    int height;
    QString picture; // a file name in the project folder, or empty
};

class PlanMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = std::make_unique<MonitorClient>(state, texts, screen);
        client->gate().m_bConfirm = false;
        window().resize(1000, 700);
        window().show();
    }
    void TearDown() override
    {
        client.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    FrmMain& window() { return client->window(); }
    FrmMainLogic& logic() { return window().logic(); }
    QString projectFolder() const { return QDir(home.dir.path()).filePath(QLatin1String(qor::paths::ProjectClient)); }

    // Writes the project and reads it as a completed download does, then
    // shows its first zone. `devices` are the device elements of the last
    // zone.
    void load(const std::vector<PlanZone>& zones, const QByteArray& devices = {})
    {
        QByteArray xml = R"(<project name="Site" width="800" height="600" backpic="">)";
        for (const PlanZone& z : zones) {
            xml += QStringLiteral(R"(<zone name="%1" backcolor="16777215" description="" picpath="%2" )"
                                  R"(width="%3" height="%4" type="0">)")
                       .arg(z.name, z.picture)
                       .arg(z.width)
                       .arg(z.height)
                       .toUtf8();
            if (&z == &zones.back())
                xml += devices;
            xml += "</zone>";
        }
        xml += "</project>";
        ASSERT_TRUE(QDir().mkpath(projectFolder()));
        ASSERT_TRUE(qortest::writeFile(QDir(projectFolder()).filePath(QLatin1String(qor::paths::ProjectFile)), xml));
        state.bConnected = true;
        state.bPrjReady = true;
        ReloadProject(state, texts, *client);
        client->SetCurrentZone(1);
        QApplication::processEvents();
    }

    void writePicture(const QString& name, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(10, 120, 10));
        ASSERT_TRUE(picture.save(QDir(projectFolder()).filePath(name)));
    }

    ClientHomeScope home;
    FakeFireApiCtl fake; // outlives the control's wrapper in the state
    MonitorState state;
    ModLng texts = ModLng::english();
    ScreenDialogs screen; // the program's dialogs
    std::unique_ptr<MonitorClient> client;
};

} // namespace

// Every zone has its node in the tree, but the nodes share one icon (a new
// icon from the style for each took tens of kilobytes a zone), and only the
// zone shown has a plan drawn; its picture goes when a zone without one is
// shown.
TEST_F(PlanMemoryTest, ALargeProjectDrawsOnlyTheZoneShown)
{
    ASSERT_TRUE(QDir().mkpath(projectFolder()));
    writePicture(QStringLiteral("ground.png"), QSize(300, 200));
    std::vector<PlanZone> zones { { QStringLiteral("Ground"), 404, 300, QStringLiteral("ground.png") } };
    constexpr int ZoneCount = 3000;
    for (int i = 2; i <= ZoneCount; ++i)
        zones.push_back({ QStringLiteral("Zone %1").arg(i), 200 + 4 + i % 7, 100 + i % 5, QString() });
    load(zones);
    ASSERT_EQ(state.colShowZones.Count(), ZoneCount);

    ZoneTreeWidget* tree = client->alarms().treeWidget();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), ZoneCount);
    std::set<qint64> icons;
    for (int i = 0; i < root->childCount(); ++i)
        icons.insert(root->child(i)->icon(0).cacheKey());
    EXPECT_EQ(icons.size(), 1u) << "the zone nodes share one icon";
    EXPECT_FALSE(root->child(ZoneCount - 1)->icon(0).isNull());

    // The one plan drawn is the shown zone's, with its picture scaled for it.
    EXPECT_EQ(logic().painter().buffer().size(), QSize(400, 300));
    EXPECT_FALSE(logic().painter().picture().isNull());
    EXPECT_EQ(logic().painter().buffer().pixel(10, 10), qRgb(10, 120, 10));
    EXPECT_EQ(logic().painter().buffer().pixel(350, 250), qRgb(255, 255, 255)) << "the background beyond the picture";

    window().btnNext->click();
    EXPECT_EQ(state.curZone, state.colShowZones.Item(2));
    EXPECT_EQ(logic().painter().buffer().size(), QSize(200 + 2 % 7, 100 + 2 % 5));
    EXPECT_TRUE(logic().painter().picture().isNull()) << "the picture of the zone no longer shown is let go";

    window().btnFirst->click();
    EXPECT_EQ(logic().painter().buffer().pixel(10, 10), qRgb(10, 120, 10)) << "read again when shown again";
}

// A picture at a larger zoom is scaled only as far as the view shows it.
TEST_F(PlanMemoryTest, APictureIsScaledOnlyAsFarAsThePlanShowsIt)
{
    ASSERT_TRUE(QDir().mkpath(projectFolder()));
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 3 + y / 7) % 256));
    }
    ASSERT_TRUE(picture.save(QDir(projectFolder()).filePath(QStringLiteral("hall.png"))));
    load({ { QStringLiteral("Hall"), 104, 80, QStringLiteral("hall.png") } });

    EXPECT_EQ(logic().painter().picture().size(), QSize(104, 80)) << "no more of it than the plan reaches";
    for (int step = 0; step <= 2; ++step) {
        const double zoom = logic().zoom();
        const QSize canvas = logic().canvas();
        EXPECT_EQ(logic().painter().view(), QRect(QPoint(0, 0), canvas)) << zoom;
        // Each plan pixel is the picture's pixel under its centre.
        const QImage& plan = logic().painter().buffer();
        ASSERT_EQ(plan.size(), canvas);
        for (const QPoint p : { QPoint(0, 0), QPoint(canvas.width() - 1, canvas.height() - 1), QPoint(37, 21) }) {
            const QPoint from(int((p.x() + 0.5) / zoom), int((p.y() + 0.5) / zoom));
            EXPECT_EQ(plan.pixel(p), picture.pixel(from)) << zoom << " at " << p.x() << "," << p.y();
        }
        window().btnLarge->click();
    }
}

// Every plan the project may declare shows at every zoom, the devices in
// alarm with it, in buffers the size of the view: a 4000 x 3000 picture at
// 200% was refused as "too large to draw" when the whole plan went into one
// buffer. Each zone holds one device in fire near its far corner, which the
// view shows once scrolled there.
TEST_F(PlanMemoryTest, EveryPlanShowsAtEveryZoomInBuffersTheSizeOfTheView)
{
    ASSERT_TRUE(logic().painter().loadImages(QDir(qortest::binDir()).filePath("Data")));
    ASSERT_TRUE(QDir().mkpath(projectFolder()));
    writePicture(QStringLiteral("scan.png"), QSize(4000, 3000));
    const struct {
        const char* name;
        int width, height;
        const char* picture;
        int deviceLeft, deviceTop; // at zoom 1, within the records' 16 bits at zoom 2
    } plans[] = {
        { "Office", 404, 300, "", 300, 200 },
        { "Scan", 4004, 3000, "scan.png", 3900, 2900 },
        { "Sheet", 5004, 5000, "", 4900, 4900 },
        { "Widest placement", 32767, 32767, "", 16000, 16000 },
        { "Loader's largest", 2147483647, 2147483647, "", 16000, 16000 },
    };
    std::vector<PlanZone> zones;
    QByteArray devices;
    for (const auto& p : plans)
        zones.push_back({ QLatin1String(p.name), p.width, p.height, QLatin1String(p.picture) });
    load(zones);
    ASSERT_EQ(state.colShowZones.Count(), int(std::size(plans)));
    // One device on each zone, in fire.
    for (int i = 1; i <= state.colShowZones.Count(); ++i) {
        auto dev = std::make_shared<ClsDevice>();
        dev->ControllerID = 1;
        dev->DeviceNumber = QStringLiteral("00100%1").arg(i);
        dev->DeviceTypeID = 5;
        dev->LeftOld = std::int16_t(plans[i - 1].deviceLeft);
        dev->TopOld = std::int16_t(plans[i - 1].deviceTop);
        dev->WidthOld = dev->HeightOld = 16;
        dev->ImageID = 1;
        dev->stat = 0x10;
        state.colShowZones.Item(i)->devices.Add(dev);
        state.colDevices.Add(dev, DeviceKeyOf(1, dev->DeviceNumber, 5));
    }
    const auto redPixels = [](const QImage& image, const QRect& area) {
        int n = 0;
        const QRect r = area.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
        return n;
    };

    for (int i = 1; i <= state.colShowZones.Count(); ++i) {
        const auto& p = plans[i - 1];
        logic().SetCurrentZone(i);
        while (logic().m_nZoom > 0)
            window().btnSmall->click();
        const std::shared_ptr<ClsDevice> dev = state.curZone->devices.Item(1);
        for (int step = 0; step <= plan::MaxZoom; ++step) {
            const std::string what = std::string(p.name) + " at " + std::to_string(int(logic().zoom() * 100)) + "%";
            const PlanPainter& painter = logic().painter();
            const QSize viewport = logic().scrollLayout().viewport;
            const QRect view = QRect(QPoint(0, 0), viewport).intersected(QRect(QPoint(0, 0), logic().canvas()));
            ASSERT_FALSE(painter.buffer().isNull()) << what;
            EXPECT_EQ(painter.buffer().size(), view.size()) << what;
            // Two view-sized buffers, the decoded picture and the icons.
            const qint64 bound = 2 * qint64(viewport.width()) * viewport.height() * 4
                + (painter.picture().isNull() ? 0 : painter.picture().sizeInBytes()) + 1024 * 1024;
            EXPECT_LE(painter.heldBytes(), bound) << what;
            if (*p.picture) {
                EXPECT_EQ(painter.picture().size(), QSize(4000, 3000)) << what;
                EXPECT_EQ(painter.buffer().pixel(5, 5), qRgb(10, 120, 10)) << what << ": the picture shows";
            }

            // The view scrolled to the device in fire shows it, flashing.
            logic().DrawZone(true);
            const QRect at(dev->Left, dev->Top, dev->Width, dev->Height);
            window().HScroll->setValue(at.left() - viewport.width() / 2);
            window().VScroll->setValue(at.top() - viewport.height() / 2);
            QApplication::processEvents();
            const QRect inView = at.translated(-logic().hValue(), -logic().vValue());
            ASSERT_TRUE(QRect(QPoint(0, 0), viewport).contains(inView)) << what;
            EXPECT_GT(redPixels(painter.buffer(), at.translated(-painter.view().topLeft())), 0) << what;
            EXPECT_GT(redPixels(window().BGPic->grab().toImage(), inView), 0) << what << ": on the screen";
            EXPECT_LE(painter.heldBytes(), bound) << what;
            window().btnLarge->click();
        }
    }
    EXPECT_TRUE(home.messages.isEmpty()) << "no box waits for the operator";
}

// A project of more zones than 16 bits can number: every zone loads and has
// its node, a device on the last zone belongs to that zone, and a fire on it
// reaches the zone as on any other: the plan jumps there, its node is marked
// and the zone is queued among the zones in fire.
TEST_F(PlanMemoryTest, EveryZoneOfAProjectBeyond32767ZonesIsHeldAndItsAlarmsReachIt)
{
    constexpr int ZoneCount = 40000;
    std::vector<PlanZone> zones;
    for (int i = 1; i <= ZoneCount; ++i)
        zones.push_back({ QStringLiteral("Zone %1").arg(i), 404, 300, QString() });
    load(zones,
        R"(<device controllerid="1" devicenumber="040000" deviceTypeid="5" devicetypename="Smoke" devprop="0" )"
        R"(height="16" imageid="1" left="40" loopnumber="1" mark="Roof" onecode="1" top="40" width="16" )"
        R"(zonenumber="1" hideico="false" controllertype="25"/>)");
    ASSERT_EQ(state.colZones.Count(), ZoneCount);
    ASSERT_EQ(state.colShowZones.Count(), ZoneCount);
    const std::shared_ptr<ClsZone> last = state.colShowZones.Item(ZoneCount);
    EXPECT_EQ(last->name, QStringLiteral("Zone %1").arg(ZoneCount));
    EXPECT_EQ(last->index, ZoneCount);
    std::set<QString> keys;
    for (int i = 1; i <= ZoneCount; ++i)
        keys.insert(state.colZones.KeyAt(i));
    EXPECT_EQ(keys.size(), std::size_t(ZoneCount)) << "each zone has a key of its own";
    const QString deviceKey = DeviceKeyOf(1, QStringLiteral("040000"), 5);
    ASSERT_TRUE(state.colDevices.Contains(deviceKey));
    const std::shared_ptr<ClsDevice> smoke = state.colDevices.Item(deviceKey);
    EXPECT_EQ(smoke->nowzone, ZoneCount);

    ZoneTreeWidget* tree = client->alarms().treeWidget();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->topLevelItem(0), nullptr);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), ZoneCount);
    QTreeWidgetItem* lastNode = tree->topLevelItem(0)->child(ZoneCount - 1);
    ASSERT_EQ(state.curZone, state.colShowZones.Item(1));

    // The fire comes through the control as the server sends it.
    state.makeFireApi = [this](MonitorState& s) {
        return std::make_shared<ClsQorFire>(s, *client, [this](IQorFireApiCtl** pp) { return fake.Create(pp); });
    };
    state.FireApi();
    ASSERT_NE(fake.sink, nullptr);
    fake.sink->OnFireDeviceEvent(1, QStringLiteral("04000005"), QStringLiteral("2026-05-01 12:05:00 event"), 0x10,
        QStringLiteral("Smoke"), QString(), QStringLiteral("001-001"), 0);
    client->events().dispatch.TimerStatus_Timer();
    ASSERT_TRUE(qortest::waitUntil([&] { return smoke->stat == 0x10; }, std::chrono::seconds(10)));
    QApplication::processEvents();

    EXPECT_EQ(state.curZone, last) << "the plan shows the zone of the fire";
    EXPECT_EQ(lastNode->background(0).color(), QColor(255, 0, 0)) << "its node is marked";
    EXPECT_EQ(state.ZoneQueue().Count(), 1);
    EXPECT_EQ(state.ZoneQueue().Item(), ZoneCount);
    EXPECT_EQ(window().StatusPanels[3]->text(), QStringLiteral("Current zone: Zone %1  ").arg(ZoneCount));
}
