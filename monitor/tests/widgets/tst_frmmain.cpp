/*
 * Widget tests of the main window that ClientFixture builds. They cover the zone paging and zoom
 * buttons with their scroll bars, zooming about the view's middle or a selected device, and the
 * status bar of a 1024-pixel-wide window, where panes fall back to a short form with the whole
 * text in the tooltip. They also cover the check-box menus and labels, clicks on the canvas, the
 * tree's fold button, a start with no display, and the exit button. FrmMainTest shows a window
 * whose commands pass unasked and whose message boxes answer yes. NarrowStatusTest is the bare
 * fixture, so each of its tests sets up the project, control and client before showing the window.
 */
#include "AlarmDisplay.h"
#include "ClientFixture.h"
#include "ClsZone.h"
#include "ConnectionWatch.h"
#include "DoubleClickLabel.h"
#include "EventPath.h"
#include "FrmExceptionInfo.h"
#include "FrmMain.h"
#include "MessageBox.h"
#include "MonitorClient.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PlanCanvas.h"
#include "ShrinkingLabel.h"
#include "SplitterBand.h"
#include "StatusText.h"
#include "SystemEventProcessor.h"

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

#include <functional>
#include <memory>

using namespace qor;
using namespace qor::monitor;

namespace {

// A release holds no buttons; a press or double-click holds the given button. The global position
// comes from mapToGlobal, as a real event would carry it.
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

// Only the double-click event is sent, at the widget's centre, with no press and release before
// it.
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
        // Message boxes answer yes unless a test changes `answer`, as the exit test does.
        answer = IDYES;
        makeClient();
        confirmed(); // commands pass unasked unless a test says
        showWindow();
    }
    // The zone goes into colShowZones with a white background. Its zone index follows the order of
    // adding, starting at 1, so the first zone added is index 1.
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
    // The 400×300 zone fits the plan area without bars; the 2000×1500 zone needs both bars and the
    // CmdSpace corner.
    addZone("Ground floor", 400, 300);
    addZone("First floor", 2000, 1500);
    window->btnFirst->click();
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 1);
    EXPECT_FALSE(window->HScroll->isVisible());
    EXPECT_FALSE(window->VScroll->isVisible());
    // WholeForm gives the pane's full text whatever form the pane shows.
    EXPECT_EQ(WholeForm(window->StatusPanels[3]->text()), "Current zone: Ground floor  ");

    window->btnNext->click();
    EXPECT_EQ(window->logic().state().m_nZoneIndex, 2);
    EXPECT_TRUE(window->HScroll->isVisible());
    EXPECT_TRUE(window->VScroll->isVisible());
    EXPECT_TRUE(window->CmdSpace->isVisible());
    // The bar's range follows the controller's scroll layout.
    EXPECT_EQ(window->VScroll->maximum(), window->logic().scrollLayout().vMax);
    // The bars lie inside the plan area.
    const QRect area = window->PicContainerRight->rect();
    EXPECT_TRUE(area.contains(window->VScroll->geometry()));
    EXPECT_TRUE(area.contains(window->HScroll->geometry()));

    window->VScroll->setValue(50);
    EXPECT_EQ(window->logic().vValue(), 50);

    // Each zoom step is 50 points: 100% goes to 150% and back to 100%.
    window->btnLarge->click();
    EXPECT_EQ(window->StatusPanels[2]->text(), "Zoom :150%");
    window->btnSmall->click();
    EXPECT_EQ(window->StatusPanels[2]->text(), "Zoom :100%");
    // Paging back and then to the last zone ends on zone 2 again.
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
    // The view is scrolled to (400, 300), and `middle` is that offset plus half the viewport, in
    // plan pixels at 100%.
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
        // After each step the scroll offset is middle × zoom minus half the viewport. For example,
        // an 800×600 viewport puts the middle at (800, 600); at 1.5 the horizontal value is 800 ×
        // 1.5 − 400 = 800.
        EXPECT_NEAR(window->HScroll->value(), middle.x() * step.zoom - view.width() / 2.0, 1.0);
        EXPECT_NEAR(window->VScroll->value(), middle.y() * step.zoom - view.height() / 2.0, 1.0);
    }

    // The device clicked stays under the pointer, framed, as the zoom goes
    // back to the plan's own size and in again.
    window->HScroll->setValue(dev->Left - 100);
    window->VScroll->setValue(dev->Top - 80);
    click(window->BGPic, QPoint(105, 85));
    ASSERT_EQ(state().curDevice, dev);
    // onScreen is taken at 150%, where the 16-pixel icon is 24 pixels wide, so its middle is
    // onScreen + 12. The loop then goes to 100%, 150% and 200%, and each time the icon's middle
    // must stay at that point.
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
    // At 1024 pixels wide the panes together need more room than the bar has.
    window->resize(1024, 768);
    const QString lastAlarm = QStringLiteral("Last alarm information : 00100201 at 2026-12-15 14:19:04");
    window->logic().SetStatusText(1, QStringLiteral("System message:Connection is ok between client and server"));
    window->logic().SetStatusText(2, QStringLiteral("Zoom :100%"));
    window->logic().SetStatusText(3, QStringLiteral("Current zone: Main building Ground floor, zone 1  "));
    window->logic().SetStatusText(4, lastAlarm);
    client->SetSoundWarning(QStringLiteral("No sound device: the alarm sounds cannot be heard"));
    QApplication::processEvents();
    // The layout is activated so the pane geometries are settled before they are measured.
    window->statusBar()->layout()->activate();

    QLabel* last = window->StatusPanels[4];
    EXPECT_GE(last->contentsRect().width(), last->fontMetrics().horizontalAdvance(lastAlarm));
    EXPECT_TRUE(window->statusBar()->rect().contains(last->geometry()));
    QLabel* zoom = window->StatusPanels[2];
    EXPECT_GE(zoom->contentsRect().width(), zoom->fontMetrics().horizontalAdvance(zoom->text()));
    // A text that gave way says so, and shows whole in its tooltip.
    QLabel* system = window->StatusPanels[1];
    // This precondition makes the tooltip check meaningful: the system pane must really be too
    // narrow for its whole text.
    ASSERT_LT(system->contentsRect().width(), system->fontMetrics().horizontalAdvance(system->text()));
    // Grabbing paints the label, which sets its tooltip the way an on-screen paint would.
    system->grab(); // drawn as the screen draws it
    EXPECT_EQ(system->toolTip(), system->text());
}

// Every text the status bar's system-message pane is given, as the client
// gives it: at 1024 pixels, beside the last alarm that stays whole, it shows
// whole or in its short form, never cut to "System message:Connection i…",
// and the whole text is in the tooltip whenever the short form is shown.
TEST_F(NarrowStatusTest, EveryStatusTextShowsWholeOrInItsShortForm)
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

    const QString said = QStringLiteral("System message:");
    // Each system event is queued and then handed to the status timer once, which turns it into
    // the pane's text.
    const auto systemEvent = [&](std::int32_t type, std::int32_t value, const QString& text = QString()) {
        auto ev = std::make_shared<ClsSysEvent>();
        ev->mEventType = type;
        ev->mValue = value;
        ev->mText = text;
        state().colSysEvents.Add(ev);
        client->events().dispatch.TimerStatus_Timer();
    };
    // The returned lambda delays the event, so the case table can be built before any case runs.
    const auto connection = [&](std::int32_t value, const QString& reason = QString()) {
        return [=] { systemEvent(SystemEventProcessor::Connection, value, reason); };
    };
    // Sets the connected flags and the fake's connection state, then runs the connect watch's
    // timer `ticks` times.
    const auto watchTicks = [&](int connected, int ticks) {
        return [=, this] {
            state().bConnected = true;
            state().bPrjReady = true;
            fake.connected = connected;
            for (int i = 0; i < ticks; ++i)
                client->events().watch.TimerConnect_Timer();
        };
    };
    const QString busy = QStringLiteral("The server is busy with failed logins from your network; try again later");
    struct Case {
        const char* what;
        std::function<void()> tell;
        QString whole;
        QString shortForm;
    };
    const Case cases[] = {
        { "connection ok", watchTicks(1, 1), said + "Connection is ok between client and server", "Connection ok" },
        { "connection broken", watchTicks(0, 1), said + "Connection is broken between client and server",
            "Connection broken" },
        { "stream open",
            [&] {
                // A stream that has begun and then stayed open for StreamPatienceTicks watch ticks
                // gives the stream-open status.
                ConnectionWatch::StreamBegins(state());
                watchTicks(1, ConnectionWatch::StreamPatienceTicks)();
            },
            said + ConnectionWatch::StreamOpenStatus, ConnectionWatch::StreamOpenShort },
        { "download", [&] { systemEvent(SystemEventProcessor::Download, 2048); }, "Now download file, left 2048K",
            "Download: 2048K left" },
        { "connected", connection(SystemEventProcessor::Connected), said + "Connected", "Connected" },
        { "normal disconnection", connection(1), said + "Normal disconnected", "Disconnected" },
        { "dropped by the server", connection(2), said + "Disconnect by server side", "Dropped by server" },
        { "server stopped", connection(3), said + "Server stopped", "Server stopped" },
        { "send failed", connection(4), said + "Failed to send message", "Send failed" },
        { "receive failed", connection(5), said + "Failed to recieve message", "Receive failed" },
        { "cannot connect", connection(SystemEventProcessor::ConnectFailed), said + "Can't connect to the server",
            "Cannot reach server" },
        { "refused for now", connection(SystemEventProcessor::LoginRefusedForNow, busy),
            said + "The server turns the login away for now; trying again: " + busy,
            "Login refused for now; retrying" },
        { "panel link broken", connection(10), said + "Communication disconnected between server and FACP",
            "Panel link broken" },
        { "panel silent", connection(11), said + "FACP no reply", "FACP no reply" },
        { "panel link ok", connection(12), said + "Communication is ok between server and FACP", "Panel link ok" },
        { "unknown", connection(-1), said + "Unknown", "Unknown" },
    };
    QLabel* system = window->StatusPanels[1];
    // The cast gives access to shownText, the form the pane actually draws.
    const auto* label = dynamic_cast<ShrinkingLabel*>(system);
    ASSERT_NE(label, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.tell();
        QApplication::processEvents();
        window->statusBar()->layout()->activate();

        // An ASSERT here stops the loop, so a wrong whole text is not followed by misleading width
        // checks.
        ASSERT_EQ(WholeForm(system->text()), c.whole);
        const QString shown = label->shownText();
        EXPECT_TRUE(shown == c.whole || shown == c.shortForm) << shown.toStdString();
        EXPECT_LE(system->fontMetrics().horizontalAdvance(shown), system->contentsRect().width());
        EXPECT_TRUE(window->statusBar()->rect().contains(system->geometry()));
        QLabel* last = window->StatusPanels[4];
        EXPECT_GE(last->contentsRect().width(), last->fontMetrics().horizontalAdvance(lastAlarm));
        system->grab(); // drawn as the screen draws it
        // The tooltip stays empty when the whole text is shown, and carries the whole text
        // otherwise.
        EXPECT_EQ(system->toolTip(), shown == c.whole ? QString() : c.whole);
    }
}

// The zone pane, squeezed, shows the zone's name alone; a name too long
// even for that shows its first words whole and an ellipsis, never a word
// cut off. The whole text is in the tooltip.
TEST_F(NarrowStatusTest, TheZonePaneShowsTheZonesNameOrItsFirstWords)
{
    const QString shortName = QStringLiteral("Panel 1, zone 1");
    const QString longName
        = QStringLiteral("Main building Ground floor east wing, stairwell and lift lobby by the loading bay");
    // Two zones are added to the project; the long name is too wide for the pane even on its own.
    for (const QString& name : { shortName, longName })
        project.addZone(name)->Width = 400;
    useFakeControl();
    makeClient();
    showWindow();
    window->resize(1024, 768);
    window->logic().SetStatusText(4, QStringLiteral("Last alarm information : 00100201 at 2026-12-15 14:19:04"));
    window->logic().SetStatusText(1, QStringLiteral("System message:Connected"));
    auto* zone = dynamic_cast<ShrinkingLabel*>(window->StatusPanels[3]);
    ASSERT_NE(zone, nullptr);
    for (int index : { 1, 2 }) {
        const QString name = index == 1 ? shortName : longName;
        SCOPED_TRACE(name.toStdString());
        window->logic().SetCurrentZone(index);
        QApplication::processEvents();
        window->statusBar()->layout()->activate();

        const QString whole = QStringLiteral("Current zone: ") + name + QStringLiteral("  ");
        ASSERT_EQ(WholeForm(zone->text()), whole);
        const QString shown = zone->shownText();
        EXPECT_LE(zone->fontMetrics().horizontalAdvance(shown), zone->contentsRect().width());
        if (index == 1) {
            EXPECT_TRUE(shown == whole || shown == name) << shown.toStdString();
        } else {
            // The shortened form ends with a U+2026 ellipsis. The text before it must be a prefix
            // of the name, followed in the name by a space or ending with a comma, so no word is
            // cut in two.
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            const QString kept = shown.chopped(1);
            ASSERT_FALSE(kept.isEmpty());
            ASSERT_TRUE(name.startsWith(kept)) << shown.toStdString();
            EXPECT_TRUE(name.at(kept.size()).isSpace() || kept.endsWith(QLatin1Char(','))) << shown.toStdString();
        }
        zone->grab();
        EXPECT_EQ(zone->toolTip(), shown == whole ? QString() : whole);
    }
}

TEST_F(FrmMainTest, CheckBoxMenusAndLabelsWireToTheController)
{
    EXPECT_EQ(window->windowTitle(), "QorKyn2.0 Client");
    EXPECT_EQ(window->menupageopt[1]->text(), "Lock zone");
    EXPECT_EQ(window->menuOperation[6]->text(), "RELEASE");
    EXPECT_TRUE(window->menupageopt[7]->isSeparator());

    // Ticking CheckAuto locks the zone and renames the menu item. Unlocking through the menu then
    // leaves the box ticked.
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
    // The menu item reopens the lists on the tab last shown, index 4, which the LabSupervise label
    // left selected.
    window->menupageopt[8]->trigger();
    EXPECT_TRUE(lists->isVisible());
    EXPECT_EQ(lists->tabStrip()->currentIndex(), 4);
}

TEST_F(FrmMainTest, APressOnTheCanvasSelectsAndMarksTheDevice)
{
    const auto zone = addZone("A", 400, 300);
    const auto dev = placeDevice(zone, 100, 50, 32);
    window->logic().SetCurrentZone(1);
    // (110, 60) lies inside the device's 32-pixel square at (100, 50). (500, 400) lies outside the
    // 400×300 plan, so the marks stay as they were.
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
    // The fold button's geometry is in PicTree's coordinates, so its centre can be clicked on
    // PicTree directly.
    click(window->PicTree, fold->geometry().center());
    EXPECT_TRUE(window->logic().m_bTreeHidden);
    EXPECT_FALSE(window->TreeView->isVisible());
    // While the tree is folded the plan area starts right after PicTree. Unfolding restores the
    // tree's width and the plan's right edge at the central widget's edge.
    EXPECT_EQ(window->PicContainerRight->x(), window->PicTree->width());
    click(window->PicTree, fold->geometry().center());
    EXPECT_EQ(window->TreeView->width(), width);
    EXPECT_EQ(window->PicContainerRight->geometry().right(), window->centralWidget()->width() - 1);
}

TEST_F(FrmMainTest, WithoutADisplayTheLoginCountsAsCancelledAndTheProgramEnds)
{
    // The client with the program's dialogs.
    client.reset();
    // The client is rebuilt with the fixture's `screen`. Start then runs the login with no display
    // and gets a cancel.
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
    // With "no" the window stays and nothing exits. With "yes" it closes and exits with 0, and the
    // question has been shown twice.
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
