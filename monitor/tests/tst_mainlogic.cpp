/*
 * Exercises FrmMainLogic through the MainLogicTest fixture. The fixture provides shared
 * MonitorState, a fake view that records calls, status texts and tip contents, a fake FireApi
 * control that records each sent method with its arguments and answers with result or
 * createResult, a ConfirmGate with its confirmation flag and activity counter, and the list of
 * message boxes with a preset answer. addZone and addDevice build the zones shown, numbered from
 * 1, and the devices placed on their plans. The tests cover paging, zoom, mouse handling, hover
 * tips, device commands, clock synchronisation, exit, start-up with its program folder, and the
 * tree splitter.
 */
#include "MainLogicFixture.h"

#include "FireApiError.h"
#include "MessageIds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace qor;
using namespace qor::monitor;

// ---- Paging and zoom ------------------------------------------------------------

TEST_F(MainLogicTest, PagingMovesThroughTheShownZonesAndWrapsAround)
{
    // The three zones are shown as indices 1, 2 and 3.
    const auto a = addZone("A");
    const auto b = addZone("B");
    const auto c = addZone("C");
    struct Step {
        const char* name;
        void (FrmMainLogic::*press)();
        int expectedIndex;
        std::shared_ptr<ClsZone> expectedZone;
    };
    // The steps run in order, and each starts from where the previous one left off. Previous on
    // index 1 goes to 3, and next on 3 goes to 1.
    const Step steps[] = {
        { "top", &FrmMainLogic::btnFirst_Click, 1, a },
        { "previous on the first shows the last", &FrmMainLogic::btnPrev_Click, 3, c },
        { "next on the last shows the first", &FrmMainLogic::btnNext_Click, 1, a },
        { "next", &FrmMainLogic::btnNext_Click, 2, b },
        { "previous from 2", &FrmMainLogic::btnPrev_Click, 1, a },
        { "previous again wraps", &FrmMainLogic::btnPrev_Click, 3, c },
        { "last with three zones", &FrmMainLogic::btnLast_Click, 3, c },
    };
    for (const Step& s : steps) {
        // The draw tick is set to a non-zero value so the test can show that every page change
        // resets it to 0.
        state.m_nDrawTick = 4;
        (logic.get()->*s.press)();
        EXPECT_EQ(state.m_nZoneIndex, s.expectedIndex) << s.name;
        EXPECT_EQ(state.curZone, s.expectedZone) << s.name;
        EXPECT_EQ(state.m_nDrawTick, 0) << s.name << ": cycling starts afresh";
        EXPECT_EQ(view.status[3], "Current zone: " + s.expectedZone->name + "  ") << s.name;
    }
}

// With no zones, page menu items 3 to 6 leave index 0 and no current zone.
TEST_F(MainLogicTest, PagingBeforeAnyProjectChangesNothing)
{
    for (int item : { 3, 4, 5, 6 }) {
        logic->menupageopt_Click(item);
        EXPECT_EQ(state.m_nZoneIndex, 0) << item;
        EXPECT_EQ(state.curZone, nullptr) << item;
    }
}

TEST_F(MainLogicTest, ZoomStaysWithinItsLimitsAndEveryChangeRedraws)
{
    // The zone is 400 by 300. Each zoom level gives a canvas 4 pixels narrower than the scaled
    // plan: 400 × 1.5 = 600 becomes 596, 400 × 2 = 800 becomes 796. The heights scale exactly.
    const auto zone = addZone("A", 400, 300);
    logic->SetCurrentZone(1);
    struct {
        int item;
        int zoom;
        QSize canvas;
        const char* status;
    } steps[] = {
        { 10, 1, QSize(596, 450), "Zoom :150%" }, { 10, 2, QSize(796, 600), "Zoom :200%" },
        { 10, 2, QSize(796, 600), "Zoom :200%" }, // at the maximum
        { 12, 0, QSize(396, 300), "Zoom :100%" }, { 11, 0, QSize(396, 300), "Zoom :100%" }, // at the minimum
    };
    for (const auto& s : steps) {
        // The scroll is moved before each step, and planChanges is read before the press. This
        // shows that a press at a zoom limit still redraws the plan.
        logic->SetScrollValues(5, 5);
        const int before = view.planChanges;
        logic->menupageopt_Click(s.item);
        EXPECT_EQ(logic->m_nZoom, s.zoom) << s.item;
        EXPECT_EQ(logic->canvas(), s.canvas) << s.item;
        EXPECT_EQ(view.status[2], s.status) << s.item;
        EXPECT_GT(view.planChanges, before) << s.item << ": the plan is drawn again";
    }
}

TEST_F(MainLogicTest, LockAndDeviceMessageItemsToggleWithTheirCaptions)
{
    // Checking the auto box and locking the zone are kept as opposites, and menu item 1's caption
    // follows the lock.
    EXPECT_TRUE(logic->checkAuto);
    EXPECT_EQ(logic->menupageoptCaption[1], "Lock zone");
    logic->SetCheckAuto(false);
    EXPECT_TRUE(logic->m_bLockZone);
    EXPECT_EQ(logic->menupageoptCaption[1], "Unlock zone");
    logic->SetCheckAuto(true);
    EXPECT_FALSE(logic->m_bLockZone);
    EXPECT_EQ(logic->menupageoptCaption[1], "Lock zone");
    // The lock item goes through the box.
    logic->menupageopt_Click(1);
    EXPECT_TRUE(logic->m_bLockZone);
    EXPECT_FALSE(logic->checkAuto);
    logic->menupageopt_Click(1);
    EXPECT_FALSE(logic->m_bLockZone);
    EXPECT_TRUE(logic->checkAuto);

    EXPECT_FALSE(state.bShowDevMsg);
    // Item 14 flips bShowDevMsg, and its caption names the action the next press will take.
    logic->menupageopt_Click(14);
    EXPECT_TRUE(state.bShowDevMsg);
    EXPECT_EQ(logic->menupageoptCaption[14], "Hide device message");
    logic->menupageopt_Click(14);
    EXPECT_FALSE(state.bShowDevMsg);
    EXPECT_EQ(logic->menupageoptCaption[14], "Show device message");
}

TEST_F(MainLogicTest, ZoneJumpsFindTheZoneAmongTheShownOnesOnly)
{
    const auto a = addZone("A");
    const auto b = addZone("B");
    // SetCurrentZone by number accepts only 1 to the count of shown zones. The numbers 3, 0 and -1
    // are ignored and leave zone B current.
    logic->SetCurrentZone(2);
    EXPECT_EQ(state.curZone, b);
    logic->SetCurrentZone(3); // not there: nothing happens
    logic->SetCurrentZone(0);
    EXPECT_EQ(state.curZone, b);
    EXPECT_EQ(state.m_nZoneIndex, 2);
    EXPECT_TRUE(logic->SetCurrentZone(a));
    EXPECT_EQ(state.m_nZoneIndex, 1);
    auto hidden = std::make_shared<ClsZone>();
    hidden->index = 1;
    // A zone object that is not in the shown list is refused even though its index is 1, so
    // matching is by the object itself, not by its index.
    EXPECT_FALSE(logic->SetCurrentZone(hidden));
    EXPECT_FALSE(logic->SetCurrentZone(nullptr));
    logic->SetCurrentZone(-1);
    EXPECT_EQ(state.curZone, a);
    EXPECT_EQ(state.m_nZoneIndex, 1);
}

TEST_F(MainLogicTest, FireLabelJumpsToTheFirstFireAndLocksTheZone)
{
    const auto a = addZone("A");
    const auto b = addZone("B");
    // The device sits at 100, 50 on zone B and is 32 pixels square unless given another size.
    const auto fire = addDevice(b, 1, "001002", 4, 100, 50);
    logic->SetCurrentZone(1);
    logic->SetStatusText(4, "Last alarm information: FIRE");

    // No fire: only the label's caption.
    logic->LabFire_DblClick();
    EXPECT_EQ(logic->fireLabel, "Last alarm information: FIRE");
    EXPECT_FALSE(logic->m_bLockZone);
    EXPECT_EQ(state.curZone, a);

    state.m_firstalarmdev = fire;
    state.m_firstalarmzone = b;
    logic->LabFire_DblClick();
    EXPECT_TRUE(logic->m_bLockZone);
    EXPECT_FALSE(logic->checkAuto);
    EXPECT_EQ(state.curZone, b);
    EXPECT_TRUE(logic->marksVisible());
    // The marks frame the device 5 pixels outside its corner: 100 − 5 = 95 and 50 − 5 = 45.
    EXPECT_EQ(logic->marks()[0], QPointF(95, 45));
    // Again: nothing more changes.
    logic->LabFire_DblClick();
    EXPECT_TRUE(logic->m_bLockZone);
    EXPECT_EQ(state.curZone, b);
}

// The newest fire framed on a plan larger than the view is scrolled into the
// view's middle, at any zoom; one already in view leaves the view alone.
TEST_F(MainLogicTest, ADeviceFramedOutsideTheViewIsScrolledIntoIt)
{
    // A 4004 by 3000 plan in a 700 by 500 frame scrolls both ways. One device is near the origin
    // and one near the far corner, both 16 pixels square.
    const auto zone = addZone("Large", 4004, 3000);
    const auto far = addDevice(zone, 1, "001002", 4, 3800, 2800, 16);
    const auto near = addDevice(zone, 1, "001003", 4, 100, 100, 16);
    logic->SetFrameSize(QSize(700, 500));
    logic->SetCurrentZone(1);
    // Item 0 stands for no press, so the loop checks zoom levels 0, 1 and 2 in turn.
    for (const int zoomItem : { 0, 10, 10 }) {
        if (zoomItem)
            logic->menupageopt_Click(zoomItem);
        logic->SetScrollValues(0, 0);
        logic->ShowBorder(near, true);
        // The near device already lies in the view at 0, 0, so framing it leaves the scroll values
        // alone.
        EXPECT_EQ(QPoint(logic->hValue(), logic->vValue()), QPoint(0, 0)) << logic->zoom();
        logic->ShowBorder(far, true);
        const QRect view(QPoint(logic->hValue(), logic->vValue()), logic->scrollLayout().viewport);
        EXPECT_TRUE(view.contains(QRect(far->Left, far->Top, far->Width, far->Height))) << logic->zoom();
        for (const QPointF& mark : logic->marks())
            EXPECT_TRUE(view.contains(mark.toPoint())) << logic->zoom();
        // The painter's view is the visible rectangle clipped to the canvas.
        EXPECT_EQ(logic->painter().view(), view.intersected(QRect(QPoint(0, 0), logic->canvas())))
            << "the part in view is drawn";
    }
}

// ---- Mouse on the plan ----------------------------------------------------------

TEST(FrmMainLogicMenu, DeviceMenuItemsFollowTheDevicesKindAndState)
{
    // DeviceMenuItems returns seven flags, and index 0 is never checked. Items 1 and 2 are on in
    // every case. The others depend together on panel type, device type, stat and the started
    // flag: for example, type 13 on panels 22 and 160 keeps items 3 and 4 even with stat 0x200,
    // while type 15 with that stat loses them.
    struct {
        const char* name;
        int panelType, deviceType, stat;
        bool started;
        std::array<bool, 7> shown; // index 1 to 6
    } cases[] = {
        { "type 13 on a panel of type 22", 22, 13, 0, false, { false, true, true, true, true, false, false } },
        { "type 13 on a panel of type 160", 160, 13, 0x200, true, { false, true, true, true, true, false, false } },
        { "disabled, not started, type 15", 1, 15, 0x200, false, { false, true, true, false, false, false, true } },
        { "type 5, neither", 1, 5, 0, false, { false, true, true, false, false, true, false } },
        { "started and disabled, type 20", 1, 20, 0x200, true, { false, true, true, false, false, false, false } },
        { "started, type 20", 1, 20, 0x10, true, { false, true, true, true, true, true, false } },
        { "type 12, normal", 1, 12, 0, false, { false, true, true, true, true, true, false } },
        { "disabled type 11 on a panel of type 22", 22, 11, 0x200, false,
            { false, true, true, false, false, false, true } },
    };
    for (const auto& c : cases) {
        ClsDevice dev;
        dev.ControllerType = std::int16_t(c.panelType);
        dev.DeviceTypeID = std::int16_t(c.deviceType);
        dev.stat = c.stat;
        dev.bIsStar = c.started;
        const auto shown = FrmMainLogic::DeviceMenuItems(dev);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(shown[std::size_t(i)], c.shown[std::size_t(i)]) << c.name << ", item " << i;
    }
}

TEST_F(MainLogicTest, PressesSelectDevicesAndOpenTheRightMenu)
{
    const auto a = addZone("A");
    const auto b = addZone("B");
    const auto first = addDevice(a, 1, "001002", 20, 100, 50);
    // Both devices share the id "001002", which sets up the check that a press on the copy picks
    // the first record.
    const auto copy = addDevice(b, 1, "001002", 20, 300, 200); // the same device on a second plan
    first->stat = 0x200;

    // No zone shown: nothing.
    logic->BGPic_MouseDown(FrmMainLogic::RightButton, 110, 60);
    EXPECT_TRUE(view.calls.isEmpty());

    logic->SetCurrentZone(1);
    logic->BGPic_MouseDown(FrmMainLogic::RightButton, 110, 60);
    EXPECT_EQ(state.curDevice, first);
    EXPECT_TRUE(view.calls.contains("PopupDeviceMenu"));
    // The popup's items are the same flags DeviceMenuItems gives for the selected device.
    EXPECT_EQ(logic->menuOperationVisible, FrmMainLogic::DeviceMenuItems(*first));
    EXPECT_TRUE(logic->marksVisible());

    // An empty spot: the marks go, the device stays chosen, the zone menu opens.
    view.calls.clear();
    // 10, 10 misses the device at 100, 50. A right press there hides the marks, keeps the chosen
    // device and opens the zone menu instead.
    logic->BGPic_MouseDown(FrmMainLogic::RightButton, 10, 10);
    EXPECT_FALSE(logic->marksVisible());
    EXPECT_EQ(state.curDevice, first);
    EXPECT_EQ(view.calls, QStringList { "PopupZoneMenu" });

    // The copy on the second plan selects the record the events update.
    logic->SetCurrentZone(2);
    // 310, 210 lies inside the copy's 32-pixel square at 300, 200, yet the selected record is the
    // first one with the same id.
    logic->BGPic_MouseDown(FrmMainLogic::LeftButton, 310, 210);
    EXPECT_EQ(state.curDevice, first);
    EXPECT_NE(state.curDevice, copy);

    // A left press refreshes the property window only when it is open.
    view.calls.clear();
    logic->BGPic_MouseDown(FrmMainLogic::LeftButton, 310, 210);
    EXPECT_FALSE(view.calls.contains("SetPropertyDevice"));
    view.propertyVisible = true;
    // Once the property window is visible, any button's press on a device updates it, including
    // the middle one.
    logic->BGPic_MouseDown(FrmMainLogic::MiddleButton, 310, 210);
    EXPECT_TRUE(view.calls.contains("SetPropertyDevice"));
    EXPECT_EQ(view.propertyDevice, first);
}

TEST_F(MainLogicTest, NoZoneMenuWithoutShownZones)
{
    // The current zone is set directly with no zones shown, so the zone menu has nothing to list
    // and does not open.
    auto zone = std::make_shared<ClsZone>();
    zone->Width = 400;
    zone->Height = 300;
    state.curZone = zone;
    logic->BGPic_MouseDown(FrmMainLogic::RightButton, 10, 10);
    EXPECT_FALSE(view.calls.contains("PopupZoneMenu"));
}

TEST_F(MainLogicTest, DraggingScrollsWithinTheBarsAndEndsOnAnyRelease)
{
    // A 1600 by 1200 plan in a 700 by 500 frame needs both scroll bars, which the drag checks
    // depend on.
    addZone("A", 1600, 1200);
    logic->SetFrameSize(QSize(700, 500));
    logic->SetCurrentZone(1);
    ASSERT_TRUE(logic->scrollLayout().hVisible && logic->scrollLayout().vVisible);

    logic->BGPic_MouseDown(FrmMainLogic::LeftButton, 300, 300);
    // Moving the pointer 100 left and up from the press scrolls the plan the opposite way, so both
    // scroll values rise.
    logic->BGPic_MouseMove(200, 200); // drags the plan towards the left and up
    EXPECT_GT(logic->hValue(), 0);
    EXPECT_GT(logic->vValue(), 0);
    EXPECT_TRUE(view.calls.contains("MovePointer"));
    // Fifty ever-larger moves overshoot, and both values stop at the bars' maxima.
    for (int i = 0; i < 50; ++i)
        logic->BGPic_MouseMove(200 - 100 * (i + 1), 200 - 100 * (i + 1));
    EXPECT_EQ(logic->hValue(), logic->scrollLayout().hMax);
    EXPECT_EQ(logic->vValue(), logic->scrollLayout().vMax);
    // Moves far past the press point clamp at 0 instead of going negative.
    logic->BGPic_MouseMove(5000, 5000);
    logic->BGPic_MouseMove(60000, 60000);
    EXPECT_EQ(logic->hValue(), 0);
    EXPECT_EQ(logic->vValue(), 0);

    // Releasing any button ends the drag and restores the arrow pointer.
    logic->BGPic_MouseUp();
    const int h = logic->hValue();
    logic->BGPic_MouseMove(0, 0);
    EXPECT_EQ(logic->hValue(), h) << "no drag after the release";
    EXPECT_EQ(view.calls.last(), "ArrowPointer");

    // A right press never drags.
    logic->BGPic_MouseDown(FrmMainLogic::RightButton, 300, 300);
    logic->BGPic_MouseMove(100, 100);
    EXPECT_EQ(logic->hValue(), h);
}

// ---- Hover tip ----------------------------------------------------------------------

TEST_F(MainLogicTest, HoverTipShowsTheDeviceUnderThePointerOnlyWhileSwitchedOn)
{
    const auto a = addZone("A");
    const auto one = addDevice(a, 3, "001002", 13, 100, 50);
    // Both devices are 32 pixels wide, so the second starts where the first ends, at 132.
    const auto two = addDevice(a, 3, "001003", 45, 132, 50); // adjacent
    one->LoopNumber = 2;
    one->ZoneNumber = 1;
    one->Mark = "Hall";
    one->stat = 0x10;
    logic->SetCurrentZone(1);

    // Tips are off until item 14 switches bShowDevMsg on.
    logic->BGPic_MouseMove(110, 60);
    EXPECT_FALSE(view.calls.contains("ShowDeviceTip")) << "switched off";

    logic->menupageopt_Click(14);
    logic->BGPic_MouseMove(110, 60);
    ASSERT_EQ(view.calls.count("ShowDeviceTip"), 1);
    EXPECT_EQ(view.tip.deviceNumber, "001002");
    EXPECT_EQ(view.tip.controllerId, "3");
    EXPECT_EQ(view.tip.loopNumber, "2");
    EXPECT_EQ(view.tip.zoneNumber, "1");
    EXPECT_EQ(view.tip.location, "Hall");
    // With no type name, the tip shows the bare type number. With a name it shows number and name
    // joined by a dash.
    EXPECT_EQ(view.tip.deviceType, "13") << "no type name: the number alone";
    // The status shown for this stat is the language's fire text.
    EXPECT_EQ(view.tip.status, "FIRE");
    EXPECT_EQ(view.tipDevice, QRect(100, 50, 32, 32));

    // A move that stays within the same device does not fill the tip again.
    logic->BGPic_MouseMove(115, 62);
    EXPECT_EQ(view.calls.count("ShowDeviceTip"), 1) << "the same device: not filled again";

    two->DeviceTypeName = "Smoke";
    logic->BGPic_MouseMove(140, 60);
    EXPECT_EQ(view.calls.count("ShowDeviceTip"), 2);
    EXPECT_EQ(view.tip.deviceType, "45-Smoke");
    EXPECT_EQ(view.tipDevice, QRect(132, 50, 32, 32));

    // An empty spot hides the tip and forgets its device, so returning to a device shows it anew.
    logic->BGPic_MouseMove(10, 10);
    EXPECT_EQ(view.calls.last(), "HideDeviceTip");
    EXPECT_EQ(logic->tipDevice(), nullptr);
    logic->BGPic_MouseMove(140, 60);
    EXPECT_EQ(view.calls.count("ShowDeviceTip"), 3) << "back from an empty spot: shown again";
}

TEST_F(MainLogicTest, HoverTipCallsSomeStatesSupervise)
{
    struct {
        // TipTextOf's status depends on the zone type, panel type, device type, stat and the
        // current fire text. For instance, on panel 160 with stat 0x80, type 45 reads "Supervise"
        // while types 40 and 51 read "Plant".
        const char* name;
        int zoneType, panelType, deviceType, stat;
        const char* fireText;
        const char* status;
    } cases[] = {
        { "plant on 160, type 45", 1, 160, 45, 0x80, "FIRE", "Supervise" },
        { "plant on 160, type 40", 1, 160, 40, 0x80, "FIRE", "Plant" },
        { "plant on 160, type 51", 1, 160, 51, 0x80, "FIRE", "Plant" },
        { "fire on 22, type 45, text Fire", 0, 22, 45, 0x10, "Fire", "Supervise" },
        // Whatever the language calls a fire, as the plan's colour and the
        // lamps count it.
        { "fire on 22, type 45, text FIRE", 0, 22, 45, 0x10, "FIRE", "Supervise" },
        { "fire on 22, type 40", 0, 22, 40, 0x10, "FIRE", "FIRE" },
        { "plant and fire on 22, type 45", 1, 22, 45, 0x90, "FIRE", "Supervise" },
        { "disabled fire on 22, type 45", 0, 22, 45, 0x210, "Fire", "DISABLE" },
    };
    for (const auto& c : cases) {
        // The fire text is changed for each case, so the cases with "Fire" and "FIRE" show that
        // the status does not rely on one spelling.
        texts.mc_StrFire = QString::fromLatin1(c.fireText);
        state.m_nZoneType = std::uint8_t(c.zoneType);
        ClsDevice dev;
        dev.ControllerType = std::int16_t(c.panelType);
        dev.DeviceTypeID = std::int16_t(c.deviceType);
        dev.stat = c.stat;
        EXPECT_EQ(logic->TipTextOf(dev, dev).status, c.status) << c.name;
    }
}

// ---- Device commands --------------------------------------------------------------

TEST_F(MainLogicTest, DeviceCommandsNeedADeviceAndCarryItsId)
{
    const auto a = addZone("A");
    logic->SetCurrentZone(1);
    // Without a current device, each command item shows the same box and sends nothing.
    for (int item : { 1, 3, 4, 5, 6 }) {
        boxes.clear();
        logic->menuOperation_Click(item);
        EXPECT_EQ(boxes, QStringList { "Please select a device" }) << item;
    }
    EXPECT_TRUE(fake.calls.empty());

    struct {
        int type, item, code;
        const char* id;
    } cases[] = {
        { 7, 3, 0, "00100207" },
        { 12, 4, 1, "00100212" },
        { 7, 5, 2, "00100207" },
        { 12, 6, 3, "00100212" },
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        state.curDevice = addDevice(a, 9, "001002", c.type, 0, 0);
        // The activity counter is set before each command to show that a sent command resets it.
        gate.timecount = 12;
        logic->menuOperation_Click(c.item);
        ASSERT_EQ(fake.calls.size(), 1u) << c.item;
        EXPECT_EQ(fake.calls[0].method, "SetDeviceState");
        EXPECT_EQ(fake.calls[0].args.value(0).toInt(), 9);
        EXPECT_EQ(fake.calls[0].args.value(1).toString(), c.id);
        EXPECT_EQ(fake.calls[0].args.value(2).toInt(), c.code);
        EXPECT_EQ(gate.timecount, 0) << "a sent command is the operator's activity";
    }
    logic->menuOperation_Click(1);
    // Item 1 opens the property window for the current device instead of sending anything.
    EXPECT_EQ(view.calls.last(), "ShowProperty");
    EXPECT_EQ(view.propertyDevice, state.curDevice);
}

TEST_F(MainLogicTest, ADueConfirmationGatesCommandsOnce)
{
    const auto a = addZone("A");
    state.curDevice = addDevice(a, 1, "001002", 20, 0, 0);
    // With a confirmation due, view.onConfirm stands in for the dialog and decides how the gate
    // answers.
    gate.m_bConfirm = true;
    gate.timecount = 5;

    // Refused: nothing sent, nothing reset.
    view.onConfirm = [this] { gate.Refuse(); };
    // After a refusal the flag stays set, so the next command asks again. Both the device menu and
    // the system button are held back.
    logic->menuOperation_Click(3);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(gate.timecount, 5);
    EXPECT_TRUE(gate.m_bConfirm);
    logic->cmdSys_Click();
    EXPECT_FALSE(view.calls.contains("ShowCntOpt"));
    EXPECT_EQ(gate.timecount, 5);

    // Confirmed: sent; the next command needs no confirmation.
    view.onConfirm = [this] {
        gate.Accept();
        gate.m_bConfirm = false;
    };
    // Accepting clears the flag, so the following command goes out without a second question.
    logic->menuOperation_Click(3);
    EXPECT_EQ(sentMethods(), QStringList { "SetDeviceState" });
    const int asked = view.calls.count("ShowConfirm");
    logic->menuOperation_Click(4);
    EXPECT_EQ(view.calls.count("ShowConfirm"), asked);
    EXPECT_EQ(sentMethods(), (QStringList { "SetDeviceState", "SetDeviceState" }));
    gate.timecount = 9;
    // The system button also counts as activity once it passes the gate.
    logic->cmdSys_Click();
    EXPECT_TRUE(view.calls.contains("ShowCntOpt"));
    EXPECT_EQ(gate.timecount, 0);
}

TEST_F(MainLogicTest, ACommandNotSentIsLoggedAndIsNoActivity)
{
    const auto a = addZone("A");
    state.curDevice = addDevice(a, 1, "001002", 20, 0, 0);
    // A non-zero result is treated as a failed send: it is logged, and the activity counter is not
    // reset.
    fake.result = 1; // the control did not send it
    gate.timecount = 7;
    logic->menuOperation_Click(5);
    EXPECT_EQ(view.messageLog, QStringList { "Failed to send message" });
    EXPECT_EQ(gate.timecount, 7);
}

TEST_F(MainLogicTest, APanelIdTheByteCannotCarryIsRefused)
{
    const auto a = addZone("A");
    // The panel id has to fit in one byte, and 300 does not, so the command is refused instead of
    // being sent with 300 mod 256 = 44. The box names the given id.
    state.curDevice = addDevice(a, 300, "001002", 20, 0, 0);
    logic->menuOperation_Click(3);
    EXPECT_TRUE(fake.calls.empty()) << "never wrapped onto panel 44";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("300"));
}

// ---- Clock synchronisation -----------------------------------------------------

TEST_F(MainLogicTest, ClockIsSetOnTheThirdTickThenEvery360th)
{
    state.bConnected = true;
    // Starting from 358, each tick adds one, and a tick that finds 360 sends. Ticks 1 and 2 reach
    // 359 and 360, so tick 3 sends and resets the count to 1.
    logic->m_nTimeSyncCount = 358;
    logic->m_bFirstSync = true;
    logic->TimerSetTime_Timer();
    logic->TimerSetTime_Timer();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(logic->m_nTimeSyncCount, 360);
    logic->TimerSetTime_Timer(); // tick 3
    // Only on the first synchronisation is the clock command followed by ClearController, both
    // addressed to panel nCurID.
    ASSERT_EQ(sentMethods(), (QStringList { "SetFireSystemTime", "ClearController" }));
    EXPECT_EQ(fake.calls[0].args.value(0).toInt(), 1);
    EXPECT_EQ(fake.calls[1].args.value(0).toInt(), 1);
    EXPECT_EQ(logic->m_nTimeSyncCount, 1);

    fake.calls.clear();
    logic->nCurID = 4; // the operator chose another panel
    // Ticks 4 to 362 are 359 ticks, which take the count from 1 to 360. Tick 363 then sends to the
    // newly chosen panel 4, without the clear.
    for (int tick = 4; tick < 363; ++tick)
        logic->TimerSetTime_Timer();
    EXPECT_TRUE(fake.calls.empty());
    logic->TimerSetTime_Timer(); // tick 363
    ASSERT_EQ(sentMethods(), QStringList { "SetFireSystemTime" });
    EXPECT_EQ(fake.calls[0].args.value(0).toInt(), 4);

    // Not sent: the hour starts again all the same.
    fake.calls.clear();
    fake.result = 1;
    // Even when the send fails, the count goes back to 1. So the next attempt comes 360 ticks
    // later, at tick 723, and is not retried sooner.
    for (int tick = 364; tick <= 723; ++tick)
        logic->TimerSetTime_Timer();
    EXPECT_EQ(sentMethods(), QStringList { "SetFireSystemTime" });
    EXPECT_EQ(logic->m_nTimeSyncCount, 1);
}

TEST_F(MainLogicTest, ClockTimerGoesOnWhenTheControlCannotBeMade)
{
    state.bConnected = true;
    // When the control cannot be created, the due tick still resets the count and ends the
    // first-run state, so the clear is not tried again on later ticks.
    fake.createResult = qor::com::E_FAIL;
    logic->m_nTimeSyncCount = 360;
    logic->m_bFirstSync = true;
    logic->TimerSetTime_Timer();
    EXPECT_EQ(logic->m_nTimeSyncCount, 1);
    EXPECT_FALSE(logic->m_bFirstSync) << "the first run's clear is tried only then";
}

// ---- Exit paths -------------------------------------------------------------------

TEST_F(MainLogicTest, ExitButtonAsksAndClosesAtOnce)
{
    // A "no" answer keeps the program running and leaves the window open.
    answer = IDNO;
    logic->CmdExit_Click();
    EXPECT_EQ(boxes, QStringList { "Are you sure to exit this application?" });
    EXPECT_FALSE(logic->m_bExit);
    EXPECT_FALSE(view.calls.contains("CloseWindow"));

    answer = IDYES;
    gate.timecount = 6;
    // A "yes" closes the window during the click itself and does not count as activity.
    logic->CmdExit_Click();
    EXPECT_TRUE(logic->m_bExit);
    EXPECT_EQ(view.calls.last(), "CloseWindow") << "carried out now, not on a later tick";
    EXPECT_EQ(gate.timecount, 6);

    // The close request that follows asks nothing more.
    boxes.clear();
    bool closes = false;
    state.bConnected = true;
    // Because m_bExit is set, the close request that follows passes without another box, even
    // while connected.
    logic->Form_QueryUnload([&](bool go) { closes = go; });
    EXPECT_TRUE(closes);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainLogicTest, ExitButtonWithARefusedConfirmationAsksNothing)
{
    gate.m_bConfirm = true;
    // If the confirmation is refused, the exit question is never reached.
    view.onConfirm = [this] { gate.Refuse(); };
    logic->CmdExit_Click();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(logic->m_bExit);
}

TEST_F(MainLogicTest, ClosingTheWindow)
{
    struct {
        const char* name;
        bool connected, confirmDue, confirmPasses;
        int answer;
        bool closes;
        bool asked;
    } cases[] = {
        { "not connected", false, true, false, IDNO, true, false },
        { "connected, confirmation cancelled", true, true, false, IDYES, false, false },
        { "connected, confirmed, yes", true, true, true, IDYES, true, true },
        { "connected, nothing due, no", true, false, false, IDNO, false, true },
        { "connected, nothing due, yes", true, false, false, IDYES, true, true },
    };
    for (const auto& c : cases) {
        // A fresh logic object for each case starts with m_bExit cleared.
        logic = std::make_unique<FrmMainLogic>(state, link, texts, view, view, gate);
        state.bConnected = c.connected;
        gate.m_bConfirm = c.confirmDue;
        view.onConfirm = [&] {
            gate.m_bconfirmok = c.confirmPasses;
            if (c.confirmPasses)
                gate.m_bConfirm = false;
        };
        answer = c.answer;
        boxes.clear();
        std::optional<bool> closes;
        logic->Form_QueryUnload([&](bool go) { closes = go; });
        ASSERT_TRUE(closes.has_value()) << c.name;
        EXPECT_EQ(*closes, c.closes) << c.name;
        EXPECT_EQ(!boxes.isEmpty(), c.asked) << c.name;
        // m_bExit is set only by a close that goes ahead while connected. When not connected, the
        // window closes without any question, even with a confirmation due.
        EXPECT_EQ(logic->m_bExit, c.closes && c.connected) << c.name;
    }
}

TEST_F(MainLogicTest, UnloadStopsTheSoundDisconnectsAndEnds)
{
    // Creating the control here makes the later disconnect possible.
    link.FireApi(); // connected earlier
    logic->Form_Unload();
    // The second unload repeats nothing: the sound stops once, one disconnect is sent and the
    // program ends once.
    logic->Form_Unload();
    EXPECT_EQ(view.soundStops, 1);
    EXPECT_EQ(sentMethods(), QStringList { "DisConnectToServer" });
    EXPECT_EQ(view.calls.count("EndProgram"), 1);
}

// ---- Start-up -------------------------------------------------------------------------

class MainStartTest : public MainLogicTest
{
protected:
    // Points the program folder at an empty temporary folder and copies in the built icon images,
    // so start-up finds the files it reads there. The previous folder is saved for TearDown.
    void SetUp() override
    {
        MainLogicTest::SetUp();
        savedFolder = programFolder();
        setProgramFolder(dir.path());
        // The program folder has the icons of the build, as an installed one would.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Data")));
        for (const char* name : { "DeviceIcons.png", "DeviceStates.png" })
            ASSERT_TRUE(QFile::copy(QDir(qortest::binDir()).filePath(QStringLiteral("Data/") + name),
                dir.filePath(QStringLiteral("Data/") + name)));
    }
    // Restores the saved folder before the base teardown, so later tests see the original program
    // folder.
    void TearDown() override
    {
        setProgramFolder(savedFolder);
        MainLogicTest::TearDown();
    }
    QTemporaryDir dir;
    QString savedFolder;
};

TEST_F(MainStartTest, CancelledLoginEndsTheProgramWithoutConnecting)
{
    // With the login cancelled, the view records only the login dialog and the end of the program.
    view.loginCancelled = true;
    logic->Form_Load();
    EXPECT_TRUE(logic->m_bCancle);
    EXPECT_EQ(view.calls, (QStringList { "ShowLogin", "EndProgram" }));
    EXPECT_FALSE(link.HasFireApi()) << "no control is made only to be let go";
    EXPECT_FALSE(logic->TimerSetTime.isActive());
    EXPECT_FALSE(view.partTimersOn);
}

TEST_F(MainStartTest, TheLoginsValuesReachConnectToServer)
{
    // onLogin fills the state as the login dialog would, and Form_Load passes those values on to
    // ConnectToServer.
    view.onLogin = [this] {
        state.strCurServer = "fire-centre:6000";
        state.strCurUser = "guard";
        state.strCurPasswd = "s3cret";
    };
    {
        QFile ini(dir.filePath("Print.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Print.ini lives in the program folder and uses CRLF line ends. bIsPrint=1 sets
        // state.bIsPrint.
        ini.write("[Print]\r\nbIsPrint=1\r\nstrContend=000000\r\n");
    }
    logic->Form_Load();
    ASSERT_EQ(sentMethods(), QStringList { "ConnectToServer" });
    EXPECT_EQ(fake.calls[0].args.value(0).toString(), "fire-centre:6000");
    EXPECT_EQ(fake.calls[0].args.value(1).toString(), "guard");
    EXPECT_EQ(fake.calls[0].args.value(2).toString(), "s3cret");
    EXPECT_TRUE(gate.m_bConfirm);
    // These are the start-up defaults. A count of 358 means the first clock setting comes on the
    // third timer tick, as the clock test traces.
    EXPECT_EQ(logic->nCurID, 1);
    EXPECT_EQ(logic->m_nZoom, 0);
    EXPECT_TRUE(state.bShowDevNum);
    EXPECT_TRUE(logic->m_bFirstSync);
    EXPECT_EQ(logic->m_nTimeSyncCount, 358);
    EXPECT_EQ(view.alarmLabelRefreshes, 1);
    EXPECT_TRUE(state.bIsPrint) << "Print.ini read";
    EXPECT_TRUE(view.calls.contains("ShowMaximized"));
    EXPECT_TRUE(view.partTimersOn && logic->TimerSetTime.isActive());
}

TEST_F(MainStartTest, AnUnattendedLoginSkipsTheDialog)
{
    // The unattended login goes through the dialog's own rules: the state is set, the serial
    // becomes 1, and Userinfo.ini gets the user but not the password.
    UnattendedLogin login { "127.0.0.1:5999", "op", "pw-s3cret" };
    logic->Form_Load(login);
    EXPECT_FALSE(view.calls.contains("ShowLogin"));
    // Taken as the dialog takes it: the current login, and the server and
    // user stored without the password.
    EXPECT_EQ(state.strCurUser, "op");
    EXPECT_EQ(state.nLoginSerial, 1u);
    QFile userinfo(dir.filePath("Userinfo.ini"));
    ASSERT_TRUE(userinfo.open(QIODevice::ReadOnly));
    const QByteArray stored = userinfo.readAll();
    EXPECT_TRUE(stored.contains("op"));
    EXPECT_FALSE(stored.contains("s3cret"));
    ASSERT_EQ(sentMethods(), QStringList { "ConnectToServer" });
    EXPECT_EQ(fake.calls[0].args.value(0).toString(), "127.0.0.1:5999");
    EXPECT_EQ(fake.calls[0].args.value(2).toString(), "pw-s3cret");
}

TEST_F(MainStartTest, StartUpReadsTheIconsOfTheProgramFolderAndTellsWhenTheyAreMissing)
{
    logic->Form_Load(UnattendedLogin { "h", "u", "p" });
    EXPECT_TRUE(logic->painter().images().isLoaded());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // A program folder without them: the plans would show no devices.
    QTemporaryDir empty;
    setProgramFolder(empty.path());
    // A separate state, link, gate and logic are built on the empty folder, so nothing loaded by
    // the first logic is reused. Exactly one box mentions the icons.
    MonitorState other;
    FireApiLink otherLink(other, view, [this](IQorFireApiCtl** pp) { return fake.Create(pp); });
    ConfirmGate otherGate(other);
    FrmMainLogic bare(other, otherLink, texts, view, view, otherGate);
    bare.Form_Load(UnattendedLogin { "h", "u", "p" });
    EXPECT_FALSE(bare.painter().images().isLoaded());
    EXPECT_EQ(boxes.filter("icons").size(), 1) << boxes.join('\n').toStdString();
}

TEST_F(MainStartTest, AControlThatCannotBeMadeIsToldAndTheWindowStillComes)
{
    // Control creation fails, yet start-up goes on: one box names QorFireApi and the window is
    // still maximised.
    fake.createResult = qor::com::REGDB_E_CLASSNOTREG;
    logic->Form_Load(UnattendedLogin { "h", "u", "p" });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("QorFireApi"));
    EXPECT_TRUE(view.calls.contains("ShowMaximized"));
}

// ---- Timers' plain handlers -------------------------------------------------------

TEST_F(MainLogicTest, SplitterDragsWithinItsLimitsAndFoldsBackToTheStartWidth)
{
    // After the first layout the tree pane has its default width.
    logic->Form_Resize(QSize(1020, 700), 1020, 96, 0);
    ASSERT_EQ(logic->panes().layout.tree.width(), plan::DefaultTreeWidth);

    // Left until the width would fall below 0.
    logic->PicTree_MouseDown(4);
    logic->PicTree_MouseMove(4 - (plan::DefaultTreeWidth - 33));
    EXPECT_EQ(logic->panes().layout.tree.width(), 33);
    logic->PicTree_MouseMove(4 - 40);
    EXPECT_EQ(logic->panes().layout.tree.width(), 33) << "refused";
    logic->PicTree_MouseMove(4 - 33);
    EXPECT_EQ(logic->panes().layout.tree.width(), 0);
    logic->PicTree_MouseUp();
    EXPECT_FALSE(logic->panes().bandDragging);

    // Right: the move that crosses the third is taken, later ones not.
    logic->PicTree_MouseDown(4);
    // From width 0, +300 gives 300 and +60 gives 360, crossing a third of the 1020 width. The next
    // move, +10, is refused. On release the band is held at 340, which the next layout applies to
    // the tree.
    logic->PicTree_MouseMove(4 + 300);
    logic->PicTree_MouseMove(4 + 60);
    EXPECT_EQ(logic->panes().layout.tree.width(), 360);
    logic->PicTree_MouseMove(4 + 10);
    EXPECT_EQ(logic->panes().layout.tree.width(), 360);
    logic->PicTree_MouseUp();
    EXPECT_EQ(logic->panes().bandLeft, 340);
    logic->Form_Resize(QSize(1020, 700), 1020, 96, 0);
    EXPECT_EQ(logic->panes().layout.tree.width(), 340) << "the tree follows at the next layout";

    // Fold, resize, unfold: the start width, the plan area just right of the band.
    logic->Image2_Click();
    EXPECT_TRUE(logic->m_bTreeHidden);
    EXPECT_EQ(logic->panes().layout.tree.width(), 0);
    logic->PicTree_MouseDown(4);
    EXPECT_FALSE(logic->m_bSplitDrag) << "no drag while folded";
    logic->Form_Resize(QSize(900, 600), 900, 96, 0);
    EXPECT_EQ(logic->panes().layout.tree.width(), 0);
    logic->Image2_Click();
    EXPECT_FALSE(logic->m_bTreeHidden);
    EXPECT_EQ(logic->panes().layout.tree.width(), plan::DefaultTreeWidth);
    EXPECT_EQ(logic->panes().layout.plan.left(), plan::DefaultTreeWidth + plan::SplitterWidth);
    EXPECT_EQ(logic->frame(), logic->panes().layout.plan.size());
}
