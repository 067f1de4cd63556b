// What the monitoring client holds for the zones of a project: every zone of
// it, the plan of the zone shown and nothing drawn for the others, and of
// that plan only the part in view, so that a plan of any size shows. Driven
// through the client as the program composes it, the project read as after a
// download.
#include "../BmpWriter.h"
#include "../FakeFireApiCtl.h"
#include "AlarmDisplay.h"
#include "ClientHomeScope.h"
#include "ClsQorFire.h"
#include "EventPath.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "ModProject.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PathNames.h"
#include "PlanCanvas.h"
#include "PlanPicture.h"
#include "ProjectReload.h"
#include "ScreenDialogs.h"
#include "StatusText.h"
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
        client = std::make_unique<MonitorClient>(
            state, texts, [this](IQorFireApiCtl** pp) { return fake.Create(pp); }, screen);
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
        ReloadProject(state, texts, *client, client->events().lists);
        client->SetCurrentZone(1);
        QApplication::processEvents();
    }

    void writePicture(const QString& name, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(10, 120, 10));
        ASSERT_TRUE(picture.save(QDir(projectFolder()).filePath(name)));
    }

    // A scanned plan: grey blocks of 500 x 500 pixels, each of its own
    // shade, written in the format of the name's suffix; a BMP row by row
    // and a JPEG from one byte a pixel, so that a picture larger than the
    // image reader holds is written without holding it.
    static int shadeAt(int x, int y) { return 60 + (x / 500 * 3 + y / 500 * 5) % 8 * 20; }
    void writeScan(const QString& name, QSize size)
    {
        const QString path = QDir(projectFolder()).filePath(name);
        if (name.endsWith(QLatin1String(".bmp"))) {
            ASSERT_TRUE(qortest::writeBmp(path, size.width(), size.height(), [](int x, int y) {
                const int shade = shadeAt(x, y);
                return qRgb(shade, shade, shade);
            }));
            return;
        }
        QImage picture(size, QImage::Format_Grayscale8);
        ASSERT_FALSE(picture.isNull());
        for (int y = 0; y < size.height(); ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < size.width(); ++x)
                row[x] = uchar(shadeAt(x, y));
        }
        ASSERT_TRUE(picture.save(path, nullptr, 95));
    }

    ClientHomeScope home;
    FakeFireApiCtl fake; // the client's control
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
// view shows once scrolled there. A scanned plan larger than the image
// reader's limit (6000 x 6000: 137 MB decoded) showed only the zone's
// colour: it shows, kept within the picture budget, reduced where the plan
// shows all of it, pixel for pixel where the plan shows only a part.
TEST_F(PlanMemoryTest, EveryPlanShowsAtEveryZoomInBuffersTheSizeOfTheView)
{
    ASSERT_TRUE(logic().painter().loadImages(QDir(qortest::binDir()).filePath("Data")));
    ASSERT_TRUE(QDir().mkpath(projectFolder()));
    const struct {
        const char* name;
        int width, height;
        const char* picture;
        QSize pictureSize;
        int deviceLeft, deviceTop; // at zoom 1, within the records' 16 bits at zoom 2
    } plans[] = {
        { "Office", 404, 300, "", QSize(), 300, 200 },
        { "Scan", 4004, 3000, "scan.png", QSize(4000, 3000), 3900, 2900 },
        { "A scan beyond the reader's limit", 6004, 6000, "a0.bmp", QSize(6000, 6000), 5900, 5900 },
        { "A photo beyond the reader's limit, larger than its plan", 4004, 3000, "photo.jpg", QSize(6000, 6000), 3900,
            2900 },
        { "Sheet", 5004, 5000, "", QSize(), 4900, 4900 },
        { "Widest placement", 32767, 32767, "", QSize(), 16000, 16000 },
        { "Loader's largest", 2147483647, 2147483647, "", QSize(), 16000, 16000 },
    };
    std::vector<PlanZone> zones;
    for (const auto& p : plans) {
        zones.push_back({ QLatin1String(p.name), p.width, p.height, QLatin1String(p.picture) });
        if (*p.picture)
            writeScan(QLatin1String(p.picture), p.pictureSize);
    }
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
    // The buffer shows the scan's shade at points of a grid over it, away
    // from the blocks' edges and from the device and its number.
    const auto showsTheScan = [&](const PlanPainter& painter, double zoom, QSize picture, const QRect& device) {
        int compared = 0;
        const QImage& buffer = painter.buffer();
        for (int gy = 1; gy < 8; ++gy) {
            for (int gx = 1; gx < 8; ++gx) {
                const QPoint p(buffer.width() * gx / 8, buffer.height() * gy / 8);
                const QPoint canvas = p + painter.view().topLeft();
                const QPoint file(int(canvas.x() / zoom), int(canvas.y() / zoom));
                if (device.adjusted(-40, -40, 40, 60).contains(canvas) || file.x() >= picture.width() - 8
                    || file.y() >= picture.height() - 8 || file.x() % 500 < 8 || file.x() % 500 > 492
                    || file.y() % 500 < 8 || file.y() % 500 > 492)
                    continue;
                const QColor shown = buffer.pixelColor(p);
                const int want = shadeAt(file.x(), file.y());
                if (std::abs(shown.red() - want) > 12 || std::abs(shown.green() - want) > 12
                    || std::abs(shown.blue() - want) > 12)
                    return ::testing::AssertionFailure() << "at " << file.x() << "," << file.y() << " the plan shows "
                                                         << shown.name().toStdString() << " for the shade " << want;
                ++compared;
            }
        }
        if (compared < 10)
            return ::testing::AssertionFailure() << compared << " points of the scan in view";
        return ::testing::AssertionSuccess();
    };

    for (int i = 1; i <= state.colShowZones.Count(); ++i) {
        const auto& p = plans[i - 1];
        logic().SetCurrentZone(i);
        while (logic().m_nZoom > 0)
            window().btnSmall->click();
        const std::shared_ptr<ClsDevice> dev = state.curZone->devices.Item(1);
        const QSize part = p.pictureSize.boundedTo(QSize(p.width, p.height));
        for (int step = 0; step <= plan::MaxZoom; ++step) {
            const double zoom = logic().zoom();
            const std::string what = std::string(p.name) + " at " + std::to_string(int(zoom * 100)) + "%";
            const PlanPainter& painter = logic().painter();
            const QSize viewport = logic().scrollLayout().viewport;
            const QRect view = QRect(QPoint(0, 0), viewport).intersected(QRect(QPoint(0, 0), logic().canvas()));
            ASSERT_FALSE(painter.buffer().isNull()) << what;
            EXPECT_EQ(painter.buffer().size(), view.size()) << what;
            // Two view-sized buffers, the decoded picture and the icons.
            const qint64 bound = 2 * qint64(viewport.width()) * viewport.height() * 4
                + (painter.picture().isNull() ? 0 : painter.picture().sizeInBytes()) + 1024 * 1024;
            EXPECT_LE(painter.heldBytes(), bound) << what;
            EXPECT_LE(painter.picture().sizeInBytes(), PlanPicture::Budget) << what;
            const QRect at(dev->Left, dev->Top, dev->Width, dev->Height);
            if (*p.picture) {
                ASSERT_FALSE(painter.picture().isNull()) << what << ": the picture is kept";
                if (qint64(part.width()) * part.height() * 4 <= PlanPicture::Budget)
                    EXPECT_EQ(painter.picture().size(), part) << what << ": pixel for pixel";
                else
                    EXPECT_GT(painter.picture().sizeInBytes(), PlanPicture::Budget * 9 / 10) << what;
                EXPECT_TRUE(showsTheScan(painter, zoom, part, at)) << what;
            }

            // The view scrolled to the device in fire shows it, flashing.
            logic().DrawZone(true);
            window().HScroll->setValue(at.left() - viewport.width() / 2);
            window().VScroll->setValue(at.top() - viewport.height() / 2);
            QApplication::processEvents();
            const QRect inView = at.translated(-logic().hValue(), -logic().vValue());
            ASSERT_TRUE(QRect(QPoint(0, 0), viewport).contains(inView)) << what;
            EXPECT_GT(redPixels(painter.buffer(), at.translated(-painter.view().topLeft())), 0) << what;
            EXPECT_GT(redPixels(window().BGPic->grab().toImage(), inView), 0) << what << ": on the screen";
            if (*p.picture) {
                EXPECT_TRUE(showsTheScan(painter, zoom, part, at)) << what << ", by the device in fire";
            }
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
    client->link().FireApi();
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
    EXPECT_EQ(WholeForm(window().StatusPanels[3]->text()), QStringLiteral("Current zone: Zone %1  ").arg(ZoneCount));
}
