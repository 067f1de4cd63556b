#include "AlarmDisplay.h"
#include "ClientFixture.h"
#include "ClsZone.h"
#include "ConnectionWatch.h"
#include "DoubleClickLabel.h"
#include "FrmExceptionInfo.h"
#include "FrmMain.h"
#include "MessageBox.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PlanCanvas.h"
#include "ShrinkingLabel.h"
#include "SplitterBand.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

using namespace qor;
using namespace qor::monitor;

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void click(QWidget* w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

void doubleClick(QWidget* w)
{
    mouse(w, QEvent::MouseButtonDblClick, w->rect().center());
}

class FrmMainTest : public widgettest::ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        answer = IDYES;
        makeClient();
        confirmed(); // commands pass unasked unless a test says
        showWindow();
    }
    std::shared_ptr<ClsZone> addZone(const QString& name, int width, int height)
    {
        auto zone = std::make_shared<ClsZone>();
        zone->name = name;
        zone->Width = width;
        zone->Height = height;
        zone->backcolor = 0xFFFFFF;
        state().colShowZones.Add(zone);
        return zone;
    }
    // Device 001002 of panel 1 on the zone's plan, `size` pixels square at
    // the plan's own size.
    std::shared_ptr<ClsDevice> placeDevice(const std::shared_ptr<ClsZone>& zone, int left, int top, int size)
    {
        auto dev = std::make_shared<ClsDevice>();
        dev->ControllerID = 1;
        dev->DeviceNumber = "001002";
        dev->DeviceTypeID = 4;
        dev->LeftOld = std::int16_t(left);
        dev->TopOld = std::int16_t(top);
        dev->WidthOld = dev->HeightOld = std::int16_t(size);
        dev->ImageID = 1;
        zone->devices.Add(dev);
        state().colDevices.Add(dev, QStringLiteral("key0100100204"));
        return dev;
    }
};

using NarrowStatusTest = widgettest::ClientFixture;

} // namespace

TEST_F(FrmMainTest, ButtonsPageAndZoomThePlanAndTheBarsFollow)
{
    addZone("Ground floor", 400, 300);
    addZone("First floor", 2000, 1500);
    window->btnFirst->click();
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 1);
    EXPECT_FALSE(window->HScroll->isVisible());
    EXPECT_FALSE(window->VScroll->isVisible());
    EXPECT_EQ(window->StatusPanels[3]->text(), "Current zone: Ground floor  ");

    window->btnNext->click();
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 2);
    EXPECT_TRUE(window->HScroll->isVisible());
    EXPECT_TRUE(window->VScroll->isVisible());
    EXPECT_TRUE(window->CmdSpace->isVisible());
    EXPECT_EQ(window->VScroll->maximum(), window->logic().scrollLayout().vMax);
    // The bars lie inside the plan area.
    const QRect area = window->PicContainerRight->rect();
    EXPECT_TRUE(area.contains(window->VScroll->geometry()));
    EXPECT_TRUE(area.contains(window->HScroll->geometry()));

    window->VScroll->setValue(50);
    EXPECT_EQ(window->logic().vValue(), 50);

    window->btnLarge->click();
    EXPECT_EQ(window->StatusPanels[2]->text(), "Zoom :150%");
    window->btnSmall->click();
    EXPECT_EQ(window->StatusPanels[2]->text(), "Zoom :100%");
    window->btnPrev->click();
    window->btnLast->click();
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 2);
}

// The operator zooms in on what the view shows, not on the plan's top-left
// corner.
TEST_F(FrmMainTest, AZoomKeepsTheViewsMiddleOrTheFramedDeviceInPlace)
{
    const auto zone = addZone("Hall", 2000, 1500);
    const auto dev = placeDevice(zone, 900, 700, 16);
    window->logic().SetCurrentZone(1);
    const QSize view = window->logic().scrollLayout().viewport;
    ASSERT_FALSE(view.isEmpty());
    const QPoint scroll(400, 300);

    window->HScroll->setValue(scroll.x());
    window->VScroll->setValue(scroll.y());
    const QPointF middle = QPointF(scroll) + QPointF(view.width() / 2.0, view.height() / 2.0);
    const struct {
        QPushButton* button;
        double zoom;
    } steps[] = { { window->btnLarge, 1.5 }, { window->btnLarge, 2.0 }, { window->btnSmall, 1.5 } };
    for (const auto& step : steps) {
        step.button->click();
        SCOPED_TRACE(step.zoom);
        EXPECT_NEAR(window->HScroll->value(), middle.x() * step.zoom - view.width() / 2.0, 1.0);
        EXPECT_NEAR(window->VScroll->value(), middle.y() * step.zoom - view.height() / 2.0, 1.0);
    }

    // The device clicked stays under the pointer, framed, as the zoom goes
    // back to the plan's own size and in again.
    window->HScroll->setValue(dev->Left - 100);
    window->VScroll->setValue(dev->Top - 80);
    click(window->BGPic, QPoint(105, 85));
    ASSERT_EQ(state().curDevice, dev);
    const QPoint onScreen(dev->Left - window->HScroll->value(), dev->Top - window->VScroll->value());
    for (QPushButton* button : { window->btnSmall, window->btnLarge, window->btnLarge }) {
        button->click();
        EXPECT_TRUE(window->logic().marksVisible());
        // The middle of the icon, which grows with the zoom, stays put.
        const QPoint now(dev->Left - window->HScroll->value(), dev->Top - window->VScroll->value());
        EXPECT_NEAR(now.x() + dev->Width / 2.0, onScreen.x() + 12, 1.0)
            << window->StatusPanels[2]->text().toStdString();
        EXPECT_NEAR(now.y() + dev->Height / 2.0, onScreen.y() + 12, 1.0);
    }
    EXPECT_EQ(window->StatusPanels[2]->text(), "Zoom :200%");
}

// At 1024 pixels the status bar's texts do not all fit: the last alarm's
// stays whole, the others give way.
TEST_F(FrmMainTest, OnANarrowScreenTheStatusBarKeepsTheLastAlarmWhole)
{
    window->resize(1024, 768);
    const QString lastAlarm = QStringLiteral("Last alarm information : 00100201 at 2026-12-15 14:19:04");
    window->logic().SetStatusText(1, QStringLiteral("System message:Connection is ok between client and server"));
    window->logic().SetStatusText(2, QStringLiteral("Zoom :100%"));
    window->logic().SetStatusText(3, QStringLiteral("Current zone: Main building Ground floor, zone 1  "));
    window->logic().SetStatusText(4, lastAlarm);
    client->SetSoundWarning(QStringLiteral("No sound device: the alarm sounds cannot be heard"));
    QApplication::processEvents();
    window->statusBar()->layout()->activate();

    QLabel* last = window->StatusPanels[4];
    EXPECT_GE(last->contentsRect().width(), last->fontMetrics().horizontalAdvance(lastAlarm));
    EXPECT_TRUE(window->statusBar()->rect().contains(last->geometry()));
    QLabel* zoom = window->StatusPanels[2];
    EXPECT_GE(zoom->contentsRect().width(), zoom->fontMetrics().horizontalAdvance(zoom->text()));
    // A text that gave way says so, and shows whole in its tooltip.
    QLabel* system = window->StatusPanels[1];
    ASSERT_LT(system->contentsRect().width(), system->fontMetrics().horizontalAdvance(system->text()));
    system->grab(); // drawn as the screen draws it
    EXPECT_EQ(system->toolTip(), system->text());
}

// A login's stream that has not ended past its patience is told in the
// status bar by the connection watch. At 1024 pixels, beside the last alarm
// that stays whole, the text shows whole or in its short form, never cut to
// "System messa…".
TEST_F(NarrowStatusTest, AnOpenStreamIsToldWholeOrInItsShortForm)
{
    useFakeControl();
    makeClient();
    showWindow();
    window->resize(1024, 768);
    const QString lastAlarm = QStringLiteral("Last alarm information : 00100201 at 2026-12-15 14:19:04");
    window->logic().SetStatusText(2, QStringLiteral("Zoom :100%"));
    window->logic().SetStatusText(3, QStringLiteral("Current zone: Main building Ground floor, zone 1  "));
    window->logic().SetStatusText(4, lastAlarm);
    client->SetSoundWarning(QStringLiteral("No sound device: the alarm sounds cannot be heard"));
    state().bConnected = true;
    state().bPrjReady = true;
    ConnectionWatch::StreamBegins(state());
    fake.connected = 1;
    for (int i = 0; i < ConnectionWatch::StreamPatienceTicks; ++i)
        client->events().watch.TimerConnect_Timer();
    QApplication::processEvents();
    window->statusBar()->layout()->activate();

    const auto* system = dynamic_cast<ShrinkingLabel*>(window->StatusPanels[1]);
    ASSERT_NE(system, nullptr);
    const QString whole = QStringLiteral("System message:") + ConnectionWatch::StreamOpenStatus;
    const QString shown = system->shownText();
    EXPECT_TRUE(shown == whole || shown == ConnectionWatch::StreamOpenShort) << shown.toStdString();
    EXPECT_TRUE(window->statusBar()->rect().contains(system->geometry()));
    QLabel* last = window->StatusPanels[4];
    EXPECT_GE(last->contentsRect().width(), last->fontMetrics().horizontalAdvance(lastAlarm));
    // The short form shown, the whole text is in the tooltip.
    window->StatusPanels[1]->grab();
    EXPECT_EQ(system->toolTip(), shown == whole ? QString() : whole);
}

TEST_F(FrmMainTest, CheckBoxMenusAndLabelsWireToTheController)
{
    EXPECT_EQ(window->windowTitle(), "QorKyn2.0 Client");
    EXPECT_EQ(window->menupageopt[1]->text(), "Lock zone");
    EXPECT_EQ(window->menuOperation[6]->text(), "RELEASE");
    EXPECT_TRUE(window->menupageopt[7]->isSeparator());

    window->CheckAuto->click();
    EXPECT_TRUE(window->logic().m_bLockZone);
    EXPECT_EQ(window->menupageopt[1]->text(), "Unlock zone");
    window->menupageopt[1]->trigger();
    EXPECT_FALSE(window->logic().m_bLockZone);
    EXPECT_TRUE(window->CheckAuto->isChecked());

    // Each category label opens the abnormal-state lists on its tab.
    FrmExceptionInfo* lists = client->listWindow();
    ASSERT_NE(lists, nullptr);
    struct {
        DoubleClickLabel* label;
        int tab;
    } labels[] = { { window->LabAlarm, 1 }, { window->LabFault, 2 }, { window->LabDisable, 3 },
        { window->LabAction, 4 }, { window->LabPlant, 4 }, { window->LabSupervise, 5 } };
    for (const auto& l : labels) {
        lists->hide();
        doubleClick(l.label);
        EXPECT_TRUE(lists->isVisible()) << l.label->objectName().toStdString();
        EXPECT_EQ(lists->tabStrip()->currentIndex(), l.tab - 1) << l.label->objectName().toStdString();
    }
    // The menu's item shows them as they were.
    lists->hide();
    window->menupageopt[8]->trigger();
    EXPECT_TRUE(lists->isVisible());
    EXPECT_EQ(lists->tabStrip()->currentIndex(), 4);
}

TEST_F(FrmMainTest, APressOnTheCanvasSelectsAndMarksTheDevice)
{
    const auto zone = addZone("A", 400, 300);
    const auto dev = placeDevice(zone, 100, 50, 32);
    window->logic().SetCurrentZone(1);
    click(window->BGPic, QPoint(110, 60));
    EXPECT_EQ(state().curDevice, dev);
    EXPECT_TRUE(window->logic().marksVisible());
    // Off the plan: nothing reaches the controller.
    click(window->BGPic, QPoint(500, 400));
    EXPECT_TRUE(window->logic().marksVisible());
}

TEST_F(FrmMainTest, FoldButtonHidesTheTreeAndBringsItBack)
{
    const int width = window->TreeView->width();
    ASSERT_GT(width, 0);
    QLabel* fold = window->PicTree->foldButton();
    click(window->PicTree, fold->geometry().center());
    EXPECT_TRUE(window->logic().m_bTreeHidden);
    EXPECT_FALSE(window->TreeView->isVisible());
    EXPECT_EQ(window->PicContainerRight->x(), window->PicTree->width());
    click(window->PicTree, fold->geometry().center());
    EXPECT_EQ(window->TreeView->width(), width);
    EXPECT_EQ(window->PicContainerRight->geometry().right(), window->centralWidget()->width() - 1);
}

TEST_F(FrmMainTest, WithoutADisplayTheLoginCountsAsCancelledAndTheProgramEnds)
{
    // The client with the program's dialogs.
    client.reset();
    makeClient(screen);
    window->Start();
    EXPECT_TRUE(window->logic().m_bCancle);
    // The cancel ends the program first; the status that no login was
    // given comes after (a refused login has a status of its own).
    EXPECT_EQ(exits, (std::vector<int> { 0, MonitorClient::ExitLoginCancelled }));
    EXPECT_FALSE(client->link().HasFireApi());
}

TEST_F(FrmMainTest, TheExitButtonClosesTheWindowAndEndsTheProgram)
{
    answer = IDNO;
    window->CmdExit->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(exits.empty());
    answer = IDYES;
    window->CmdExit->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(messages.count("Are you sure to exit this application?"), 2);
}
