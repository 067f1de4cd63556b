// What the monitoring client holds for the zones of a project: every zone of
// it, the plan of the zone shown and nothing drawn for the others, and plans
// too large to draw refused while the rest of the client goes on. Driven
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
#include "TestSupport.h"
#include "ZoneTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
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

// The plan warnings the client writes while a test runs (Qt's own about
// the offscreen platform left out).
QStringList g_warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The plan")))
        g_warnings << text;
}

class PlanMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLimit = QImageReader::allocationLimit();
        g_warnings.clear();
        savedMessages = qInstallMessageHandler(keepWarning);
        client = std::make_unique<MonitorClient>(state, texts);
        client->gate().m_bConfirm = false;
        window().resize(1000, 700);
        window().show();
    }
    void TearDown() override
    {
        client.reset();
        qInstallMessageHandler(savedMessages);
        QImageReader::setAllocationLimit(savedLimit);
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
    int savedLimit = 0;
    QtMessageHandler savedMessages = nullptr;
    FakeFireApiCtl fake; // outlives the control's wrapper in the state
    MonitorState state;
    ModLng texts = ModLng::english();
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
    EXPECT_TRUE(logic().painter().scaledPicture().isNull());

    window().btnFirst->click();
    EXPECT_EQ(logic().painter().buffer().pixel(10, 10), qRgb(10, 120, 10)) << "read again when shown again";
}

// A picture at a larger zoom is scaled only as far as the plan shows it.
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
        EXPECT_EQ(logic().painter().scaledPicture().size(), canvas) << zoom;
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

// A plan larger than a buffer may be is refused with a message in the plan
// area and on the log output, no buffer is made for it, and the other zones
// and the rest of the client go on. The limit is the image reader's, lowered
// here so that the plans stay small.
TEST_F(PlanMemoryTest, APlanTooLargeToDrawIsRefusedAtTheZoomItIsShownAt)
{
    QImageReader::setAllocationLimit(16); // megabytes: 2048 x 2048 pixels
    load({ { QStringLiteral("Huge"), 4004, 4000, QString() }, { QStringLiteral("Office"), 404, 300, QString() },
        { QStringLiteral("Grows"), 1804, 1800, QString() } });

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* zone;
        bool refused;
        int zoomPercent;
        int warnings; // written so far: once per refused plan and zoom
    };
    const std::vector<Step> steps {
        { "the first zone at load", [] {}, "Huge", true, 100, 1 },
        { "an alarm tick over it", [this] { client->alarms().tick(); }, "Huge", true, 100, 1 },
        { "the next zone", [this] { window().btnNext->click(); }, "Office", false, 100, 1 },
        { "a plan that fits at 100%", [this] { window().btnNext->click(); }, "Grows", false, 100, 1 },
        { "the same plan at 150%", [this] { window().btnLarge->click(); }, "Grows", true, 150, 2 },
        { "a flash redraw over it", [this] { logic().DrawZone(true); }, "Grows", true, 150, 2 },
        { "back to 100%", [this] { window().btnSmall->click(); }, "Grows", false, 100, 2 },
        { "the first zone again", [this] { window().btnFirst->click(); }, "Huge", true, 100, 2 },
    };
    for (const Step& s : steps) {
        s.act();
        QApplication::processEvents();
        ASSERT_TRUE(state.curZone) << s.what;
        EXPECT_EQ(state.curZone->name, QLatin1String(s.zone)) << s.what;
        const PlanPainter& painter = logic().painter();
        EXPECT_EQ(painter.buffer().isNull(), s.refused) << s.what;
        EXPECT_EQ(painter.refusal().isEmpty(), !s.refused) << s.what;
        EXPECT_EQ(window().StatusPanels[3]->text(), QStringLiteral("Current zone: %1  ").arg(s.zone)) << s.what;
        EXPECT_EQ(window().StatusPanels[2]->text(), QStringLiteral("Zoom :%1%").arg(s.zoomPercent)) << s.what;
        if (s.refused) {
            EXPECT_TRUE(painter.refusal().contains(QStringLiteral("\"%1\"").arg(s.zone))) << s.what;
            EXPECT_TRUE(painter.refusal().contains(QStringLiteral("%1%").arg(s.zoomPercent))) << s.what;
            EXPECT_TRUE(g_warnings.contains(painter.refusal())) << s.what;
            // Nothing to scroll over: the plan area shows the refusal.
            EXPECT_FALSE(window().HScroll->isVisible()) << s.what;
            EXPECT_FALSE(window().VScroll->isVisible()) << s.what;
            EXPECT_FALSE(window().BGPic->grab().isNull()) << s.what;
        } else {
            EXPECT_EQ(painter.buffer().size(), logic().canvas()) << s.what;
        }
        EXPECT_EQ(g_warnings.size(), s.warnings) << s.what << "\n" << g_warnings.join(QLatin1Char('\n')).toStdString();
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
    client->StatusTick();
    ASSERT_TRUE(qortest::waitUntil([&] { return smoke->stat == 0x10; }, std::chrono::seconds(10)));
    QApplication::processEvents();

    EXPECT_EQ(state.curZone, last) << "the plan shows the zone of the fire";
    EXPECT_EQ(lastNode->background(0).color(), QColor(255, 0, 0)) << "its node is marked";
    EXPECT_EQ(state.ZoneQueue().Count(), 1);
    EXPECT_EQ(state.ZoneQueue().Item(), ZoneCount);
    EXPECT_EQ(window().StatusPanels[3]->text(), QStringLiteral("Current zone: Zone %1  ").arg(ZoneCount));
}
