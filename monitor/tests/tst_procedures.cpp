/*
 * Checks the monitor's texts for command results and device states, the DispatchClock
 * deferred-callback helper, and PrintQueue's paced printing through a fake API control. The text
 * tests include codes that have no text, to confirm these give an empty string. The DispatchClock
 * tests run a real event loop through qortest::waitUntil: a callback must come after its delay,
 * let other events run meanwhile, and run only while its owner exists. The PrintQueue test
 * connects a FireApiLink to a FakeFireApiCtl whose answer each case sets, then checks the recorded
 * calls and the view's message log.
 */
#include "ClsQorFire.h"
#include "DispatchClock.h"
#include "FakeFireApiCtl.h"
#include "FireApiLink.h"
#include "ModComm.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PrintQueue.h"
#include "QuietMonitorView.h"

#include "TestSupport.h"
#include "TickCount.h"

#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace qor::monitor;

TEST(MonitorTexts, CommandResults)
{
    const ModLng texts = ModLng::english();
    // Codes 7 and 254 lie between codes that do have texts, and -1 is below all of them; each must
    // give an empty string.
    const std::vector<std::pair<int, QString>> cases = { { 0, "Successful" }, { 1, "Busy" }, { 2, "ParamInvalide" },
        { 3, "ShakeHandFail" }, { 4, "QorComError" }, { 5, "ReplyError" }, { 6, "ReplyTimeout" }, { 10, "Rs232Error" },
        { 255, "NOTCommand" }, { 7, "" }, { 254, "" }, { -1, "" } };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(GetCommandResultText(texts, code), text) << code;
}

TEST(MonitorTexts, DeviceStatusByFirstBitAndProjectType)
{
    const ModLng texts = ModLng::english();
    struct Case {
        int projectType;
        int stat;
        const char* text;
    };
    // Where several bits are set, the text shows which one wins: 0x210 gives DISABLE for both
    // project types, 0x90 gives FIRE and 0x120 gives FAULT. Project type 1 names 0x80 and 0x20
    // differently, and project type 2 has no texts, not even NORMAL.
    const Case cases[] = {
        { 0, 0x210, "DISABLE" },
        { 1, 0x210, "DISABLE" },
        { 0, 0x90, "FIRE" },
        { 0, 0x80, "ACTION" },
        { 1, 0x80, "Plant" },
        { 0, 0x120, "FAULT" },
        { 1, 0x20, "Start" },
        { 0, 0x400, "" },
        { 0, 0x40, "" },
        { 0, 0, "NORMAL" },
        { 1, 0, "NORMAL" },
        { 2, 0x10, "" },
        { 2, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceStatusText(texts, c.projectType, c.stat), c.text) << c.projectType << " " << c.stat;
}

TEST(DispatchClock, GoesOnAfterItsTimeWhileEventsRun)
{
    const qint64 start = qor::tickCount();
    qint64 resumed = -1;
    bool otherEventRan = false;
    QObject owner;
    DispatchClock clock(&owner);
    clock.after(500, [&] { resumed = qor::tickCount(); });
    // This 10 ms timer falls inside the 500 ms wait, so it can only have run if the wait does not
    // block the event loop.
    QTimer::singleShot(10, [&] { otherEventRan = true; });
    // Checked right after after(), so a callback run inside the call would show up here.
    EXPECT_EQ(resumed, -1) << "never at once";
    ASSERT_TRUE(qortest::waitUntil([&] { return resumed >= 0; }, std::chrono::seconds(10)));
    EXPECT_GE(resumed - start, 500);
    EXPECT_TRUE(otherEventRan) << "window events run during the wait";
}

TEST(DispatchClock, AWaitWhoseOwnerIsGoneNeverGoesOn)
{
    bool ranForGoneOwner = false;
    bool ranForKeptOwner = false;
    bool ranWithoutOwner = false;
    QObject kept;
    {
        auto gone = std::make_unique<QObject>();
        // Both the temporary clock and its owner are destroyed before the event loop runs, so the
        // queued callback outlives both of them.
        DispatchClock(gone.get()).after(0, [&] { ranForGoneOwner = true; });
    }
    DispatchClock().after(0, [&] { ranWithoutOwner = true; });
    DispatchClock(&kept).after(0, [&] { ranForKeptOwner = true; });
    // Waiting for the kept owner's callback gives the two zero-delay callbacks queued before it
    // their chance to run; the checks below then show that they were dropped.
    ASSERT_TRUE(qortest::waitUntil([&] { return ranForKeptOwner; }, std::chrono::seconds(10)));
    EXPECT_FALSE(ranForGoneOwner);
    EXPECT_FALSE(ranWithoutOwner);
}

// The printer on the window's own clock: lines one by one, each after the
// pause of the one before, and a line that did not reach the printer told in
// the message log.
TEST(PrintQueue, PrintsLineByLineAfterThePauseAndLogsWhatWasNotPrinted)
{
    struct Case {
        const char* name;
        bool controlMissing;
        qor::com::HRESULT hr;
        std::int32_t result; // what the control answers
        bool printed;
    };
    const Case cases[] = {
        { "printed", false, qor::com::S_OK, 0, true },
        { "the printer takes nothing", false, qor::com::S_OK, 1, false },
        { "the print call fails", false, qor::com::E_FAIL, 0, false },
        { "no control", true, qor::com::S_OK, 0, false },
    };
    // Records each message-log line; the quiet base view ignores every other call.
    class LogView : public QuietMonitorView
    {
    public:
        void WriteMessageLog(const QString& line) override { log << line; }
        QStringList log;
    };
    const QStringList lines { QStringLiteral("FIRE 001002 hall"), QStringLiteral("FAULT 001003 stair") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFireApiCtl fake;
        fake.hr = c.hr;
        fake.result = c.result;
        MonitorState state;
        LogView view;
        // The factory is how the link gets its control; REGDB_E_CLASSNOTREG stands for an
        // unregistered control, so in that case no call reaches the fake.
        FireApiLink link(state, view,
            [&](IQorFireApiCtl** pp) { return c.controlMissing ? qor::com::REGDB_E_CLASSNOTREG : fake.Create(pp); });
        QObject owner;
        DispatchClock clock(&owner);
        PrintQueue printer(state, link, view, clock);
        const qint64 start = qor::tickCount();
        printer.Add(lines[0]);
        printer.Add(lines[1]);
        // The first Add prints at once and the second line is held back; Waiting counts the held
        // lines.
        EXPECT_EQ(printer.Waiting(), 1) << "the first line at once, the second after its pause";
        EXPECT_EQ(fake.calls.size(), c.controlMissing ? 0u : 1u);
        ASSERT_TRUE(qortest::waitUntil([&] { return printer.Waiting() == 0; }, std::chrono::seconds(10)));
        // The second line can only be sent once PauseMs has passed since the first.
        EXPECT_GE(qor::tickCount() - start, PrintQueue::PauseMs);

        QStringList tried;
        for (const auto& call : fake.calls) {
            EXPECT_EQ(call.method, "PrintNote");
            EXPECT_EQ(call.args.value(0).toInt(), 1);
            tried << call.args.value(1).toString();
        }
        EXPECT_EQ(tried, c.controlMissing ? QStringList() : lines);
        const QStringList told { PrintQueue::NotPrintedLine(lines[0]), PrintQueue::NotPrintedLine(lines[1]) };
        // Every line that was not printed, whatever the cause, gives exactly one NotPrintedLine
        // entry in the log, in order; a printed line gives none.
        EXPECT_EQ(view.log, c.printed ? QStringList() : told);
    }
}
