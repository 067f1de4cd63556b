// The driver against the simulated panels over a real pseudo-terminal, in
// this process. The poll and reply timers are set far out and stepped by
// hand (pollNow, expireReply), and the driver's clock is the test's, so
// nothing here depends on the real clock.

#include "FacpLinkDriver.h"
#include "LinkTestSupport.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qor::facp;
using namespace linktest;

namespace {

// The serial port the driver opens. SimulatedLine sets QORFIRE_COM7 to its link path.
constexpr int PORT = 7;
constexpr quint8 ADDRESS = 1;

// Fixture with a fresh line, sink and driver for each test. Its helpers step the driver's timers
// by hand and wait for the simulator, so each test reads as a sequence of exchanges.
class DriverLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The line is opened before the driver exists, so the link is already in place when
        // OpenLink looks for the device.
        ASSERT_TRUE(line.open(&error)) << error.toStdString();
        // The driver reads clockMs through a pointer, so a test moves time just by adding to the
        // field.
        driver = std::make_unique<FacpLinkDriver>(steppedTiming(&clockMs));
        ASSERT_TRUE(driver->Advise(&sink, &cookie));
    }

    // Opens the link and waits for both the callback and the link-OK event. It then clears the
    // events, so each test counts only what comes after the handshake.
    void openLink()
    {
        Result opened;
        ASSERT_EQ(callDriver([&] { return driver->OpenLink(PORT, ADDRESS, 25, 445, opened.callback()); }),
            FACP_RESULT_PENDING);
        ASSERT_TRUE(qortest::waitUntil([&] { return opened.value.has_value(); }));
        ASSERT_EQ(*opened.value, CMD_RESULT_SUCCESSFUL);
        ASSERT_TRUE(qortest::waitUntil([&] { return !sink.events.empty(); }));
        ASSERT_EQ(sink.events.back().code, FACP_EVT_COMM_OK);
        sink.events.clear();
    }

    // Waits until the simulator has seen `count` more requests.
    bool simulatorReceived(int before, int count = 1)
    {
        // requestsReceived only grows, so waiting until it reaches before + count means that many
        // new requests were read.
        return qortest::waitUntil([&] { return line.sim.requestsReceived() >= before + count; });
    }

    // One poll round: polls, and lets the answers (and the polls that fetch
    // further events) come in until the driver has nothing outstanding.
    void pollRound()
    {
        // The count is taken before pollNow, so a request already on its way is not counted as
        // this poll.
        const int before = line.sim.requestsReceived();
        driver->pollNow();
        ASSERT_TRUE(simulatorReceived(before));
        // The round ends only when nothing is outstanding, which covers the follow-up polls that
        // fetch further waiting events.
        ASSERT_TRUE(qortest::waitUntil([&] { return !driver->requestOutstanding(); }));
    }

    // A failed poll: the poll goes out, the panel keeps quiet, the reply
    // timer runs out.
    void failedPoll()
    {
        const int before = line.sim.requestsReceived();
        driver->pollNow();
        // The request is outstanding right after pollNow returns, before the event loop has run.
        ASSERT_TRUE(driver->requestOutstanding());
        ASSERT_TRUE(simulatorReceived(before));
        // The short spin gives a late answer the chance to arrive, so the expiry really follows
        // silence rather than racing a reply.
        qortest::spinFor(std::chrono::milliseconds(5));
        driver->expireReply();
    }

    // Event codes in arrival order, so a whole sequence can be compared in one assertion.
    std::vector<qint32> codes() const
    {
        std::vector<qint32> out;
        for (const auto& e : sink.events)
            out.push_back(e.code);
        return out;
    }

    // The driver's clock in milliseconds; tests move it.
    qint64 clockMs = 0;
    // Members are destroyed in reverse order, so the driver, declared last, goes before the sink
    // and the line it talks to.
    SimulatedLine line { PORT };
    RecordingSink sink;
    quint32 cookie = 0;
    std::unique_ptr<FacpLinkDriver> driver;
};

// One driver command under the name the simulator's "answer" setting uses for its request.
struct CommandCall {
    const char* name; // the simulator's name for the request
    std::function<qint32(IFacpLinkDriver&, IFacpLinkDriver::ResultCallback)> call;
};

const std::vector<CommandCall>& commandCalls()
{
    // SendPanelCommand appears twice, with codes 2 and 3; the simulator answers both under
    // "command". ClearPanel is the only call without an address.
    static const std::vector<CommandCall> calls = {
        { "reset", [](IFacpLinkDriver& d, auto cb) { return d.ResetPanel(ADDRESS, cb); } },
        { "mute", [](IFacpLinkDriver& d, auto cb) { return d.MutePanel(ADDRESS, cb); } },
        { "clear", [](IFacpLinkDriver& d, auto cb) { return d.ClearPanel(cb); } },
        { "time", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(ADDRESS, 24, 12, 31, 23, 59, cb); } },
        { "state", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelState(ADDRESS, -1, 0, -1, cb); } },
        { "device",
            [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState(QStringLiteral("00100112"), 2, cb); } },
        { "command", [](IFacpLinkDriver& d, auto cb) { return d.SendPanelCommand(ADDRESS, 2, 0, cb); } },
        { "command", [](IFacpLinkDriver& d, auto cb) { return d.SendPanelCommand(ADDRESS, 3, 0, cb); } },
    };
    return calls;
}

} // namespace

TEST_F(DriverLink, OpenLinkMakesTheHandshakeAndReportsTheLink)
{
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_CLOSED);
    Result opened;
    EXPECT_EQ(
        callDriver([&] { return driver->OpenLink(PORT, ADDRESS, 25, 445, opened.callback()); }), FACP_RESULT_PENDING);
    // The link counts as open from OpenLink on, before the handshake's answer has come.
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_OPEN) << "open while the handshake runs";
    ASSERT_TRUE(qortest::waitUntil([&] { return opened.value.has_value() && !sink.events.empty(); }));
    EXPECT_EQ(*opened.value, CMD_RESULT_SUCCESSFUL);
    // The callback comes from the event loop, never from inside OpenLink.
    EXPECT_FALSE(opened.insideDriverCall);
    EXPECT_EQ(line.sim.linkAddress(), ADDRESS);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].code, FACP_EVT_COMM_OK);
    EXPECT_EQ(sink.events[0].address, ADDRESS);
    // reserved carries the serial port, so a sink can tell links apart.
    EXPECT_EQ(sink.events[0].reserved, PORT);
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_OPEN);

    // A second open while open is refused as busy, from the event loop.
    Result again;
    // BUSY is both returned at once and delivered later through the callback. A caller with a
    // callback therefore always gets the callback as well.
    EXPECT_EQ(callDriver([&] { return driver->OpenLink(PORT, ADDRESS, 25, 445, again.callback()); }), CMD_RESULT_BUSY);
    EXPECT_FALSE(again.value.has_value());
    ASSERT_TRUE(qortest::waitUntil([&] { return again.value.has_value(); }));
    EXPECT_EQ(*again.value, CMD_RESULT_BUSY);
    EXPECT_FALSE(again.insideDriverCall);

    // Closing a port other than the open one is a parameter error and leaves this link open.
    EXPECT_EQ(driver->CloseLink(PORT + 1), CMD_RESULT_PARAM_INVALID);
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_OPEN);
    EXPECT_EQ(driver->CloseLink(PORT), CMD_RESULT_SUCCESSFUL);
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_CLOSED);
    EXPECT_EQ(driver->CloseLink(PORT), CMD_RESULT_SUCCESSFUL) << "closing a closed link";

    // Commands on a closed link fail at once with a communication error.
    Result closed;
    // With the link closed, the error is known at once, so it is returned and also delivered later
    // through the callback.
    EXPECT_EQ(callDriver([&] { return driver->ResetPanel(ADDRESS, closed.callback()); }), CMD_RESULT_COM_ERROR);
    ASSERT_TRUE(qortest::waitUntil([&] { return closed.value.has_value(); }));
    EXPECT_EQ(*closed.value, CMD_RESULT_COM_ERROR);

    // And it opens again.
    openLink();
}

TEST_F(DriverLink, OpenLinkFailures)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(qortest::writeFile(plainFile, "not a terminal"));

    // One way OpenLink can fail: the device and the simulator's setting to use, then the results
    // expected at once and through the callback.
    struct Case {
        const char* name;
        const char* simCommand; // told to the simulator first, or null
        QString device; // QORFIRE_COM7 for this case, or empty for the simulator
        quint8 port;
        quint8 address;
        qint32 immediate; // what OpenLink returns
        qint32 result; // what the callback gets
        bool expire; // the reply timer has to run out
    };
    // Device errors and bad parameters are known before anything is sent, so OpenLink returns the
    // final result at once. A handshake failure needs the panel's answer, so it returns pending
    // first. The "answer open" codes are 7 refused, 5 damaged and 6 silent.
    const std::vector<Case> table = {
        { "missing device", nullptr, dir.filePath(QStringLiteral("nothing")), PORT, ADDRESS, CMD_RESULT_RS232_ERROR,
            CMD_RESULT_RS232_ERROR, false },
        { "not a terminal", nullptr, plainFile, PORT, ADDRESS, CMD_RESULT_RS232_ERROR, CMD_RESULT_RS232_ERROR, false },
        { "port 0", nullptr, {}, 0, ADDRESS, CMD_RESULT_PARAM_INVALID, CMD_RESULT_PARAM_INVALID, false },
        { "address 0", nullptr, {}, PORT, 0, CMD_RESULT_PARAM_INVALID, CMD_RESULT_PARAM_INVALID, false },
        { "handshake refused", "answer open 7", {}, PORT, ADDRESS, FACP_RESULT_PENDING, CMD_RESULT_HANDSHAKE_FAILED,
            false },
        { "handshake damaged", "answer open 5", {}, PORT, ADDRESS, FACP_RESULT_PENDING, CMD_RESULT_HANDSHAKE_FAILED,
            false },
        { "handshake unanswered", "answer open 6", {}, PORT, ADDRESS, FACP_RESULT_PENDING, CMD_RESULT_HANDSHAKE_FAILED,
            true },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // Set before each open so the driver looks up this case's device; empty cases use the
        // simulator's link.
        qputenv("QORFIRE_COM7", (c.device.isEmpty() ? line.linkPath() : c.device).toLocal8Bit());
        if (c.simCommand)
            line.command(QString::fromLatin1(c.simCommand));
        Result opened;
        const int before = line.sim.requestsReceived();
        EXPECT_EQ(
            callDriver([&] { return driver->OpenLink(c.port, c.address, 25, 445, opened.callback()); }), c.immediate);
        // Only the silent handshake needs the reply timer forced, and only after the simulator has
        // read the request.
        if (c.expire) {
            ASSERT_TRUE(simulatorReceived(before));
            driver->expireReply();
        }
        ASSERT_TRUE(qortest::waitUntil([&] { return opened.value.has_value(); }));
        EXPECT_EQ(*opened.value, c.result);
        EXPECT_FALSE(opened.insideDriverCall);
        // calls counts the callback's runs, so each failure must be reported exactly once.
        EXPECT_EQ(opened.calls, 1);
        // Every failure leaves the link closed, including a failed handshake on a device that did
        // open.
        EXPECT_EQ(driver->GetLinkState(), LINK_STATE_CLOSED);
        if (c.result == CMD_RESULT_RS232_ERROR) {
            EXPECT_FALSE(driver->lineError().isEmpty());
        }
        // Sets the handshake answer back to "accepted", so the next case starts clean and only its
        // own setting applies.
        line.command(QStringLiteral("answer open 0"));
    }
    EXPECT_TRUE(sink.events.empty()) << "a failed open raises no event";
    // Points the port back at the simulator, so the final open shows that none of the failures
    // left stale state behind.
    qputenv("QORFIRE_COM7", line.linkPath().toLocal8Bit());
    openLink();
}

TEST_F(DriverLink, EveryCommandWithEveryPanelResult)
{
    openLink();
    // 0 accepted; 1, 2, 4, 7 refused by the panel with that code; 5 a
    // damaged answer; 6 no answer.
    const std::vector<std::pair<int, qint32>> answers = {
        { 0, CMD_RESULT_SUCCESSFUL },
        { 1, CMD_RESULT_BUSY },
        { 2, CMD_RESULT_PARAM_INVALID },
        { 4, CMD_RESULT_COM_ERROR },
        { 5, CMD_RESULT_REPLY_ERROR },
        { 6, CMD_RESULT_REPLY_TIMEOUT },
        { 7, 7 },
    };
    // Every command is tried with every answer: 8 calls times 7 answers gives 56 round trips, each
    // waiting for its request to reach the simulator.
    for (const CommandCall& command : commandCalls()) {
        for (const auto& [told, expected] : answers) {
            SCOPED_TRACE(std::string(command.name) + " answered " + std::to_string(told));
            // The setting holds for every later request of that name until it is set back to 0
            // after the inner loop.
            line.command(QStringLiteral("answer %1 %2").arg(QLatin1String(command.name)).arg(told));
            Result result;
            const int before = line.sim.requestsReceived();
            EXPECT_EQ(callDriver([&] { return command.call(*driver, result.callback()); }), FACP_RESULT_PENDING);
            ASSERT_TRUE(simulatorReceived(before));
            // Answer 6 means the panel stays silent, so the result must still be missing until the
            // reply timer is forced out.
            if (told == 6) {
                qortest::spinFor(std::chrono::milliseconds(5));
                EXPECT_FALSE(result.value.has_value());
                driver->expireReply();
            }
            ASSERT_TRUE(qortest::waitUntil([&] { return result.value.has_value(); }));
            // A refusal code with no result of its own, such as 7, reaches the callback unchanged.
            EXPECT_EQ(*result.value, expected);
            EXPECT_EQ(result.calls, 1);
            EXPECT_FALSE(result.insideDriverCall);
            // After each result nothing is outstanding, so the next command goes out at once.
            EXPECT_FALSE(driver->requestOutstanding());
        }
        line.command(QStringLiteral("answer %1 0").arg(QLatin1String(command.name)));
    }
    // A late answer to a request that already timed out is not taken for
    // the next request's answer.
    Result timedOut, next;
    // The reset's answer is set back to 0, so the panel does answer. Expiring the timer before the
    // event loop reads that answer leaves it behind as a late reply.
    driver->ResetPanel(ADDRESS, timedOut.callback());
    driver->expireReply(); // before the panel's answer is read
    EXPECT_EQ(timedOut.value, CMD_RESULT_REPLY_TIMEOUT);
    line.command(QStringLiteral("answer mute 4"));
    driver->MutePanel(ADDRESS, next.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return next.value.has_value(); }));
    // COM_ERROR comes from the mute's own answer 4, which shows the reset's late success was not
    // taken as the mute's answer.
    EXPECT_EQ(*next.value, CMD_RESULT_COM_ERROR);
}

TEST_F(DriverLink, ChecksMadeAtOnce)
{
    openLink();
    struct Case {
        const char* name;
        std::function<qint32(IFacpLinkDriver&, IFacpLinkDriver::ResultCallback)> call;
    };
    // Addresses of 0, out-of-range time fields, device states 4, 7 and -1, malformed device ids
    // and command 9 are refused before sending. Device states 0 and 2 and commands 2 and 3 are
    // used elsewhere and pass.
    const std::vector<Case> invalid = {
        { "reset address 0", [](IFacpLinkDriver& d, auto cb) { return d.ResetPanel(0, cb); } },
        { "mute address 0", [](IFacpLinkDriver& d, auto cb) { return d.MutePanel(0, cb); } },
        { "time month 13", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(1, 24, 13, 1, 0, 0, cb); } },
        { "time day 0", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(1, 24, 1, 0, 0, 0, cb); } },
        { "time hour 24", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(1, 24, 1, 1, 24, 0, cb); } },
        { "time minute 60", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(1, 24, 1, 1, 0, 60, cb); } },
        { "time year 100", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelTime(1, 100, 1, 1, 0, 0, cb); } },
        { "state address 0", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelState(0, 1, 0, 0, cb); } },
        { "device state 4", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState("00100112", 4, cb); } },
        { "device state 7", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState("00100112", 7, cb); } },
        { "device state -1", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState("00100112", -1, cb); } },
        { "device id short", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState("0010011", 0, cb); } },
        { "device id letter", [](IFacpLinkDriver& d, auto cb) { return d.SetPanelDeviceState("0010011A", 0, cb); } },
        { "command 9", [](IFacpLinkDriver& d, auto cb) { return d.SendPanelCommand(1, 9, 0, cb); } },
        { "command address 0", [](IFacpLinkDriver& d, auto cb) { return d.SendPanelCommand(0, 3, 0, cb); } },
    };
    // Counted once before the table, so a single comparison afterwards covers all fifteen calls.
    const int before = line.sim.requestsReceived();
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        Result result;
        EXPECT_EQ(callDriver([&] { return c.call(*driver, result.callback()); }), CMD_RESULT_PARAM_INVALID);
        // The refusal is returned at once, but the callback must not have run yet; it comes later
        // from the event loop.
        EXPECT_FALSE(result.value.has_value()) << "never called from inside the call";
        ASSERT_TRUE(qortest::waitUntil([&] { return result.value.has_value(); }));
        EXPECT_EQ(*result.value, CMD_RESULT_PARAM_INVALID);
    }
    // The spin gives any stray request time to reach the simulator before the count is compared.
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(line.sim.requestsReceived(), before) << "nothing invalid goes on the line";

    // Panel-level ids with "*" pass.
    Result star;
    // The star form stands for a panel-level id and passes the id check that refused the short and
    // letter ids above.
    EXPECT_EQ(driver->SetPanelDeviceState(QStringLiteral("***00713"), 0, star.callback()), FACP_RESULT_PENDING);
    ASSERT_TRUE(qortest::waitUntil([&] { return star.value.has_value(); }));

    // A poll on the wire does not make a command busy: it waits for the poll.
    line.command(QStringLiteral("silent on"));
    const int polled = line.sim.requestsReceived();
    driver->pollNow();
    ASSERT_TRUE(simulatorReceived(polled));
    Result afterPoll;
    // Pending rather than busy: the mute waits behind the poll already on the wire.
    EXPECT_EQ(driver->MutePanel(ADDRESS, afterPoll.callback()), FACP_RESULT_PENDING);
    line.command(QStringLiteral("silent off"));
    driver->expireReply(); // the poll fails; the mute goes out
    ASSERT_TRUE(qortest::waitUntil([&] { return afterPoll.value.has_value(); }));
    EXPECT_EQ(*afterPoll.value, CMD_RESULT_SUCCESSFUL);

    // Closing the link answers the outstanding command.
    line.command(QStringLiteral("answer reset 6"));
    Result cut;
    // With "answer reset 6", the panel stays silent, so this reset is still outstanding when the
    // link closes.
    EXPECT_EQ(driver->ResetPanel(ADDRESS, cut.callback()), FACP_RESULT_PENDING);
    EXPECT_EQ(callDriver([&] { return driver->CloseLink(PORT); }), CMD_RESULT_SUCCESSFUL);
    // Even the answer that closing forces on the outstanding command comes later from the event
    // loop, not inside CloseLink.
    EXPECT_FALSE(cut.value.has_value());
    ASSERT_TRUE(qortest::waitUntil([&] { return cut.value.has_value(); }));
    // A command cut off by closing gets COM_ERROR, not a timeout.
    EXPECT_EQ(*cut.value, CMD_RESULT_COM_ERROR);
}

TEST_F(DriverLink, EventsArriveInOrderOnTheEventLoop)
{
    openLink();
    line.command(QStringLiteral("fire 1 00100112"));
    // An event with non-ASCII UTF-8 text, to check that the text reaches the sink unchanged.
    line.command(QString::fromUtf8("event 200 6 0 Zone 1 smoke: \xC3\xA9vacuer"));
    // Sets panel 1's state byte to 0x81, which comes back later as the value of a STATE event.
    line.command(QStringLiteral("state 1 0x81"));
    line.command(QStringLiteral("fault 2 00200301"));
    // A raw event code and a negative value, to check that both reach the sink without change.
    line.command(QStringLiteral("event 1 0x402 -7 00100112"));
    line.command(QStringLiteral("evacuate 1"));
    pollRound();
    // ReceivedEvent's == ignores reserved and the two flags, so the 0 here matches the port each
    // event really carries; the loop below checks the port.
    const std::vector<ReceivedEvent> expected = {
        { 0, 1, FACP_EVT_FIRE, QStringLiteral("00100112"), 0 },
        { 0, 200, FACP_EVT_BEAM_INFO, QString::fromUtf8("Zone 1 smoke: \xC3\xA9vacuer"), 0 },
        { 0, 1, FACP_EVT_STATE, QString(), 0x81 },
        { 0, 2, FACP_EVT_FAULT, QStringLiteral("00200301"), 0 },
        { 0, 1, 0x402, QStringLiteral("00100112"), -7 },
        { 0, 1, FACP_EVT_EVACUATE, QString(), 0 },
    };
    // The six events come from panels 1, 200 and 2 and are compared as a whole, so both content
    // and order must match.
    EXPECT_EQ(sink.events, expected) << "one poll round fetches every waiting event, in order";
    for (const auto& e : sink.events) {
        EXPECT_FALSE(e.insideDriverCall);
        EXPECT_TRUE(e.onMainThread);
        EXPECT_EQ(e.reserved, PORT);
    }
    // After the round, every event has been acknowledged, so none is left waiting in the
    // simulator.
    EXPECT_EQ(line.sim.eventsWaiting(), 0);

    // Accepted commands are followed by the events the panel raises; a
    // reset or device command the centre asked for raises none.
    sink.events.clear();
    // Each command is awaited before the next, so none queues behind another.
    Result reset, device, state, session;
    driver->ResetPanel(ADDRESS, reset.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return reset.value.has_value(); }));
    driver->SetPanelDeviceState(QStringLiteral("00100112"), 2, device.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return device.value.has_value(); }));
    driver->SetPanelState(ADDRESS, -1, 0, 0, state.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return state.value.has_value(); }));
    driver->SendPanelCommand(ADDRESS, 2, 0, session.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return session.value.has_value(); }));
    pollRound();
    // Of the four commands, only SetPanelState and SendPanelCommand 2 leave a STATE event behind.
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_STATE, FACP_EVT_STATE }));
    ASSERT_EQ(sink.events.size(), 2u);
    // 0x81 | 0x01 is 0x81: the byte set earlier, with bit 0 still set after the state command.
    EXPECT_EQ(sink.events[0].value, 0x81 | 0x01);
    // Device state 2 leaves the isolate bit set in the device's conditions in the simulator.
    EXPECT_EQ(line.sim.deviceConditions(ADDRESS, QStringLiteral("00100112")) & FACP_EVT_ISOLATE, FACP_EVT_ISOLATE)
        << "the isolation is carried out";
}

TEST_F(DriverLink, NoReplyPerFailedPollAndLinkOkWhenItAnswersAgain)
{
    openLink();
    pollRound();
    EXPECT_TRUE(sink.events.empty()) << "a panel that keeps answering raises nothing";

    line.command(QStringLiteral("silent on"));
    // The test clock moves a full second after each failure, so each failure is told with its own
    // no-reply notice.
    for (int i = 1; i <= 3; ++i) {
        failedPoll();
        EXPECT_EQ(codes(), std::vector<qint32>(i, FACP_EVT_NO_REPLY));
        clockMs += 1000;
    }
    for (const auto& e : sink.events)
        EXPECT_EQ(e.address, ADDRESS);
    // Silence alone never closes the link.
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_OPEN);

    // What the panel raised while it was quiet is not lost.
    line.command(QStringLiteral("fire 1 00100112"));
    line.command(QStringLiteral("silent off"));
    sink.events.clear();
    pollRound();
    // Link OK comes before the fire fetched in the same round, once the panel answers again.
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_COMM_OK, FACP_EVT_FIRE }));
    pollRound();
    // The second round adds nothing, so the count stays at two.
    EXPECT_EQ(sink.events.size(), 2u) << "link OK only once";

    // A damaged poll answer is a communication error, at once.
    line.command(QStringLiteral("answer poll 5"));
    sink.events.clear();
    // A damaged answer is told in the same round; no timer has to run out.
    pollRound();
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_COMM_ERROR });
    line.command(QStringLiteral("answer poll 0"));
    pollRound();
    // The good answer after the damaged one brings link OK again.
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_COMM_ERROR, FACP_EVT_COMM_OK }));

    // The link test reports either way.
    sink.events.clear();
    Result tested;
    // Command 3 is the link test, which reports link OK when it is answered.
    driver->SendPanelCommand(ADDRESS, 3, 0, tested.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return tested.value.has_value(); }));
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_COMM_OK });
    line.command(QStringLiteral("silent on"));
    Result untested;
    const int before = line.sim.requestsReceived();
    driver->SendPanelCommand(ADDRESS, 3, 0, untested.callback());
    ASSERT_TRUE(simulatorReceived(before));
    driver->expireReply();
    // An unanswered link test gets a timeout as its result and also raises a no-reply event.
    EXPECT_EQ(untested.value, CMD_RESULT_REPLY_TIMEOUT);
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_COMM_OK, FACP_EVT_NO_REPLY }));
}

TEST_F(DriverLink, AnEventWhoseAcknowledgementIsLostComesOnce)
{
    openLink();
    line.command(QStringLiteral("fire 1 00100112"));
    line.command(QStringLiteral("fault 1 00100112"));
    // The panel goes quiet right after it sent the fire: the poll that
    // acknowledges it is not answered.
    sink.onEvent = [&](const ReceivedEvent& e) {
        // Going silent from inside the sink means the poll that would acknowledge the fire is
        // already on its way to a quiet panel.
        if (e.code == FACP_EVT_FIRE)
            line.command(QStringLiteral("silent on"));
    };
    const int before = line.sim.requestsReceived();
    driver->pollNow();
    // Two requests: the poll that fetched the fire and the unanswered poll after it.
    ASSERT_TRUE(simulatorReceived(before, 2));
    driver->expireReply();
    sink.onEvent = {};
    line.command(QStringLiteral("silent off"));
    pollRound();
    // The fire is not reported a second time even though its acknowledgement was lost; the fault
    // follows after the link is OK again.
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_FIRE, FACP_EVT_NO_REPLY, FACP_EVT_COMM_OK, FACP_EVT_FAULT }));
}

TEST_F(DriverLink, LostLineIsASerialErrorUntilTheDeviceIsBack)
{
    openLink();
    // Closing the SimulatedLine destroys the pseudo-terminal, so the driver's serial device loses
    // its far end.
    line.close(); // the far end of the line goes away
    ASSERT_TRUE(qortest::waitUntil([&] { return driver->isLineLost(); }));
    // A lost line leaves the link open; the driver keeps trying the device.
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_OPEN);

    Result lost;
    // While the line is lost, commands fail at once with a serial error.
    EXPECT_EQ(driver->ResetPanel(ADDRESS, lost.callback()), CMD_RESULT_RS232_ERROR);
    ASSERT_TRUE(qortest::waitUntil([&] { return lost.value.has_value(); }));
    EXPECT_EQ(*lost.value, CMD_RESULT_RS232_ERROR);

    // The device is tried again (and the failure told) once a second, however
    // often the poll timer runs.
    driver->pollNow();
    driver->pollNow();
    clockMs += 999;
    driver->pollNow();
    // All three polls fall within 999 ms of the first try, so only one error is told.
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_COMM_ERROR });
    clockMs += 1;
    driver->pollNow();
    // One more millisecond reaches the full second, so the next poll tries the device again and
    // tells the failure once more.
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_COMM_ERROR, FACP_EVT_COMM_ERROR }));

    // The line comes back: the next try opens it again with a handshake.
    ASSERT_TRUE(line.open());
    sink.events.clear();
    // A full second passes, so this poll is allowed to try the device again.
    clockMs += 1000;
    const int before = line.sim.requestsReceived();
    driver->pollNow();
    ASSERT_TRUE(simulatorReceived(before));
    // Reopening runs a handshake, which the simulator sees as a request and the sink sees as link
    // OK.
    ASSERT_TRUE(qortest::waitUntil([&] { return !sink.events.empty(); }));
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_COMM_OK });
    EXPECT_FALSE(driver->isLineLost());
    Result back;
    driver->MutePanel(ADDRESS, back.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return back.value.has_value(); }));
    EXPECT_EQ(*back.value, CMD_RESULT_SUCCESSFUL);
}

TEST_F(DriverLink, ConnectionPoint)
{
    RecordingSink second;
    quint32 secondCookie = 0;
    ASSERT_TRUE(driver->Advise(&second, &secondCookie));
    // Each Advise gives a different cookie.
    EXPECT_NE(secondCookie, cookie);
    // A null sink or a null cookie pointer is refused.
    EXPECT_FALSE(driver->Advise(nullptr, &secondCookie));
    EXPECT_FALSE(driver->Advise(&second, nullptr));

    // The first sink unadvises the second while an event is raised: the
    // second is left out from then on.
    sink.onEvent = [&](const ReceivedEvent&) { driver->Unadvise(secondCookie); };
    // openLink's link-OK event is the one during which the first sink removes the second, so the
    // second never receives it.
    openLink();
    EXPECT_TRUE(second.events.empty());
    // The cookie was already removed, so a second Unadvise of it fails.
    EXPECT_FALSE(driver->Unadvise(secondCookie));
    EXPECT_TRUE(driver->Unadvise(cookie));
    line.command(QStringLiteral("fire 1 00100112"));
    pollRound();
    // With both sinks gone, the fire is fetched but reaches no one.
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(DriverLink, DestroyingTheDriverDropsItsCallbacks)
{
    openLink();
    Result pending, immediate;
    driver->ResetPanel(ADDRESS, pending.callback());
    // Address 0 is refused at once, but its callback is still waiting in the event loop.
    driver->MutePanel(0, immediate.callback());
    // The driver may even go from inside its own event.
    line.command(QStringLiteral("fire 1 00100112"));
    sink.onEvent = [&](const ReceivedEvent& e) {
        if (e.code == FACP_EVT_FIRE)
            driver.reset();
    };
    // Destroyed before the event loop runs, so neither the pending reset's callback nor the
    // waiting refusal is ever delivered.
    driver.reset();
    qortest::spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(pending.calls, 0);
    EXPECT_EQ(immediate.calls, 0);

    driver = std::make_unique<FacpLinkDriver>(steppedTiming(&clockMs));
    // The handler set above is still in place and now applies to this new driver.
    driver->Advise(&sink, &cookie);
    openLink();
    line.command(QStringLiteral("fire 1 00100112"));
    line.command(QStringLiteral("fault 1 00100112"));
    const int before = line.sim.requestsReceived();
    driver->pollNow();
    ASSERT_TRUE(simulatorReceived(before));
    // The handler destroys the driver during the fire event; only the fire is recorded, and the
    // fault behind it is never reported.
    ASSERT_TRUE(qortest::waitUntil([&] { return !driver; }));
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_FIRE });
}

TEST_F(DriverLink, CommandsWaitTheirTurnAndEachGetsItsOwnResult)
{
    openLink();
    line.command(QStringLiteral("answer mute 7"));
    line.command(QStringLiteral("fire 1 00100112"));
    // Results and events in the order they reach the caller.
    std::vector<std::pair<std::string, qint32>> seen;
    // Makes a callback that records its name with the result, so results and events land in one
    // ordered list.
    const auto record = [&seen](std::string name) { return [&seen, name](qint32 r) { seen.emplace_back(name, r); }; };
    sink.onEvent = [&](const ReceivedEvent& e) { seen.emplace_back("event", e.code); };

    EXPECT_EQ(
        callDriver([&] { return driver->SetPanelState(ADDRESS, 1, 0, 0, record("state")); }), FACP_RESULT_PENDING);
    EXPECT_EQ(callDriver([&] { return driver->MutePanel(ADDRESS, record("mute")); }), FACP_RESULT_PENDING);
    // The state command is on the wire, so the mute and the time command wait in the queue.
    EXPECT_EQ(callDriver([&] { return driver->SetPanelTime(ADDRESS, 24, 12, 31, 23, 59, record("time")); }),
        FACP_RESULT_PENDING);
    // Two waiting: the mute and the time command; the state command already on the wire is not
    // counted.
    EXPECT_EQ(driver->commandsQueued(), 2u);
    // Five entries: three results and two events.
    ASSERT_TRUE(qortest::waitUntil([&] { return seen.size() >= 5 && !driver->requestOutstanding(); }));
    // Between two commands the panel is polled, so the fire that waited
    // and the state the panel raised come in between.
    const std::vector<std::pair<std::string, qint32>> expected = {
        { "state", CMD_RESULT_SUCCESSFUL },
        { "event", FACP_EVT_FIRE },
        { "mute", 7 },
        { "event", FACP_EVT_STATE },
        { "time", CMD_RESULT_SUCCESSFUL },
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(driver->commandsQueued(), 0u);
}

TEST_F(DriverLink, TheQueueIsBoundedAndClosingAnswersEveryWaitingCommand)
{
    openLink();
    line.command(QStringLiteral("silent on"));
    // One reset on the wire, MaxQueuedCommands mutes behind it, and one more mute that the full
    // queue refuses.
    std::vector<Result> results(FacpLinkDriver::MaxQueuedCommands + 2);
    EXPECT_EQ(driver->ResetPanel(ADDRESS, results[0].callback()), FACP_RESULT_PENDING);
    for (std::size_t i = 1; i <= FacpLinkDriver::MaxQueuedCommands; ++i)
        EXPECT_EQ(driver->MutePanel(ADDRESS, results[i].callback()), FACP_RESULT_PENDING);
    // The command past the bound is refused as busy at once, while the queue keeps its full size.
    EXPECT_EQ(driver->MutePanel(ADDRESS, results.back().callback()), CMD_RESULT_BUSY);
    EXPECT_EQ(driver->commandsQueued(), FacpLinkDriver::MaxQueuedCommands);

    EXPECT_EQ(callDriver([&] { return driver->CloseLink(PORT); }), CMD_RESULT_SUCCESSFUL);
    ASSERT_TRUE(qortest::waitUntil(
        [&] { return std::all_of(results.begin(), results.end(), [](const Result& r) { return r.calls == 1; }); }));
    // Each waiting command, and the reset on the wire, gets COM_ERROR exactly once when the link
    // closes.
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        EXPECT_EQ(results[i].value, CMD_RESULT_COM_ERROR) << i;
        EXPECT_FALSE(results[i].insideDriverCall);
    }
    // The refused mute keeps its BUSY and is not answered a second time.
    EXPECT_EQ(results.back().value, CMD_RESULT_BUSY);
    EXPECT_EQ(driver->commandsQueued(), 0u);
}

TEST_F(DriverLink, APanelRestartedWithTheLineUpLosesNoEvent)
{
    openLink();
    EXPECT_EQ(driver->panelSession(), line.sim.session()) << "told in the handshake's answer";
    line.command(QStringLiteral("fire 1 00100112"));
    pollRound(); // fetches the fire, and the poll after it acknowledges serial 1
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_FIRE });
    EXPECT_EQ(line.sim.eventsWaiting(), 0);

    // The panel starts again without the line dropping; its next fire has
    // serial 1 again, the serial the driver received last.
    const quint16 before = driver->panelSession();
    line.command(QStringLiteral("restart"));
    line.command(QStringLiteral("fire 1 00100113"));
    sink.events.clear();
    pollRound();
    // Though the new fire's serial equals the last one received, it is reported, because the
    // driver takes the new session from the restarted panel.
    ASSERT_EQ(codes(), std::vector<qint32> { FACP_EVT_FIRE });
    EXPECT_EQ(sink.events[0].text, QStringLiteral("00100113"));
    EXPECT_NE(driver->panelSession(), before);
    EXPECT_EQ(driver->panelSession(), line.sim.session());
    // The acknowledgement reaches the new session, so the restarted panel holds no event.
    EXPECT_EQ(line.sim.eventsWaiting(), 0) << "acknowledged in the new session";

    // And it goes on as before.
    line.command(QStringLiteral("fault 1 00100113"));
    sink.events.clear();
    pollRound();
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_FAULT });
}

TEST_F(DriverLink, FailedPollsAreToldOncePerSecondOfSilence)
{
    // The timers run for real here, quickly; the notices' clock is the
    // test's, so what is counted does not depend on the machine's speed.
    FacpLinkDriver::Timing timing = steppedTiming(&clockMs);
    // Only the intervals run for real; the notice clock is still the test's clockMs.
    timing.pollIntervalMs = 2;
    // Long enough that a busy machine's late answer is never taken for
    // silence while the panel answers.
    timing.replyTimeoutMs = 100;
    driver = std::make_unique<FacpLinkDriver>(timing);
    ASSERT_TRUE(driver->Advise(&sink, &cookie));
    openLink();

    line.command(QStringLiteral("silent on"));
    int before = line.sim.requestsReceived();
    // Ten polls time out for real while clockMs stands still, so all ten fall within one notice
    // second.
    ASSERT_TRUE(simulatorReceived(before, 10));
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_NO_REPLY }) << "ten failed polls within a second, one notice";
    // 999 ms is still inside the second, so the five further failures add no notice.
    clockMs += 999;
    before = line.sim.requestsReceived();
    ASSERT_TRUE(simulatorReceived(before, 5));
    EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_NO_REPLY });
    // The next failure reaches the full second and is told.
    clockMs += 1;
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.size() == 2; }));
    before = line.sim.requestsReceived();
    ASSERT_TRUE(simulatorReceived(before, 5));
    EXPECT_EQ(codes(), (std::vector<qint32> { FACP_EVT_NO_REPLY, FACP_EVT_NO_REPLY }));

    // Answered again: link OK at once, and the next silence is told at once.
    line.command(QStringLiteral("silent off"));
    // The first answered poll brings link OK without waiting for the clock.
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.size() == 3; }));
    EXPECT_EQ(sink.events.back().code, FACP_EVT_COMM_OK);
    line.command(QStringLiteral("silent on"));
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.size() == 4; }));
    EXPECT_EQ(sink.events.back().code, FACP_EVT_NO_REPLY);
}

TEST_F(DriverLink, ThePollTimerAloneFetchesEventsAtOnce)
{
    // The driver as the server makes it polls many times within the
    // centre's budget of 100 ms from panel to client.
    const FacpLinkDriver::Timing defaults;
    // The default poll interval is at most 25 ms.
    EXPECT_LE(defaults.pollIntervalMs, 25);
    EXPECT_EQ(defaults.noticeIntervalMs, 1000);

    FacpLinkDriver::Timing timing = steppedTiming(&clockMs);
    // Only the poll interval is taken from the defaults; the clock stays the test's, and the reply
    // timer stays far out.
    timing.pollIntervalMs = defaults.pollIntervalMs;
    driver = std::make_unique<FacpLinkDriver>(timing);
    ASSERT_TRUE(driver->Advise(&sink, &cookie));
    openLink();
    for (const char* device : { "00100112", "00100113", "00100114" }) {
        sink.events.clear();
        line.command(QStringLiteral("fire 1 %1").arg(QLatin1String(device)));
        // No pollNow here: the running poll timer alone must fetch each fire.
        ASSERT_TRUE(qortest::waitUntil([&] { return !sink.events.empty(); }));
        EXPECT_EQ(codes(), std::vector<qint32> { FACP_EVT_FIRE });
        EXPECT_EQ(sink.events[0].text, QLatin1String(device));
    }
}
