#include "../AlarmFixture.h"
#include "AlarmLamps.h"
#include "FrmExceptionInfo.h"
#include "FrmExceptionInfoLogic.h"
#include "MonitorLanguage.h"
#include "QtAlarmSoundPlayer.h"
#include "ZoneTreeWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::RecordingWindow;

namespace {

const ModLng kTexts = ModLng::english();

QStringList tabTexts(const QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

QStringList column(const QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

class AlarmWidgets : public ::testing::Test
{
protected:
    std::shared_ptr<ClsDevice> device(
        const std::shared_ptr<ClsZone>& zone, const char* number, int stat, const char* time)
    {
        auto d = project.place(zone, 2, QString::fromLatin1(number), 1, 0, QString::fromLatin1(time));
        d->stat = stat;
        return d;
    }

    AlarmProject project { 0 };
    RecordingWindow window;
    ZoneTreeLogic tree { project.state, window };
};

} // namespace

TEST_F(AlarmWidgets, ListWindowPopsUpWithItsTabsAndSortsNewestFirst)
{
    auto z1 = project.addZone(QStringLiteral("Z1"));
    auto z2 = project.addZone(QStringLiteral("Z2"));
    device(z1, "001001", 0x100, "2026-03-01 08:00:00");
    device(z2, "002001", 0x100, "2026-03-01 09:30:00");
    device(z1, "001002", 0x100, "2026-03-01 09:00:00");
    device(z2, "002002", 0x10, "2026-03-01 07:00:00");
    FrmExceptionInfoLogic logic(project.state, kTexts, window, tree);
    QWidget owner;
    FrmExceptionInfo frm(logic, &owner);
    EXPECT_FALSE(frm.isVisible());

    SetDeviceEvent(project.state); // as the dispatch does after a batch
    ASSERT_TRUE(frm.isVisible()) << "anything counted shows the list";
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Exception Information"));
    EXPECT_EQ(tabTexts(frm.tabStrip()), (QStringList { "FIRE (1)", "FAULT (3)", " DISABLE ", " ACTION ", "Others " }));
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 0);
    EXPECT_EQ(column(frm.list(), 4), QStringList { "00200201" });
    EXPECT_EQ(frm.list()->headerItem()->text(2), QStringLiteral("FACP ID"));

    frm.tabStrip()->setCurrentIndex(1); // the operator picks "fault"
    EXPECT_EQ(column(frm.list(), 0), (QStringList { "001", "002", "003" }));
    EXPECT_EQ(
        column(frm.list(), 1), (QStringList { "2026-03-01 09:30:00", "2026-03-01 09:00:00", "2026-03-01 08:00:00" }));
    EXPECT_EQ(column(frm.list(), 4), (QStringList { "00200101", "00100201", "00100101" }));
    EXPECT_EQ(frm.list()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(frm.list()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A double-click on the second row brings the plan to that device.
    window.calls.clear();
    QTreeWidgetItem* second = frm.list()->topLevelItem(1);
    emit frm.list()->itemDoubleClicked(second, 0);
    EXPECT_EQ(window.calls, (QStringList { "uncheckAuto", "SetZone Z1", "ShowBorder 001002" }));

    // Closed by the operator: back with the next recount.
    frm.close();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(logic.isLoaded());
    SetDeviceEvent(project.state);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 0) << "a new window starts on its first tab";
}

TEST_F(AlarmWidgets, ListWindowOfProjectType1HasSixTabs)
{
    AlarmProject p1(1);
    auto z = p1.addZone(QStringLiteral("Z1"));
    p1.place(z, 1, QStringLiteral("001001"), 45, 160)->stat = 0x80;
    RecordingWindow w;
    ZoneTreeLogic t(p1.state, w);
    FrmExceptionInfoLogic logic(p1.state, kTexts, w, t);
    FrmExceptionInfo frm(logic);
    logic.ShowTab(5);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(tabTexts(frm.tabStrip()),
        (QStringList { "FIRE ", "FAULT ", " DISABLE ", " Plant ", " Supervise  (1)", "Others " }));
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 4);
    EXPECT_EQ(column(frm.list(), 4), QStringList { "00100145" });
    EXPECT_EQ(frm.list()->headerItem()->text(2), QStringLiteral("FacpAddress"));
}

TEST_F(AlarmWidgets, ZoneTreeShowsColoursAndAClickShowsTheZone)
{
    project.state.strPrjName = QStringLiteral("Site");
    project.addZone(QStringLiteral("Z1"));
    auto z2 = project.addZone(QStringLiteral("Z2"), QStringLiteral("Boiler house"));
    ZoneTreeWidget widget(tree);
    tree.SetTreeBackColor(ZoneTreeLogic::NormalColour);
    ASSERT_TRUE(tree.LoadTreeNode());
    ASSERT_EQ(widget.topLevelItemCount(), 1);
    QTreeWidgetItem* root = widget.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Site"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Boiler house"));
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(192, 255, 255));
    EXPECT_EQ(widget.palette().color(QPalette::Base), QColor(192, 255, 255));

    z2->cfire = true;
    tree.SetAlarmZone(0x10, z2);
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(255, 0, 0));
    z2->cfire = false;
    tree.SetAlarmZone(0x100, z2);
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(255, 255, 0));

    emit widget.itemClicked(root->child(1), 0);
    EXPECT_EQ(window.zone, z2);
    EXPECT_EQ(window.status[3], QStringLiteral("Current Zone: Boiler house  "));
    window.calls.clear();
    emit widget.itemClicked(root, 0);
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(AlarmWidgets, LampsColouredShownByProjectTypeAndLabelledWithCounts)
{
    QWidget strip;
    AlarmLamps::Labels lamps {};
    AlarmLamps::Labels labels {};
    for (int i = 0; i < AlarmLamps::Count; ++i) {
        lamps[std::size_t(i)] = new QLabel(&strip);
        lamps[std::size_t(i)]->setFixedSize(16, 16);
        labels[std::size_t(i)] = new QLabel(&strip);
    }
    auto* fire = new QLabel(&strip);
    strip.show();
    AlarmLamps shown(lamps, labels, fire);
    auto lamp = [&](AlarmLamp l) { return lamps[std::size_t(l)]; };
    auto label = [&](AlarmLamp l) { return labels[std::size_t(l)]; };

    EXPECT_EQ(shown.lampColour(AlarmLamp::Fire), 0x00FF00) << "green at rest";
    shown.setLampColour(AlarmLamp::Fire, 0x0000FF);
    const QImage red = lamp(AlarmLamp::Fire)->pixmap().toImage();
    EXPECT_EQ(QColor(red.pixel(8, 8)), QColor(255, 0, 0));
    shown.setLampColour(AlarmLamp::Fault, 0x00FFFF);
    EXPECT_EQ(QColor(lamp(AlarmLamp::Fault)->pixmap().toImage().pixel(8, 8)), QColor(255, 255, 0));

    struct Case {
        int type;
        std::vector<AlarmLamp> visible;
    };
    const std::vector<Case> cases = {
        { 0, { AlarmLamp::Fire, AlarmLamp::Action, AlarmLamp::Fault, AlarmLamp::Disable } },
        { 1, { AlarmLamp::Fire, AlarmLamp::Plant, AlarmLamp::Supervise, AlarmLamp::Fault, AlarmLamp::Disable } },
    };
    for (const Case& c : cases) {
        shown.setProjectType(c.type);
        for (int i = 0; i < AlarmLamps::Count; ++i) {
            const bool expected = std::find(c.visible.begin(), c.visible.end(), AlarmLamp(i)) != c.visible.end();
            EXPECT_EQ(lamp(AlarmLamp(i))->isVisible(), expected) << c.type << " " << i;
            EXPECT_EQ(label(AlarmLamp(i))->isVisible(), expected) << c.type << " " << i;
        }
    }

    AlarmCounts n;
    n.nFireCount = 2;
    n.nIsoCount = 1;
    shown.setCounts(n);
    EXPECT_EQ(label(AlarmLamp::Fire)->text(), QStringLiteral("Fire (2)"));
    EXPECT_EQ(label(AlarmLamp::Disable)->text(), QStringLiteral("Disable (1)"));
    EXPECT_EQ(label(AlarmLamp::Fault)->text(), QStringLiteral("Fault"));
    EXPECT_EQ(label(AlarmLamp::Supervise)->text(), QStringLiteral("Supervise"));

    shown.setFireInfoColour(0x0000FF);
    EXPECT_EQ(fire->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(AlarmWidgets, SoundPlayerLoopsAFileAndStopsWithoutASoundDevice)
{
    QtAlarmSoundPlayer player;
    const QString fire = QDir(qortest::sourceDir()).filePath(QStringLiteral("Data/Fire.wav"));
    player.play(fire);
    EXPECT_EQ(player.source(), fire);
    EXPECT_TRUE(player.isLooping());
    QApplication::processEvents();
    player.stop();
    EXPECT_TRUE(player.source().isEmpty());
    player.play(QStringLiteral("/nonexistent/Fault.wav")); // nothing to play, nothing reported
    EXPECT_EQ(player.source(), QStringLiteral("/nonexistent/Fault.wav"));
    player.stop();
}
