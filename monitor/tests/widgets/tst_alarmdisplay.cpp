#include "AlarmDisplay.h"
#include "AlarmIndication.h"
#include "AlarmLamps.h"
#include "AlarmSounds.h"
#include "ClientFixture.h"
#include "DoubleClickLabel.h"
#include "EventPath.h"
#include "FrmExceptionInfo.h"
#include "FrmExceptionInfoLogic.h"
#include "FrmMain.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "PanelAlarmActions.h"
#include "PlanCanvas.h"
#include "PlanGeometry.h"
#include "QtAlarmSoundPlayer.h"
#include "StatusText.h"
#include "TestSupport.h"
#include "ZoneTreeWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTabBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qor::monitor;

namespace {

// The main window with the alarm parts in it, over a shown project of two
// zones; the fire is on a device of the second one.
class AlarmDisplayTest : public widgettest::ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        z1 = project.addZone(QStringLiteral("Ground floor"));
        z2 = project.addZone(QStringLiteral("First floor"));
        for (auto& z : { z1, z2 }) {
            z->Width = 400;
            z->Height = 300;
            z->backcolor = 0xFFFFFF;
        }
        project.place(z1, 1, QStringLiteral("001001"), 1);
        fire = project.place(z2, 1, QStringLiteral("002001"), 1, 0, QStringLiteral("2026-05-01 12:00:00"));
        project.state.bPrjReady = true;
        project.state.strPrjName = QStringLiteral("Demo");
        makeClient();
        parts = &client->alarms();
        showWindow();
    }

    std::shared_ptr<ClsZone> z1, z2;
    std::shared_ptr<ClsDevice> fire;
    AlarmDisplay* parts = nullptr;
};

} // namespace

TEST_F(AlarmDisplayTest, AClickOnAZoneNodeShowsThatZone)
{
    client->LoadTreeNode();
    ZoneTreeWidget* tree = parts->treeWidget();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    project.state.curZone = z1;

    emit tree->itemClicked(root->child(1), 0);
    EXPECT_EQ(project.state.curZone, z2);
    ASSERT_NE(window->StatusPanels[3], nullptr);
    EXPECT_EQ(WholeForm(window->StatusPanels[3]->text()), QStringLiteral("Current Zone: First floor  "));
    // The root names no zone: the one on show stays.
    emit tree->itemClicked(root, 0);
    EXPECT_EQ(project.state.curZone, z2);
}

TEST_F(AlarmDisplayTest, AFireIsShownListedFlashedAndSoundedThenSilencedByAReset)
{
    ASSERT_NE(parts, nullptr);
    client->LoadTreeNode();
    ZoneTreeWidget* tree = parts->treeWidget();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->parentWidget(), window->TreeView);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);

    // The dispatch applies the fire and recounts.
    fire->stat = 0x10;
    project.state.m_soundstat = 0x10;
    client->events().lists.SetDeviceEvent();
    ASSERT_NE(client->listWindow(), nullptr);
    EXPECT_TRUE(client->listWindow()->isVisible());
    EXPECT_EQ(client->listWindow()->tabStrip()->tabText(0), QStringLiteral("FIRE (1)"));
    EXPECT_EQ(project.state.curZone, z2) << "the view goes to the newest fire";
    EXPECT_FALSE(window->CheckAuto->isChecked()) << "and stays there";
    EXPECT_TRUE(window->logic().m_bLockZone);
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 2);

    client->events().indication.TimerDraw_Timer();
    client->events().indication.TimerDraw_Timer();
    EXPECT_EQ(window->LabAlarm->text(), QStringLiteral("Fire (1)"));
    EXPECT_EQ(parts->lamps().lampColour(AlarmLamp::Fire), AlarmIndication::Red);
    EXPECT_TRUE(parts->player().source().endsWith(QLatin1String("Data/Fire.wav")));
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->background(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(window->LabFire->text(), QStringLiteral("Last alarm information : 00200101 at 2026-05-01 12:00:00"));

    // The panel reports its reset.
    ClsSysEvent reset;
    reset.mConrollerID = 1;
    client->events().actions.ResetAlarmState(reset);
    EXPECT_EQ(fire->stat, 0);
    EXPECT_FALSE(client->listWindow()->isVisible());
    client->events().indication.TimerDraw_Timer();
    EXPECT_TRUE(parts->player().source().isEmpty()) << "the sound stopped";
    EXPECT_TRUE(project.state.m_soundfile.isEmpty());
    EXPECT_EQ(parts->lamps().lampColour(AlarmLamp::Fire), AlarmIndication::Green);
    EXPECT_EQ(window->LabAlarm->text(), QStringLiteral("Fire"));
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->background(0).color(), QColor(192, 255, 255));
}

TEST_F(AlarmDisplayTest, CategoryLabelsOpenTheListOnTheirTab)
{
    fire->stat = 0x100;
    client->events().lists.SetDeviceEvent();
    client->listWindow()->hide();
    window->logic().CategoryLabel_DblClick(2);
    EXPECT_TRUE(client->listWindow()->isVisible());
    EXPECT_EQ(client->events().lists.selectedTabKey(), QStringLiteral("fault"));
    EXPECT_EQ(client->listWindow()->list()->topLevelItemCount(), 1);
}

// A recount with a fire opens the list beside the plan, never over it nor
// over the device in fire: the plan narrows for the list's column, where
// the list stands at the top (it used to open over the plan's right side,
// over the rooms where the fire flashed).
TEST_F(AlarmDisplayTest, TheListOpensBesideThePlanAndStaysWhereTheOperatorMovesIt)
{
    // The whole window on the (small, offscreen) screen, its tree folded
    // to leave the plan room beside the column.
    window->move(0, 0);
    window->resize(window->screen()->availableGeometry().size() - QSize(20, 20));
    window->logic().Image2_Click();
    QApplication::processEvents();
    const auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect wholePlan = onScreen(window->PicContainerRight);
    // A plan as wide as the plan area, the fire at its right side.
    z2->Width = wholePlan.width() + 4;
    const std::shared_ptr<ClsDevice> placed = z2->devices.Item(1);
    placed->LeftOld = std::int16_t(wholePlan.width() - 40);
    placed->TopOld = 20;
    placed->WidthOld = placed->HeightOld = 16;
    // The loader registers a device's first placement as its record, which
    // the list frames: the record here is a copy, so it takes the place too.
    fire->LeftOld = fire->Left = placed->LeftOld;
    fire->TopOld = fire->Top = placed->TopOld;
    fire->WidthOld = fire->Width = placed->WidthOld;
    fire->HeightOld = fire->Height = placed->HeightOld;
    fire->stat = 0x10;
    client->events().lists.SetDeviceEvent();
    QApplication::processEvents();
    FrmExceptionInfo* list = client->listWindow();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(project.state.curZone, z2);
    const QRect plan = onScreen(window->PicContainerRight);
    ASSERT_FALSE(plan.isEmpty());
    const QRect at = list->frameGeometry();
    EXPECT_FALSE(at.intersects(plan)) << "beside the plan";
    EXPECT_TRUE(wholePlan.contains(at)) << "in its column";
    EXPECT_FALSE(at.intersects(onScreen(window->Picture2))) << "clear of the buttons";
    EXPECT_FALSE(at.intersects(onScreen(window->TreeView))) << "clear of the tree";
    EXPECT_EQ(at.top(), plan.top() + plan::PopupGap);
    const QRect fireOnScreen(window->BGPic->mapToGlobal(QPoint(
                                 placed->Left - window->logic().hValue(), placed->Top - window->logic().vValue())),
        QSize(placed->Width, placed->Height));
    EXPECT_TRUE(plan.contains(fireOnScreen)) << "the fire in view";
    EXPECT_FALSE(at.intersects(fireOnScreen)) << "and not under the list";

    // Moved by the operator, closed and shown again: where it was put.
    list->move(plan.left() + 7, plan.top() + 9);
    const QPoint moved = list->pos();
    list->hideWindow();
    window->logic().CategoryLabel_DblClick(1);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->pos(), moved);
}

TEST_F(AlarmDisplayTest, TheLampRowFollowsTheProjectType)
{
    // The lamps shown, from left to right.
    const auto row = [this] {
        std::vector<QLabel*> shown;
        for (QLabel* lamp : { window->ShpFire, window->ShpAction, window->ShpPlant, window->ShpFault,
                 window->ShpDisable, window->ShpSupervise }) {
            if (lamp->isVisible())
                shown.push_back(lamp);
        }
        std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QStringList names;
        for (QLabel* lamp : shown)
            names << lamp->objectName();
        return names.join(QLatin1Char(' '));
    };
    const struct {
        int type;
        const char* expected;
    } cases[] = {
        { 1, "ShpFire ShpPlant ShpFault ShpDisable ShpSupervise" },
        { 0, "ShpFire ShpAction ShpFault ShpDisable" },
    };
    for (const auto& c : cases) {
        client->ArrangeAlarmLamps(c.type);
        window->Picture2->layout()->activate();
        QApplication::processEvents();
        EXPECT_EQ(row(), QString::fromLatin1(c.expected)) << "type " << c.type;
    }
}

TEST_F(AlarmDisplayTest, APanelResetQueuedForTheDispatchClearsTheFireAndStopsTheSound)
{
    fire->stat = 0x10;
    project.state.m_soundstat = 0x10;
    client->events().lists.SetDeviceEvent();
    client->events().indication.TimerDraw_Timer();
    ASSERT_FALSE(parts->player().source().isEmpty());

    // The notice comes the way the control queues it: panel 1, a panel event, reset.
    project.state.colSysEvents.Add(std::make_shared<ClsSysEvent>(ClsSysEvent { 1, 2, 3 }));
    client->events().dispatch.TimerStatus_Timer();
    ASSERT_TRUE(qortest::waitUntil([this] { return fire->stat == 0; }, std::chrono::seconds(10)));
    client->events().indication.TimerDraw_Timer();
    EXPECT_TRUE(parts->player().source().isEmpty()) << "the sound stopped";
    EXPECT_EQ(parts->lamps().lampColour(AlarmLamp::Fire), AlarmIndication::Green);
}
