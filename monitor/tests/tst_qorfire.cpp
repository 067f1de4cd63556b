/*
 * Tests `ClsQorFire`, the wrapper over the fire control, mainly against `FakeFireApiCtl`. The fake
 * records each call with its arguments and answers with a chosen HRESULT, pResult and connection
 * flag. Each wrapper method must pass its arguments and be true only for S_OK with pResult 0.
 * Failing HRESULTs surface as `FireApiError`. Events raised through the fake's sink, called
 * directly or through IDispatch, must land in the four `MonitorState` queues, with bounds,
 * one-time notices and a deferred relogin on overflow. The last fixture loads the real control
 * library with a temporary registry and drives it through `FireApiLink`.
 */
#include "ClsQorFire.h"
#include "DeviceEventProcessor.h"
#include "FakeFireApiCtl.h"
#include "FireApiError.h"
#include "FireApiHost.h"
#include "FireApiLink.h"
#include "MessageIds.h"
#include "MonitorState.h"
#include "QuietMonitorView.h"
#include "StatusText.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

using namespace qor::com;
using namespace qor::fireapi;
using namespace qor::monitor;

namespace {

// The main window's side, as far as the wrapper uses it.
class RecordingView : public QuietMonitorView
{
public:
    // Set by the tests to stand for a log timer that is running or has stopped.
    bool logTimerOn = false;
    // Counts `EnableLogTimer` calls, so a test can tell a start from a timer left alone.
    int enableCalls = 0;
    // Every line the wrapper writes to the message log, in order.
    QStringList logLines;
    // Each status text as "panel text", so a test checks both the panel and the text.
    QStringList statusTexts;

    void WriteMessageLog(const QString& line) override { logLines << line; }
    void SetStatusText(int panel, const QString& text) override
    {
        statusTexts << QStringLiteral("%1 %2").arg(panel).arg(WholeForm(text));
    }

    void LoadTreeNode() override { }
    bool IsLogTimerEnabled() const override { return logTimerOn; }
    // Counts the call and marks the timer running, as a real timer would after being started.
    void EnableLogTimer() override
    {
        ++enableCalls;
        logTimerOn = true;
    }
};

// A wrapper over the fake control, with the program state it queues into.
class QorFireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wrapper builds its control through this factory. The assert checks that the
        // construction has already advised the fake's event sink.
        wrapper = std::make_unique<ClsQorFire>(state, view, [this](IQorFireApiCtl** pp) { return fake.Create(pp); });
        ASSERT_NE(fake.sink, nullptr);
    }
    // Resetting here makes the wrapper release the control before any other member goes.
    void TearDown() override { wrapper.reset(); }

    // Total of all four queues, used to prove that a call or event queued nothing, or only one
    // kind of record.
    int queued() const
    {
        return state.colCmdEvents.Count() + state.colDevEvents.Count() + state.colSysEvents.Count()
            + state.colSyslogs.Count();
    }
    // Raises one device event with a fixed number, type and zone position, then returns the newest
    // device record. Item is 1-based, so Count() is its position.
    const ClsDevEvent& raiseDevice(
        const QString& description, const QString& zoneDescription, short status = 1, short id = 3)
    {
        fake.sink->OnFireDeviceEvent(id, QStringLiteral("00012304"), description, status, QStringLiteral("04-Smoke"),
            zoneDescription, QStringLiteral("001-002"), 7);
        return *state.colDevEvents.Item(state.colDevEvents.Count());
    }

    FakeFireApiCtl fake; // outlives the wrapper
    RecordingView view;
    MonitorState state;
    std::unique_ptr<ClsQorFire> wrapper;
};

// A call on the wrapper with the method name and argument list the fake must record for it.
struct MethodCase {
    const char* name;
    std::function<bool(ClsQorFire&)> call;
    FakeFireApiCtl::Call expected;
};

const QString Sql = QStringLiteral("select * from syslog where atime>='2024-01-02 03:04:05' order by atime");

// The expected argument lists show what the wrapper adds or changes. PrintNote gets a leading 1.
// ConnectToServer gets "TEST" and HOST_KIND_MONITOR. ForceUpdateData and MuteController get a
// trailing 0. SetControllerState passes true as -1 and false as 0. GetSystemlog calls the
// control's GetSystemLog.
const std::vector<MethodCase> methodCases = {
    { "PrintNote", [](ClsQorFire& w) { return w.PrintNote(QStringLiteral("Fire at Hall")); },
        { "PrintNote", { 1, QStringLiteral("Fire at Hall") } } },
    { "ResetController", [](ClsQorFire& w) { return w.ResetController(255); }, { "ResetController", { 255 } } },
    { "ClearController", [](ClsQorFire& w) { return w.ClearController(0); }, { "ClearController", { 0 } } },
    { "ConnectToServer",
        [](ClsQorFire& w) {
            return w.ConnectToServer(QStringLiteral("fire-host:6000"), QStringLiteral("guard"), QStringLiteral("pw"));
        },
        { "ConnectToServer",
            { QStringLiteral("fire-host:6000"), QStringLiteral("guard"), QStringLiteral("pw"), QStringLiteral("TEST"),
                HOST_KIND_MONITOR } } },
    { "DisConnectToServer", [](ClsQorFire& w) { return w.DisConnectToServer(); }, { "DisConnectToServer", {} } },
    { "SetFireSystemTime", [](ClsQorFire& w) { return w.SetFireSystemTime(200); }, { "SetFireSystemTime", { 200 } } },
    { "ForceUpdateData", [](ClsQorFire& w) { return w.ForceUpdateData(2, QStringLiteral("00012304")); },
        { "ForceUpdateData", { 2, QStringLiteral("00012304"), 0 } } },
    { "SetControllerState (true, false, true)",
        [](ClsQorFire& w) { return w.SetControllerState(4, true, false, true); },
        { "SetControllerState", { 4, -1, 0, -1 } } },
    { "SetControllerState (false, true, false)",
        [](ClsQorFire& w) { return w.SetControllerState(4, false, true, false); },
        { "SetControllerState", { 4, 0, -1, 0 } } },
    { "MuteController", [](ClsQorFire& w) { return w.MuteController(129); }, { "MuteController", { 129, 0 } } },
    { "SetDeviceState", [](ClsQorFire& w) { return w.SetDeviceState(1, QStringLiteral("00001702"), 2); },
        { "SetDeviceState", { 1, QStringLiteral("00001702"), 2 } } },
    { "GetSystemlog", [](ClsQorFire& w) { return w.GetSystemlog(Sql); }, { "GetSystemLog", { Sql } } },
};

} // namespace

// Every method is tried with each answer. Only S_OK with pResult 0 counts as sent. S_FALSE, or any
// nonzero pResult such as 1 or -1, is false, and each answer still makes exactly one call.
TEST_F(QorFireTest, EachMethodPassesItsArgumentsAndIsTrueExactlyWhenTheControlSent)
{
    struct Answer {
        HRESULT hr;
        std::int32_t result;
        bool expected;
    };
    // S_FALSE with pResult 1 is how the control says "not sent".
    const Answer answers[] = { { S_OK, 0, true }, { S_FALSE, 1, false }, { S_OK, 1, false }, { S_OK, -1, false } };
    for (const MethodCase& c : methodCases) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(::testing::Message() << c.name << " hr " << a.hr << " pResult " << a.result);
            // Clearing the record before each attempt makes the single-call check hold for this
            // attempt alone.
            fake.calls.clear();
            fake.hr = a.hr;
            fake.result = a.result;
            EXPECT_EQ(c.call(*wrapper), a.expected);
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].method, c.expected.method);
            EXPECT_EQ(fake.calls[0].args, c.expected.args);
        }
    }
    // Method calls alone must not queue any record.
    EXPECT_EQ(queued(), 0);
}

// True only when pResult is 0 and pbConnected is nonzero. Any nonzero value counts, so -1 and 7
// read as connected. A nonzero pResult gives false even when the flag is set.
TEST_F(QorFireTest, IsConnectedNeedsASentRequestAndANonzeroAnswer)
{
    struct Case {
        std::int32_t result;
        std::int32_t connected;
        bool expected;
    };
    const Case cases[] = {
        { 0, 1, true },
        { 0, -1, true },
        { 0, 7, true },
        { 0, 0, false },
        { 1, 1, false },
        { 1, -1, false },
        { 2, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pResult " << c.result << " pbConnected " << c.connected);
        fake.calls.clear();
        fake.result = c.result;
        fake.connected = c.connected;
        EXPECT_EQ(wrapper->IsConnected(), c.expected);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].method, QStringLiteral("IsConnected"));
        // pbConnected goes in as 0: a control that leaves it alone means "no".
        EXPECT_EQ(fake.calls[0].args, QVariantList { 0 });
    }
}

// A failing HRESULT is reported as an exception that carries that HRESULT, not as false. This
// holds for every method and for IsConnected.
TEST_F(QorFireTest, ACallThatFailsInItselfThrowsWithItsResult)
{
    fake.result = 0; // a failed call says nothing through pResult
    for (HRESULT hr : { E_FAIL, DISP_E_TYPEMISMATCH }) {
        for (const MethodCase& c : methodCases) {
            SCOPED_TRACE(c.name);
            fake.hr = hr;
            try {
                c.call(*wrapper);
                ADD_FAILURE() << "no exception";
            } catch (const FireApiError& e) {
                EXPECT_EQ(e.hr(), hr);
            }
        }
        // The flag says connected, so the throw can come only from the HRESULT.
        fake.connected = 1;
        EXPECT_THROW(wrapper->IsConnected(), FireApiError);
    }
    // Nothing was late bound.
    for (const auto& call : fake.calls)
        EXPECT_NE(call.method, QStringLiteral("Invoke"));
}

// Each kind goes to its own queue in arrival order. Negative ids, types and values are kept as
// they are.
TEST_F(QorFireTest, SystemAndCommandEventsAreQueuedAsTheyCame)
{
    fake.sink->OnFireSystemEvent(1, qor::proto::SYSEVT_CONNECTION, 0);
    fake.sink->OnFireCommandEvent(2, QStringLiteral("ResetController:Success"), 0);
    fake.sink->OnFireSystemEvent(5, -2, -70000);
    fake.sink->OnFireCommandEvent(-1, QStringLiteral("Mute"), 255);

    ASSERT_EQ(state.colSysEvents.Count(), 2);
    const ClsSysEvent& first = *state.colSysEvents.Item(1);
    EXPECT_EQ(first.mConrollerID, 1);
    EXPECT_EQ(first.mEventType, qor::proto::SYSEVT_CONNECTION);
    EXPECT_EQ(first.mValue, 0);
    const ClsSysEvent& second = *state.colSysEvents.Item(2);
    EXPECT_EQ(second.mConrollerID, 5);
    EXPECT_EQ(second.mEventType, -2); // widened with its sign
    EXPECT_EQ(second.mValue, -70000);

    ASSERT_EQ(state.colCmdEvents.Count(), 2);
    EXPECT_EQ(state.colCmdEvents.Item(1)->mControllerID, 2);
    EXPECT_EQ(state.colCmdEvents.Item(1)->mCommand, QStringLiteral("ResetController:Success"));
    EXPECT_EQ(state.colCmdEvents.Item(1)->mValue, 0);
    EXPECT_EQ(state.colCmdEvents.Item(2)->mControllerID, -1);
    EXPECT_EQ(state.colCmdEvents.Item(2)->mCommand, QStringLiteral("Mute"));
    EXPECT_EQ(state.colCmdEvents.Item(2)->mValue, 255);
    EXPECT_TRUE(state.colDevEvents.isEmpty());
    EXPECT_TRUE(state.colSyslogs.isEmpty());
}

// Statuses across the whole signed short range, -32768 to 32767, must keep their sign when widened
// to 32 bits. A zone description that is no marker leaves the key and time empty.
TEST_F(QorFireTest, DeviceEventKeepsIdsAndStatusWithItsSign)
{
    const short statuses[] = { 1, 0x0101, -1, -32768, 32767 };
    for (short status : statuses) {
        const ClsDevEvent& ev
            = raiseDevice(QStringLiteral("2024-01-02 03:04:05 Hall"), QStringLiteral("001-Hall"), status, 12);
        EXPECT_EQ(ev.mControllerID, 12);
        EXPECT_EQ(ev.mDeviceNumber, QStringLiteral("00012304"));
        EXPECT_EQ(ev.mDescript, QStringLiteral("2024-01-02 03:04:05 Hall"));
        EXPECT_EQ(ev.mStatus, std::int32_t(status));
        EXPECT_TRUE(ev.mKey.isEmpty());
        EXPECT_TRUE(ev.mstrTime.isEmpty());
    }
    // The fourth status raised was -32768, and it must not read as 32768.
    EXPECT_EQ(state.colDevEvents.Item(4)->mStatus, -32768);
    EXPECT_EQ(state.colDevEvents.Count(), int(std::size(statuses)));
    EXPECT_EQ(queued(), state.colDevEvents.Count());
}

// Only a lowercase "iso" at the very start is removed, and only once. So "isoiso" keeps "iso",
// while other cases, a leading space or "iso" later in the text leave the description whole.
TEST_F(QorFireTest, DeviceEventLosesOnlyAnExactLeadingIso)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("isoDetector 12 disabled"), QStringLiteral("Detector 12 disabled") },
        { QStringLiteral("iso"), QString() },
        { QStringLiteral("isoiso"), QStringLiteral("iso") },
        { QStringLiteral("ISODetector"), QStringLiteral("ISODetector") },
        { QStringLiteral("IsoDetector"), QStringLiteral("IsoDetector") },
        { QStringLiteral(" isoDetector"), QStringLiteral(" isoDetector") },
        { QStringLiteral("is"), QStringLiteral("is") },
        { QStringLiteral("Hall iso"), QStringLiteral("Hall iso") },
        { QString(), QString() },
    };
    for (const auto& [description, expected] : cases) {
        SCOPED_TRACE(description.toStdString());
        EXPECT_EQ(raiseDevice(description, QString()).mDescript, expected);
    }
}

// The key is set only when the zone description is exactly "star" (key "star") or exactly
// "isolate" (key "isolation"). A change of case, extra spaces, or "iso" or "isolation" themselves
// give no key.
TEST_F(QorFireTest, DeviceEventKeyComesFromTheWholeMarkerWithItsCase)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("star"), QStringLiteral("star") },
        { QStringLiteral("isolate"), QStringLiteral("isolation") },
        { QStringLiteral("Star"), QString() },
        { QStringLiteral("STAR"), QString() },
        { QStringLiteral("star "), QString() },
        { QStringLiteral(" star"), QString() },
        { QStringLiteral("Isolate"), QString() },
        { QStringLiteral("ISOLATE"), QString() },
        { QStringLiteral("isolate "), QString() },
        { QStringLiteral("isolation"), QString() },
        { QStringLiteral("iso"), QString() },
        { QStringLiteral("001-Hall"), QString() },
        { QString(), QString() },
    };
    for (const auto& [marker, expected] : cases) {
        SCOPED_TRACE(marker.toStdString());
        const ClsDevEvent& ev = raiseDevice(QStringLiteral("isoSmoke"), marker);
        EXPECT_EQ(ev.mKey, expected);
        // The description loses its "iso" prefix whatever the marker is.
        EXPECT_EQ(ev.mDescript, QStringLiteral("Smoke"));
    }
}

// The sink's arguments come as user, action, content, controller, time. The record must map each
// one to its own field, as the checks below show.
TEST_F(QorFireTest, LogRowIsQueuedAndStartsTheLogTimerOnlyWhenItIsOff)
{
    fake.sink->OnFireSyslogEvent(QStringLiteral("guard"), QStringLiteral("Reset"), QStringLiteral("Panel reset"),
        QStringLiteral("2"), QStringLiteral("2024-01-02 03:04:05"));
    ASSERT_EQ(state.colSyslogs.Count(), 1);
    const ClsSyslog& row = *state.colSyslogs.Item(1);
    EXPECT_EQ(row.user, QStringLiteral("guard"));
    EXPECT_EQ(row.controller, QStringLiteral("2"));
    EXPECT_EQ(row.action, QStringLiteral("Reset"));
    EXPECT_EQ(row.atime, QStringLiteral("2024-01-02 03:04:05"));
    EXPECT_EQ(row.content, QStringLiteral("Panel reset"));
    EXPECT_EQ(view.enableCalls, 1);
    EXPECT_TRUE(view.logTimerOn);

    // Already running: left alone, not restarted.
    fake.sink->OnFireSyslogEvent(
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("t"));
    EXPECT_EQ(view.enableCalls, 1);
    EXPECT_EQ(state.colSyslogs.Count(), 2);
    EXPECT_EQ(state.colSyslogs.Item(2)->user, QStringLiteral("a"));

    // The timer stopped itself on an empty queue; the next row starts it.
    view.logTimerOn = false;
    fake.sink->OnFireSyslogEvent(QString(), QString(), QString(), QString(), QString());
    EXPECT_EQ(view.enableCalls, 2);
    EXPECT_EQ(state.colSyslogs.Count(), 3);

    // While the timer runs, a row only waits in the queue.
    fake.sink->OnFireSyslogEvent(QString(), QString(), QString(), QString(), QString());
    EXPECT_EQ(view.enableCalls, 2);
    EXPECT_EQ(state.colSyslogs.Count(), 4);
    EXPECT_EQ(queued(), 4);
}

// The command event raised first gives the queues something that must stay unchanged. With the
// timer off, any stray EnableLogTimer would show in enableCalls.
TEST_F(QorFireTest, BeamAndDeviceValueEventsChangeNoQueue)
{
    fake.sink->OnFireCommandEvent(1, QStringLiteral("before"), 0);
    view.logTimerOn = false;
    // Beam information and device values are acknowledged with S_OK, both directly and through
    // Invoke, and leave all queues and the timer alone.
    EXPECT_EQ(fake.sink->OnBeamInformationEvent(QStringLiteral("beam 3 dirty")), S_OK);
    EXPECT_EQ(fake.sink->OnDeviceValue(1, 2, 3, 4), S_OK);
    EXPECT_EQ(fake.InvokeEvent(DISPID_OnBeamInformationEvent, { QStringLiteral("beam") }), S_OK);
    EXPECT_EQ(fake.InvokeEvent(DISPID_OnDeviceValue, { 1, 2, 3, 4 }), S_OK);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(state.colCmdEvents.Count(), 1);
    EXPECT_EQ(view.enableCalls, 0);
}

// Invoke arguments follow the direct handler's order. "isoX" loses its prefix, the "isolate"
// marker gives the key "isolation", and -32768 keeps its sign.
TEST_F(QorFireTest, LateBoundEventsAreQueuedToo)
{
    // A control that delivers through IDispatch reaches the same handlers.
    EXPECT_EQ(fake.InvokeEvent(DISPID_OnFireDeviceEvent,
                  { 2, QStringLiteral("00000501"), QStringLiteral("isoX"), -32768, QStringLiteral("01-Heat"),
                      QStringLiteral("isolate"), QStringLiteral("001-001"), 0 }),
        S_OK);
    EXPECT_EQ(fake.InvokeEvent(DISPID_OnFireSystemEvent, { 1, qor::proto::SYSEVT_DOWNLOAD, 3 }), S_OK);
    ASSERT_EQ(state.colDevEvents.Count(), 1);
    const ClsDevEvent& ev = *state.colDevEvents.Item(1);
    EXPECT_EQ(ev.mControllerID, 2);
    EXPECT_EQ(ev.mDeviceNumber, QStringLiteral("00000501"));
    EXPECT_EQ(ev.mDescript, QStringLiteral("X"));
    EXPECT_EQ(ev.mStatus, -32768);
    EXPECT_EQ(ev.mKey, QStringLiteral("isolation"));
    ASSERT_EQ(state.colSysEvents.Count(), 1);
    EXPECT_EQ(state.colSysEvents.Item(1)->mEventType, qor::proto::SYSEVT_DOWNLOAD);
    EXPECT_EQ(state.colSysEvents.Item(1)->mValue, 3);
}

TEST_F(QorFireTest, EventsArrivingWhileAConsumerDrainsWaitBehindItsRecords)
{
    for (short i = 1; i <= 3; ++i)
        raiseDevice(QStringLiteral("dev %1").arg(i), QString(), 1, i);
    // A consumer counts at the start and takes from position 1; an event in
    // the middle goes to the end.
    const int count = state.colDevEvents.Count();
    QStringList taken;
    // The count is taken once, so "dev 4", raised after the first removal, is left for the next
    // drain and not taken in this one.
    for (int i = 0; i < count; ++i) {
        taken << state.colDevEvents.Item(1)->mDescript;
        state.colDevEvents.Remove(1);
        if (i == 0)
            raiseDevice(QStringLiteral("dev 4"), QString(), 1, 4);
    }
    EXPECT_EQ(taken, (QStringList { QStringLiteral("dev 1"), QStringLiteral("dev 2"), QStringLiteral("dev 3") }));
    ASSERT_EQ(state.colDevEvents.Count(), 1);
    EXPECT_EQ(state.colDevEvents.Item(1)->mDescript, QStringLiteral("dev 4"));
}

// A server that sends more states than the client holds: what waits is
// dropped but for the alarms, the operator told once, and the client logs in
// again (after the control's event, not inside it) to get every state; a
// drop while that login's stream runs is not told again.
TEST_F(QorFireTest, StatesBeyondTheBoundAreDroppedToldOnceAndAskedForAgain)
{
    // The relogin reuses the current server, user and password, as `oneLogin` expects.
    state.strCurServer = QStringLiteral("fire-host:6000");
    state.strCurUser = QStringLiteral("guard");
    state.strCurPasswd = QStringLiteral("pw");
    // Picks out the disconnect and connect calls in order. For each connect it keeps the server,
    // user and password.
    const auto logins = [this] {
        QStringList out;
        for (const auto& call : fake.calls) {
            if (call.method == QLatin1String("DisConnectToServer"))
                out << call.method;
            else if (call.method == QLatin1String("ConnectToServer"))
                out << call.method + QLatin1Char(' ') + call.args.at(0).toString() + QLatin1Char(' ')
                        + call.args.at(1).toString() + QLatin1Char(' ') + call.args.at(2).toString();
        }
        return out;
    };
    const QStringList oneLogin { QStringLiteral("DisConnectToServer"),
        QStringLiteral("ConnectToServer fire-host:6000 guard pw") };

    // One fire state comes first. Then bound more plain states overflow the queue. The queue never
    // holds more than bound at any point, and afterwards only the fire state is left.
    const int bound = DeviceStateCoalescer::MaxWaitingStates;
    fake.sink->OnFireDeviceEvent(1, QStringLiteral("00100103"), QStringLiteral("2026-12-15 09:00:00 Hall"),
        DeviceEventProcessor::Fire, QString(), QString(), QString(), 0);
    for (int id = 1; id <= bound; ++id) {
        fake.sink->OnFireDeviceEvent(
            2, QString::number(id), QStringLiteral("t"), 0, QString(), QString(), QString(), 0);
        ASSERT_LE(state.colDevEvents.Count(), bound);
    }
    ASSERT_EQ(state.colDevEvents.Count(), 1);
    EXPECT_EQ(state.colDevEvents.Item(1)->mDeviceNumber, QStringLiteral("00100103"));
    // The drop is told once, in the message log and as the status text of panel 1.
    EXPECT_EQ(view.logLines, QStringList { ClsQorFire::StatesDroppedText });
    EXPECT_EQ(view.statusTexts, QStringList { QStringLiteral("1 ") + ClsQorFire::StatesDroppedText });
    // No relogin happens inside the event itself. It runs only once the event loop processes
    // pending events.
    EXPECT_TRUE(logins().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(logins(), oneLogin);

    // System notices pass their bound while the new login's stream runs.
    for (int i = 0; i <= ClsQorFire::MaxWaitingNotices; ++i)
        fake.sink->OnFireSystemEvent(1, qor::proto::SYSEVT_DEVICE_COUNT, 50);
    // More than MaxWaitingNotices device-count notices are dropped altogether. The drop causes
    // another relogin but no second notice.
    EXPECT_TRUE(state.colSysEvents.isEmpty());
    EXPECT_EQ(view.logLines.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(logins(), oneLogin + oneLogin);

    // Once a stream has ended, the next drop is told again.
    fake.sink->OnFireSystemEvent(1, qor::proto::SYSEVT_DEVICE_COUNT, 0);
    for (int i = 0; i <= ClsQorFire::MaxWaitingNotices; ++i)
        fake.sink->OnFireSystemEvent(1, qor::proto::SYSEVT_DOWNLOAD, 7);
    EXPECT_EQ(view.logLines.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(logins(), oneLogin + oneLogin + oneLogin);
}

// Command results and log rows are answers: those beyond the bound are not
// queued, and the operator is told once until the queue has emptied.
TEST_F(QorFireTest, AnswersBeyondTheirBoundAreLeftOutAndToldOnceUntilTheQueueEmpties)
{
    struct Case {
        const char* name;
        std::function<void(const QString& text)> raise;
        std::function<int()> count;
        std::function<void()> empty;
        int maxRecords;
        qsizetype maxText;
        QString told;
        // For log rows this is 5 for "guard", 4 for "Fire", 1 for "1" and 19 for the time, 29
        // characters in all.
        int otherChars; // the record's texts beside the one raised
    };
    const Case cases[] = {
        { "command results", [this](const QString& text) { fake.sink->OnFireCommandEvent(1, text, 0); },
            [this] { return state.colCmdEvents.Count(); }, [this] { state.colCmdEvents.Clear(); },
            ClsQorFire::MaxWaitingResults, ClsQorFire::MaxWaitingResultText, ClsQorFire::ResultsDroppedText, 0 },
        { "log rows",
            [this](const QString& text) {
                fake.sink->OnFireSyslogEvent(QStringLiteral("guard"), QStringLiteral("Fire"), text, QStringLiteral("1"),
                    QStringLiteral("2026-12-15 09:00:00"));
            },
            [this] { return state.colSyslogs.Count(); }, [this] { state.colSyslogs.Clear(); },
            ClsQorFire::MaxWaitingLogRows, ClsQorFire::MaxWaitingLogText, ClsQorFire::LogRowsDroppedText,
            5 + 4 + 1 + 19 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.logLines.clear();
        // Three past the bound are left out, but the operator is told only once.
        for (int i = 0; i < c.maxRecords + 3; ++i)
            c.raise(QStringLiteral("Mute"));
        EXPECT_EQ(c.count(), c.maxRecords);
        EXPECT_EQ(view.logLines, QStringList { c.told });
        // Taken as the program takes them: one is admitted again, and the
        // next refusal is told.
        c.empty();
        // After the queue empties, a record is admitted again, and no further notice is written
        // for it.
        c.raise(QStringLiteral("Mute"));
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(view.logLines.size(), 1);
        c.empty();

        // Texts as long as the wire allows pass the bound of text first.
        const QString longest(1 << 20, QLatin1Char('x'));
        // Each record costs its characters times two bytes. A log row with the 1,048,576-character
        // text costs (1,048,576 + 29) × 2 = 2,097,210 bytes, and fit is how many such records the
        // text bound holds.
        const qsizetype fit = c.maxText / ((longest.size() + c.otherChars) * qsizetype(sizeof(QChar)));
        for (int i = 0; i < fit + 3; ++i)
            c.raise(longest);
        EXPECT_EQ(c.count(), fit);
        // The queue emptied between the two rounds, so this refusal is told a second time.
        EXPECT_EQ(view.logLines, (QStringList { c.told, c.told }));
        c.empty();
    }
}

// While the wrapper lives it exposes the fake, has advised once and holds at least one reference.
// When it is destroyed it unadvises once, clears the sink and gives back every reference.
TEST(QorFireLifetime, TheWrapperTakesItsSinkOffAndGivesBackEveryReference)
{
    FakeFireApiCtl fake;
    QuietMonitorView main;
    MonitorState state;
    {
        ClsQorFire wrapper(state, main, [&](IQorFireApiCtl** pp) { return fake.Create(pp); });
        EXPECT_EQ(wrapper.qorapi(), static_cast<IQorFireApiCtl*>(&fake));
        EXPECT_EQ(fake.advises, 1);
        ASSERT_NE(fake.sink, nullptr);
        EXPECT_GE(fake.refs, 1u);
    }
    EXPECT_EQ(fake.unadvises, 1);
    EXPECT_EQ(fake.sink, nullptr);
    EXPECT_EQ(fake.refs, 0u);
}

// Each case must make the constructor throw with a given HRESULT. A factory error passes through
// as it is. S_OK without an object, or an empty factory, gives E_POINTER. A refused advise gives
// the advise's own error.
TEST(QorFireLifetime, AControlThatCannotBeMadeOrHeardMakesNoWrapper)
{
    QuietMonitorView main;
    MonitorState state;
    struct Case {
        const char* name;
        std::function<HRESULT(IQorFireApiCtl**)> create;
        HRESULT expected;
    };
    FakeFireApiCtl deaf;
    deaf.adviseResult = CONNECT_E_CANNOTCONNECT;
    const Case cases[] = {
        { "not registered",
            [](IQorFireApiCtl** pp) {
                *pp = nullptr;
                return REGDB_E_CLASSNOTREG;
            },
            REGDB_E_CLASSNOTREG },
        { "success without an object",
            [](IQorFireApiCtl** pp) {
                *pp = nullptr;
                return S_OK;
            },
            E_POINTER },
        { "no creation function", {}, E_POINTER },
        { "events refused", [&](IQorFireApiCtl** pp) { return deaf.Create(pp); }, CONNECT_E_CANNOTCONNECT },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ClsQorFire wrapper(state, main, c.create);
            ADD_FAILURE() << "a wrapper was made";
        } catch (const FireApiError& e) {
            EXPECT_EQ(e.hr(), c.expected);
        }
    }
    // The refused control was asked once for events and then released.
    EXPECT_EQ(deaf.advises, 1);
    EXPECT_EQ(deaf.refs, 0u); // the control that could not be heard was released
}

// FireApi() with the control library built beside the tests, registered in a
// registry of the test's own.
class QorFireRealControl : public ::testing::Test
{
protected:
    // Saves any existing QORFIRE_REGISTRY_DIR and points it at a temporary directory, so
    // registration stays inside the test. Then it loads the control library from the tests' binary
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldRegistry = qEnvironmentVariableIsSet("QORFIRE_REGISTRY_DIR")
            ? std::optional<QByteArray>(qgetenv("QORFIRE_REGISTRY_DIR"))
            : std::nullopt;
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(dir.path()));
        library.setFileName(QDir(qortest::binDir()).filePath(QStringLiteral("QorFireApi")));
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    }
    // Puts back the earlier value, or unsets the variable if there was none, so later tests see
    // the environment as it was.
    void TearDown() override
    {
        if (oldRegistry)
            qputenv("QORFIRE_REGISTRY_DIR", *oldRegistry);
        else
            qunsetenv("QORFIRE_REGISTRY_DIR");
    }

    // Looks up an exported function by name and casts it to the given type. The result is null if
    // the library does not export it.
    template <typename Fn> Fn entry(const char* name) { return reinterpret_cast<Fn>(library.resolve(name)); }

    QTemporaryDir dir;
    std::optional<QByteArray> oldRegistry;
    QLibrary library; // stays loaded, as an in-process server does
};

TEST_F(QorFireRealControl, FireApiMakesTheRegisteredControlAndTriesAgainAfterAFailure)
{
    auto canUnloadNow = entry<DllCanUnloadNowFn>("DllCanUnloadNow");
    auto registerServer = entry<DllRegisterServerFn>("DllRegisterServer");
    ASSERT_TRUE(canUnloadNow && registerServer);

    // A port that refuses: bound, never listening, held for the test.
    const int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(refusing, 0);
    // A zeroed address asks for port 0, so the system picks a free loopback port, and getsockname
    // reads it back. The socket never listens, so connecting to the port is refused.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    {
        QuietMonitorView main;
        MonitorState state;
        // A link without a factory is refused when it is made.
        EXPECT_THROW(FireApiLink(state, main, {}), std::invalid_argument);
        FireApiLink link(state, main, ClsQorFire::CreateRegisteredControl);
        // Not registered yet: the use fails with the reason and leaves nothing.
        try {
            // Before registration, making the control fails with REGDB_E_CLASSNOTREG, and the link
            // keeps no wrapper.
            link.FireApi();
            ADD_FAILURE() << "made a control that is not registered";
        } catch (const FireApiError& e) {
            EXPECT_EQ(e.hr(), REGDB_E_CLASSNOTREG);
        }
        EXPECT_FALSE(link.HasFireApi());

        // Once registered, the next FireApi() makes the wrapper and keeps it. Later calls return
        // the same object.
        ASSERT_EQ(registerServer(), S_OK);
        ClsQorFire& api = link.FireApi();
        EXPECT_TRUE(link.HasFireApi());
        EXPECT_EQ(&link.FireApi(), &api);
        // The library reports it cannot unload while the control is alive.
        EXPECT_EQ(canUnloadNow(), S_FALSE);

        EXPECT_FALSE(api.IsConnected());

        // The control's own events reach the queues: a refused attempt is a
        // connection notice.
        ASSERT_TRUE(api.ConnectToServer(
            QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("guard"), QStringLiteral("pw")));
        // The connection attempt runs in the background, so the test waits up to 30 seconds for
        // its notice to be queued.
        ASSERT_TRUE(qortest::waitUntil([&] { return !state.colSysEvents.isEmpty(); }, std::chrono::seconds(30)));
        const ClsSysEvent& ev = *state.colSysEvents.Item(1);
        EXPECT_EQ(ev.mConrollerID, 1);
        EXPECT_EQ(ev.mEventType, qor::proto::SYSEVT_CONNECTION);
        EXPECT_EQ(ev.mValue, 7); // the attempt failed
        EXPECT_FALSE(api.IsConnected());
        EXPECT_TRUE(api.DisConnectToServer());
    }
    // The wrapper died with the state and released the control.
    EXPECT_EQ(canUnloadNow(), S_OK);
    ::close(refusing);
}
