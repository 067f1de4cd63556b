/*
 * Tests of the panel operations window's logic: the panel list, the four panel commands (reset,
 * silence, clock and clear), the system log button and the print option boxes. The fixture builds
 * the logic over two panels, a confirmation gate, a disable list, a host and a window that count
 * what they are asked, and a confirmation callback that answers as the test sets. Commands reach
 * the fake control, whose result the tests set and whose recorded calls they read. Checks cover
 * the method and panel sent, whether the gate's count restarts, whether the window closes, which
 * disabled entries go, and what Print.ini holds after unload.
 */
#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "DialogFixture.h"
#include "DisableList.h"
#include "FakeFireApiCtl.h"
#include "FrmCntOptLogic.h"
#include "Profile.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qor::monitor;
using Logic = FrmCntOptLogic;

namespace {

// The panel operations window's logic over the fixture's fake control, with
// a confirmation dialog that answers as the test sets.
class PanelOpsTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Panels are added as 3 then 1, the order PanelEntries is expected to keep.
        state.colControllers.Add(3);
        state.colControllers.Add(1);
        state.strCurUser = QStringLiteral("operator");
        logic = std::make_unique<Logic>(
            state, link, texts, gate, disables,
            [this](std::function<void(bool)> done) {
                // Counts each question, sets the gate as the answer would and hands the answer
                // back; the command tests expect no question when the gate was accepted
                // beforehand.
                ++asked;
                if (confirmAnswer)
                    gate.Accept();
                else
                    gate.Refuse();
                done(confirmAnswer);
            },
            host, window);
    }
    void TearDown() override
    {
        // The logic is destroyed first, then the state is replaced by a fresh MonitorState so no
        // panels, user or print flags reach the next test, and only then is the fixture torn down.
        logic.reset();
        state = MonitorState();
        DialogFixture::TearDown();
    }

    QStringList methods() const
    {
        // Method names of the fake's recorded calls in call order, compared with a case's expected
        // list.
        QStringList names;
        for (const auto& call : fake.calls)
            names << call.method;
        return names;
    }
    void addIso(int n, std::int16_t panel = 1)
    {
        for (int i = 0; i < n; ++i) {
            auto entry = std::make_shared<ClsStarDev>();
            // The number is the index padded to eight digits, e.g. i = 7 gives 00000007, so each
            // call repeats the same numbers from 00000000 up.
            entry->DeviceNumber = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            entry->ControllerID = panel;
            state.colIsoDevs.Add(entry);
        }
    }

    bool confirmAnswer = true;
    int asked = 0;
    // The main window and the window itself, counting what they are asked.
    struct Host : Logic::Host {
        int silenced = 0;
        int historyShown = 0;
        int currentPanel = -1;
        void setCurrentPanel(std::uint8_t id) override { currentPanel = id; }
        void silenceClient() override { ++silenced; }
        void showHistory() override { ++historyShown; }
        // The printer flag answers whether a real-time printer is present; tests set it false to
        // see switching printing on refused.
        bool realTimePrinterPresent() const override { return printer; }
        bool printer = true;
    } host;
    struct Window : Logic::Window {
        int closed = 0;
        void closeWindow() override { ++closed; }
    } window;
    // Shorthands for the host's and window's counters and flag.
    int& silenced = host.silenced;
    int& historyShown = host.historyShown;
    int& closed = window.closed;
    int& currentPanel = host.currentPanel;
    bool& printer = host.printer;
    ConfirmGate gate { state };
    DisableList disables { state, main };
    std::unique_ptr<Logic> logic;
};

TEST_F(PanelOpsTest, PanelListAndCurrentPanel)
{
    EXPECT_EQ(logic->PanelEntries(), (QStringList { "3", "1" }));
    logic->PanelChosen(QStringLiteral("3"));
    EXPECT_EQ(currentPanel, 3);
    logic->PanelChosen(QStringLiteral("1"));
    EXPECT_EQ(currentPanel, 1);
    EXPECT_EQ(logic->caption(), QStringLiteral("FACP Operation"));
}

TEST_F(PanelOpsTest, EachCommandSendsTheRightCallOrNone)
{
    enum Button { Reset, Mute, SysTime, Syn };
    struct Case {
        const char* name;
        Button button;
        bool confirm;
        std::int32_t result; // what the control answers
        QStringList calls;
        bool countRestarted;
        int closes;
    };
    // Columns: button, whether confirmation is accepted, the control's result, expected calls,
    // whether the gate's count restarts, and window closes. Reset, silence and clock close the
    // window even when refused, clear never does; with a nonzero result reset still restarts the
    // count, clear does not.
    const Case cases[] = {
        { "reset", Reset, true, 0, { "ResetController" }, true, 1 },
        { "reset refused", Reset, false, 0, {}, false, 1 },
        { "reset not sent", Reset, true, 1, { "ResetController" }, true, 1 },
        { "silence", Mute, true, 0, { "MuteController" }, true, 1 },
        { "silence refused", Mute, false, 0, {}, false, 1 },
        { "clock", SysTime, true, 0, { "SetFireSystemTime" }, true, 1 },
        { "clock refused", SysTime, false, 0, {}, false, 1 },
        { "clear", Syn, true, 0, { "ClearController" }, true, 0 },
        { "clear refused", Syn, false, 0, {}, false, 0 },
        { "clear not sent", Syn, true, 1, { "ClearController" }, false, 0 },
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        fake.result = c.result;
        // A refused confirmation needs one due; the others run with a
        // confirmation still valid, so that the count shows what the command
        // itself did.
        if (c.confirm) {
            gate.Accept();
        } else {
            gate.m_bConfirm = true;
        }
        // A restart shows as 0 afterwards, an untouched count stays 9.
        gate.timecount = 9;
        confirmAnswer = c.confirm;
        closed = 0;
        asked = 0;
        switch (c.button) {
        case Reset:
            logic->CmdReset(QStringLiteral("3"));
            break;
        case Mute:
            logic->CmdMute(QStringLiteral("3"));
            break;
        case SysTime:
            logic->CmdSysTime(QStringLiteral("3"));
            break;
        case Syn:
            logic->CmdSyn(QStringLiteral("3"));
            break;
        }
        EXPECT_EQ(methods(), c.calls) << c.name;
        if (!fake.calls.empty()) {
            // The first argument is the chosen panel 3; mute also sends 0 as its second.
            EXPECT_EQ(fake.calls.front().args.value(0).toInt(), 3) << c.name;
        }
        if (c.button == Mute && !fake.calls.empty()) {
            EXPECT_EQ(fake.calls.front().args.value(1).toInt(), 0) << c.name;
        }
        EXPECT_EQ(gate.timecount, c.countRestarted ? 0 : 9) << c.name;
        EXPECT_EQ(closed, c.closes) << c.name;
        // A gate accepted beforehand means no question; a refused case asks exactly once.
        EXPECT_EQ(asked, c.confirm ? 0 : 1) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PanelOpsTest, WithoutAPanelNothingIsSentAndNothingSilenced)
{
    // An empty selection, 0, 256 and a non-number are each rejected by all four commands with the
    // same message, before any question, call or silence.
    for (const QString& panel : { QString(), QStringLiteral("0"), QStringLiteral("256"), QStringLiteral("x") }) {
        messages.clear();
        silenced = 0;
        logic->CmdReset(panel);
        logic->CmdMute(panel);
        logic->CmdSysTime(panel);
        logic->CmdSyn(panel);
        EXPECT_EQ(messages, QStringList(4, QStringLiteral("Please select a FACP"))) << panel.toStdString();
        EXPECT_EQ(silenced, 0);
    }
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(closed, 0);
}

TEST_F(PanelOpsTest, SilenceOnlyAfterTheGateAndASentMute)
{
    struct Case {
        const char* name;
        bool confirm;
        std::int32_t result; // what the control answers
        int silenced;
    };
    // The client is silenced only when the gate is passed and the control answers 0; a refused
    // confirmation sends no call at all.
    const Case cases[] = {
        { "confirmed and sent", true, 0, 1 },
        { "confirmation refused", false, 0, 0 },
        { "confirmed, not sent", true, 1, 0 },
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        fake.result = c.result;
        gate.m_bConfirm = true;
        confirmAnswer = c.confirm;
        silenced = 0;
        logic->CmdMute(QStringLiteral("1"));
        EXPECT_EQ(silenced, c.silenced) << c.name;
        EXPECT_EQ(fake.calls.size(), c.confirm ? 1u : 0u) << c.name;
    }
}

TEST_F(PanelOpsTest, SynchronDisableRemovesOnlyThePanelsEntriesCountedBefore)
{
    struct Case {
        const char* name;
        int before;
        int arriving; // while the dialog is open
        std::int32_t result;
        int left;
        int otherPanel = 0; // entries of panel 2, before the panel's own
    };
    // Each case adds otherPanel entries of panel 2, then before entries of panel 1, and arriving
    // ones while the dialog is open. In "newcomers stay" the three counted go and the two
    // newcomers remain, though addIso gives them the same numbers as the first two, so removal is
    // not a match on number and panel alone. A nonzero result removes nothing.
    const Case cases[] = {
        { "empty list", 0, 0, 0, 0 },
        { "all counted", 4, 0, 0, 0 },
        { "newcomers stay", 3, 2, 0, 2 },
        { "not sent keeps all", 3, 0, 1, 3 },
        { "another panel's entries stay", 3, 0, 0, 2, 2 },
    };
    for (const Case& c : cases) {
        state.colIsoDevs.Clear();
        addIso(c.otherPanel, 2);
        addIso(c.before);
        fake.calls.clear();
        fake.result = c.result;
        // m_bConfirm makes the logic ask, so the callback runs and the newcomers arrive while the
        // command waits for the answer.
        gate.m_bConfirm = true;
        // A fresh logic per case, whose callback adds the arriving entries and then accepts.
        Logic syn(
            state, link, texts, gate, disables,
            [&](std::function<void(bool)> done) {
                addIso(c.arriving);
                gate.Accept();
                done(true);
            },
            host, window);
        syn.CmdSyn(QStringLiteral("1"));
        EXPECT_EQ(methods(), QStringList { QStringLiteral("ClearController") }) << c.name;
        EXPECT_EQ(state.colIsoDevs.Count(), c.left) << c.name;
        int others = 0;
        for (const auto& entry : state.colIsoDevs)
            others += entry->ControllerID == 2 ? 1 : 0;
        EXPECT_EQ(others, c.otherPanel) << c.name;
    }
}

TEST_F(PanelOpsTest, SystemLogNeedsNoPanelButTheGate)
{
    // With no panels at all only the confirmation decides: refused leaves the count at 5, accepted
    // shows history and restarts the count.
    state.colControllers.Clear();
    confirmAnswer = false;
    gate.timecount = 5;
    logic->CmdSysLog();
    EXPECT_EQ(historyShown, 0);
    EXPECT_EQ(gate.timecount, 5);
    confirmAnswer = true;
    logic->CmdSysLog();
    EXPECT_EQ(historyShown, 1);
    EXPECT_EQ(gate.timecount, 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(closed, 0);
}

TEST_F(PanelOpsTest, NoControlSendsNothingAndCrashesNothing)
{
    // Creating the control fails with the COM class-not-registered code; reset still closes the
    // window and restarts the count, and clear leaves both disabled entries in place.
    fake.createResult = qor::com::REGDB_E_CLASSNOTREG;
    logic->CmdReset(QStringLiteral("1"));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(gate.timecount, 0);
    state.colIsoDevs.Clear();
    addIso(2);
    logic->CmdSyn(QStringLiteral("1"));
    EXPECT_EQ(state.colIsoDevs.Count(), 2);
}

TEST_F(PanelOpsTest, ConfirmationAnsweredAfterTheWindowWentSendsNothing)
{
    std::function<void(bool)> pending;
    // The callback only stores the answer; the logic is destroyed before an accepted answer
    // arrives, which must send nothing.
    auto late = std::make_unique<Logic>(
        state, link, texts, gate, disables, [&](std::function<void(bool)> done) { pending = std::move(done); }, host,
        window);
    late->CmdReset(QStringLiteral("1"));
    late.reset();
    gate.Accept();
    pending(true);
    EXPECT_TRUE(fake.calls.empty());
}

// ---- Print options -------------------------------------------------------------

using Boxes = Logic::PrintBoxes;
// All four combinations of BoxState's two flags; each expected Boxes lists nine of them, the first
// being the box read at RealPrint further down.
constexpr Logic::BoxState On { true, true };
constexpr Logic::BoxState OffEnabled { false, true };
constexpr Logic::BoxState Off { false, false };
constexpr Logic::BoxState Fixed { true, false };

TEST_F(PanelOpsTest, PrintBoxesWhenTheWindowOpens)
{
    // Off: everything off, flags cleared whatever they held.
    state.bPrintFault = true;
    // With printing off only the first box is enabled, and bPrintFault is cleared though it was
    // set.
    EXPECT_EQ(logic->SetUpPrintBoxes(), (Boxes { OffEnabled, Off, Off, Off, Off, Off, Off, Off, Off }));
    EXPECT_FALSE(state.bPrintFault);
    // On with fault and mute.
    state.bIsPrint = true;
    state.bPrintFault = state.bPrintMute = true;
    // With printing on, two boxes come up Fixed and the fire and reset flags are set, though the
    // state held only fault and mute.
    EXPECT_EQ(
        logic->SetUpPrintBoxes(), (Boxes { On, Fixed, OffEnabled, On, OffEnabled, Fixed, OffEnabled, OffEnabled, On }));
    EXPECT_TRUE(state.bPrintFire && state.bPrintReset);
}

TEST_F(PanelOpsTest, MasterSwitchSetsEveryCategory)
{
    logic->SetUpPrintBoxes();
    // Switched on, every box is ticked and the two Fixed boxes stay locked.
    const Boxes allOn { On, Fixed, On, On, On, Fixed, On, On, On };
    EXPECT_EQ(logic->MasterSwitch(true), allOn);
    // Fault is tied to bPrintFault and Plant to bPrintAction.
    logic->CategoryToggled(Logic::Fault, false);
    logic->CategoryToggled(Logic::Plant, false);
    EXPECT_FALSE(state.bPrintFault);
    EXPECT_FALSE(state.bPrintAction);
    // Off and on again: the single choices are gone.
    EXPECT_EQ(logic->MasterSwitch(false), (Boxes { OffEnabled, Off, Off, Off, Off, Off, Off, Off, Off }));
    // Switching off clears the master flag and the fire, reset and start flags as well.
    EXPECT_FALSE(state.bIsPrint || state.bPrintFire || state.bPrintReset || state.bPrintStart);
    EXPECT_EQ(logic->MasterSwitch(true), allOn);
    EXPECT_TRUE(state.bPrintFault && state.bPrintAction);
}

TEST_F(PanelOpsTest, NoPrinterRefusesOnlySwitchingOn)
{
    // Without a printer switching on is refused with a message and the boxes stay as if printing
    // were off.
    printer = false;
    logic->SetUpPrintBoxes();
    EXPECT_EQ(logic->MasterSwitch(true), (Boxes { OffEnabled, Off, Off, Off, Off, Off, Off, Off, Off }));
    EXPECT_EQ(messages, QStringList { QStringLiteral("Please choose a printer") });
    EXPECT_FALSE(state.bIsPrint);

    // Printing on from an earlier run: switching off needs no printer.
    messages.clear();
    state.bIsPrint = true;
    logic->SetUpPrintBoxes();
    // RealPrint indexes the first box in the returned PrintBoxes.
    EXPECT_EQ(logic->MasterSwitch(false)[Logic::RealPrint], OffEnabled);
    EXPECT_FALSE(state.bIsPrint);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PanelOpsTest, CategoriesChangeNothingWhilePrintingIsOff)
{
    logic->SetUpPrintBoxes();
    // Toggles while printing is off leave the flags unset.
    logic->CategoryToggled(Logic::Mute, true);
    logic->CategoryToggled(Logic::Fire, true);
    EXPECT_FALSE(state.bPrintMute);
    EXPECT_FALSE(state.bPrintFire);
}

TEST_F(PanelOpsTest, UnloadWritesPrintIni)
{
    logic->SetUpPrintBoxes();
    logic->MasterSwitch(true);
    // Printing on, then four categories unticked; Unload writes bIsPrint and strContend to
    // Print.ini in the home folder, strContend expected as 001010 for this selection.
    for (Logic::PrintBox box : { Logic::Plant, Logic::Supervise, Logic::Start, Logic::Disable })
        logic->CategoryToggled(box, false);
    logic->Unload();
    const QString file = homeFile(QStringLiteral("Print.ini"));
    EXPECT_EQ(qor::GetPrivateProfileString("Print", "bIsPrint", "", 256, file), QStringLiteral("1"));
    EXPECT_EQ(qor::GetPrivateProfileString("Print", "strContend", "", 256, file), QStringLiteral("001010"));
}

} // namespace
