/*
 * Tests how the server core handles client command messages. The Commands fixture logs in
 * accounts, attaches fake link drivers for panel 3 (running) and panel 7 (stopped), and records
 * every facpEventPosted signal. Most tests send MSG_COMMAND messages through a TestClient and wait
 * until the fake driver has completed the expected number of results. They then compare four
 * things with what the test expects: the answers, the driver calls, the new pending syslog rows
 * and the posted events. The LinkLookup tests check which link FindLinkForController returns for
 * networked panels, and which address that link's driver is given.
 */
#include "FacpDriverCodes.h"
#include "MessageIds.h"
#include "ServerLanguage.h"
#include "SessionTestSupport.h"
#include "TestSupport.h"

#include <QDateTime>

#include <functional>
#include <tuple>

using namespace qor::proto;
using namespace sessiontest;

namespace {

// One captured facpEventPosted signal; the defaulted equality lets EXPECT_EQ compare whole vectors
// of them.
struct PostedEvent {
    int address;
    int code;
    QString text;
    bool operator==(const PostedEvent&) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it in failure messages, printing the
// code in hex, e.g. (3, 0x200, "00100201"); std::dec is restored so later output in the same
// stream is not hex.
void PrintTo(const PostedEvent& e, std::ostream* os)
{
    *os << "(" << e.address << ", 0x" << std::hex << e.code << std::dec << ", \"" << qPrintable(e.text) << "\")";
}

class Commands : public CoreFixture
{
protected:
    void SetUp() override
    {
        // The base setup must run first, since addAccount, addLink and the core map used below
        // depend on it.
        CoreFixture::SetUp();
        // Only the last argument differs between the two accounts; the tests expect the one
        // created with 0 to be refused every command with l254's sibling code l255.
        op = addAccount(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("Local"), 1);
        viewer = addAccount(QStringLiteral("viewer"), QStringLiteral("pw"), QStringLiteral("Local"), 0);
        driver = addLink(3);
        // Panel 7 gets a link created with false, which the tests expect to answer "FACP is not
        // online" and never to call.
        stoppedDriver = addLink(7, false);
        // A panel of the table that no link serves.
        core->m_mapControllers[5].m_nID = 5;
        // The handler captures this, so events accumulate across a test until a test clears the
        // vector.
        QObject::connect(
            core.get(), &CFireServerCore::facpEventPosted, [this](int address, int code, const QString& text) {
                events.push_back({ address, code, text });
            });
    }

    // The command name is always the first value; values defaults to an empty std::function, hence
    // the check before calling it.
    static CNetMessage command(const char* name, const std::function<void(CNetMessage&)>& values = {})
    {
        CNetMessage m(MSG_COMMAND);
        m.AddValue(name);
        if (values)
            values(m);
        return m;
    }

    // Sends the command and returns what came back once the driver, if it
    // was called, has given all its results.
    std::vector<QStringList> run(TestClient& client, const CNetMessage& message, size_t driverResults = 0)
    {
        // Taking the count first makes the wait count only this command's results; with
        // driverResults 0 the condition holds at once and sync alone collects the answers. EXPECT
        // rather than ASSERT lets run still return whatever arrived on a timeout.
        const size_t before = driver->completed.size();
        client.send(message);
        EXPECT_TRUE(qortest::waitUntil([&] { return driver->completed.size() >= before + driverResults; }));
        EXPECT_TRUE(client.sync());
        return valuesOf(client.take());
    }

    // Joins user, action, content and controller with '|', e.g. "op|reset|reset a FACP from
    // client|3"; an empty controller leaves a trailing '|', as in "viewer|Connect|Login system|".
    QStringList syslogRows() const
    {
        QStringList rows;
        for (const CSyslogItem& item : core->m_syslog.pending())
            rows << QStringList { item.m_strUser, item.m_strAction, item.m_strContent, item.m_strController }.join('|');
        return rows;
    }

    CUserAccount* op = nullptr;
    CUserAccount* viewer = nullptr;
    qortest::FakeFacpLinkDriver* driver = nullptr;
    qortest::FakeFacpLinkDriver* stoppedDriver = nullptr;
    std::vector<PostedEvent> events;
};

// The unknown "NoSuchCommand" is included so the rights test shows refusal happens for any name,
// not only for commands the server handles.
const char* const AllCommandNames[] = {
    CMD_FORCE_UPDATE_DATA,
    CMD_RESET_CONTROLLER,
    CMD_CLEAR_CONTROLLER,
    CMD_SET_FIRE_SYSTEM_TIME,
    CMD_SET_CONTROLLER_STATE,
    CMD_SET_DEVICE_STATE,
    CMD_MUTE_CONTROLLER,
    CMD_GET_SYSTEM_LOG,
    CMD_GET_DEVICE_VALUE,
    CMD_SET_CONTROLLER_DELAY,
    CMD_CLIENT_OPERATION,
    CMD_ADD_SYSTEM_LOG,
    CMD_CONFIRM_ALARM,
    "NoSuchCommand",
};

// Every name gets the same single refusal, and nothing else happens: no driver call, no syslog row
// beyond the login, no event.
TEST_F(Commands, MonitorOnlyAccountGets255ForEveryCommand)
{
    auto client = loggedInClient("viewer", "pw");
    for (const char* name : AllCommandNames) {
        SCOPED_TRACE(name);
        const auto answers = run(*client, command(name, [](CNetMessage& m) { m.AddValue(3); }));
        EXPECT_EQ(answers, (std::vector<QStringList> { { "7", "s1", "You have not control right!", "l255" } }));
    }
    EXPECT_TRUE(commandCalls(*driver).empty());
    EXPECT_EQ(syslogRows(), QStringList { "viewer|Connect|Login system|" });
    EXPECT_TRUE(events.empty());
}

TEST_F(Commands, PanelWithoutARunningLinkGets254)
{
    auto client = loggedInClient("op", "pw");
    // The three panel numbers cover the three ways a command finds no usable link; all answer l254
    // and only the text separates "absent" from "stopped".
    const struct {
        int panel;
        const char* text;
    } cases[] = {
        { 255, "Doesn't exist this FACP" }, // not in the panel table
        { 5, "Doesn't exist this FACP" }, // in the table, but no link
        { 7, "FACP is not online" }, // its link is stopped
    };
    for (const auto& c : cases) {
        for (const char* name : { CMD_RESET_CONTROLLER, CMD_CLEAR_CONTROLLER, CMD_FORCE_UPDATE_DATA }) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.panel));
            const auto answers = run(*client, command(name, [&](CNetMessage& m) { m.AddValue(c.panel); }));
            EXPECT_EQ(answers,
                (std::vector<QStringList> {
                    { "7", QStringLiteral("s%1").arg(c.panel), QString::fromUtf8(c.text), "l254" } }));
        }
    }
    // Checks the panel lookup did not insert 255 into the map, as operator[] would have.
    EXPECT_EQ(core->m_mapControllers.count(255), 0u) << "the lookup adds no panel";
    EXPECT_TRUE(commandCalls(*driver).empty());
    EXPECT_TRUE(commandCalls(*stoppedDriver).empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(syslogRows(), QStringList { "op|Connect|Login system|" }) << "refusals write no rows";
}

// driverResults is queued into the fake driver in order; the size of calls is also how many
// results run waits for, so cases that never reach the driver leave both empty.
struct CommandCase {
    const char* label;
    std::function<CNetMessage()> message;
    std::deque<qint32> driverResults;
    std::vector<DriverCall> calls;
    std::vector<QStringList> answers;
    QStringList syslog;
    std::vector<PostedEvent> events;
};

// Unlike the fixture's command, values is required here and is called unconditionally.
CNetMessage makeCommand(const char* name, const std::function<void(CNetMessage&)>& values)
{
    CNetMessage m(MSG_COMMAND);
    m.AddValue(name);
    values(m);
    return m;
}

// Each message is a factory so a fresh CNetMessage is built on every loop pass. Across the cases a
// driver result of 0 is what posts an event: reset posts code 3 and mute code 5, while a refused
// result such as 6 or 77 is passed on as l6 or l77 with no event.
std::vector<CommandCase> commandCases()
{
    auto panel3 = [](CNetMessage& m) { m.AddValue(3); };
    // Device states map to action and event code: 0 start/0x20, 1 stop/0x40, 2 isolate/0x200, 3
    // release (no event in its refused case); 7 gives an empty action and no event.
    auto deviceCommand = [](const char* id, int state) {
        return [=] {
            return makeCommand(CMD_SET_DEVICE_STATE, [=](CNetMessage& m) {
                m.AddValue(3);
                m.AddValue(QString::fromUtf8(id));
                m.AddValue(state);
            });
        };
    };
    return {
        { "mute accepted",
            [=] {
                // The extra value 9 changes nothing: this case and the next both make the driver
                // call MutePanel with only "3".
                return makeCommand(CMD_MUTE_CONTROLLER, [](CNetMessage& m) {
                    m.AddValue(3);
                    m.AddValue(9);
                });
            },
            { 0 }, { { "MutePanel", { "3" } } }, { { "7", "s3", "Mute FACP ", "l0" } },
            { "op|mute|Mute FACP  from client|3" }, { { 3, 5, "" } } },
        { "mute refused by the panel", [=] { return makeCommand(CMD_MUTE_CONTROLLER, panel3); }, { 6 },
            { { "MutePanel", { "3" } } }, { { "7", "s3", "Mute FACP ", "l6" } }, { "op|mute|Mute FACP  from client|3" },
            {} },
        { "reset accepted", [=] { return makeCommand(CMD_RESET_CONTROLLER, panel3); }, { 0 },
            { { "ResetPanel", { "3" } } }, { { "7", "s3", "reset a FACP", "l0" } },
            { "op|reset|reset a FACP from client|3" }, { { 3, 3, "" } } },
        { "reset: any other driver value passes on", [=] { return makeCommand(CMD_RESET_CONTROLLER, panel3); }, { 77 },
            { { "ResetPanel", { "3" } } }, { { "7", "s3", "reset a FACP", "l77" } },
            { "op|reset|reset a FACP from client|3" }, {} },
        { "controller state",
            [=] {
                // Of the cases that reach the driver, this is the only one that writes no syslog
                // row and posts no event; the driver's 2 is answered as l2.
                return makeCommand(CMD_SET_CONTROLLER_STATE, [](CNetMessage& m) {
                    m.AddValue(3);
                    m.AddValue(1);
                    m.AddValue(0);
                    m.AddValue(1);
                });
            },
            { 2 }, { { "SetPanelState", { "3", "1", "0", "1" } } }, { { "7", "s3", "Set FACP state ", "l2" } }, {},
            {} },
        { "isolate a device", deviceCommand("00100201", 2), { 0 }, { { "SetPanelDeviceState", { "00100201", "2" } } },
            { { "7", "s3", "isolatedevice:00100201", "l0" } }, { "op|isolate|isolate 00100201 from client|3" },
            { { 3, 0x200, "00100201" } } },
        { "start a device", deviceCommand("00100201", 0), { 0 }, { { "SetPanelDeviceState", { "00100201", "0" } } },
            { { "7", "s3", "startdevice:00100201", "l0" } }, { "op|start|start 00100201 from client|3" },
            { { 3, 0x20, "00100201" } } },
        { "stop a device", deviceCommand("00100201", 1), { 0 }, { { "SetPanelDeviceState", { "00100201", "1" } } },
            { { "7", "s3", "stopdevice:00100201", "l0" } }, { "op|stop|stop 00100201 from client|3" },
            { { 3, 0x40, "00100201" } } },
        { "release a device refused", deviceCommand("00100201", 3), { 1 },
            { { "SetPanelDeviceState", { "00100201", "3" } } }, { { "7", "s3", "releasedevice:00100201", "l1" } },
            { "op|release|release 00100201 from client|3" }, {} },
        { "unknown device state", deviceCommand("00100201", 7), { 0 },
            { { "SetPanelDeviceState", { "00100201", "7" } } }, { { "7", "s3", "device:00100201", "l0" } },
            { "op|| 00100201 from client|3" }, {} },
        { "zone digits rewritten for the driver", deviceCommand("***00713", 2), { 0 },
            { { "SetPanelDeviceState", { "00000713", "2" } } }, { { "7", "s3", "isolatedevice:***00713", "l0" } },
            { "op|isolate|isolate ***00713 from client|3" }, { { 3, 0x200, "***00713" } } },
        // An id that is not eight of 0-9, "*" and "?" never reaches the
        // driver or the log.
        { "device id with letters", deviceCommand("1a2x3456", 2), {}, {},
            { { "7", "s3", "isolatedevice:1a2x3456", "l2" } }, {}, {} },
        { "device id too short", deviceCommand("0010020", 0), {}, {}, { { "7", "s3", "startdevice:0010020", "l2" } },
            {}, {} },
        { "device id too long", deviceCommand("001002011", 1), {}, {}, { { "7", "s3", "stopdevice:001002011", "l2" } },
            {}, {} },
        { "empty device id", deviceCommand("", 3), {}, {}, { { "7", "s3", "releasedevice:", "l2" } }, {}, {} },
        { "device id with a blank", deviceCommand("0010020 ", 2), {}, {},
            { { "7", "s3", "isolatedevice:0010020 ", "l2" } }, {}, {} },
        { "clear: twice, no answer", [=] { return makeCommand(CMD_CLEAR_CONTROLLER, panel3); }, { 0, 0 },
            { { "ClearPanel", {} }, { "ClearPanel", {} } }, {}, {}, {} },
        { "clear: the second goes whatever the first gave", [=] { return makeCommand(CMD_CLEAR_CONTROLLER, panel3); },
            { 4, 0 }, { { "ClearPanel", {} }, { "ClearPanel", {} } }, {}, {}, {} },
        { "force update of a device not in the table",
            [=] {
                return makeCommand(CMD_FORCE_UPDATE_DATA, [](CNetMessage& m) {
                    m.AddValue(3);
                    m.AddValue(QStringLiteral("99999999"));
                    m.AddValue(long(0));
                });
            },
            {}, {}, { { "7", "s3", "ForceUpdateData", "l0" } }, {}, {} },
        { "force update of a device",
            [=] {
                // For a known device a device row comes before the result. The event time
                // "2024-01-02 03:04:05 " and description "hall" join into one value; status 0x10
                // is sent as s16, loop code (1,2) as "001-002" and property 5 as s5.
                return makeCommand(CMD_FORCE_UPDATE_DATA, [](CNetMessage& m) {
                    m.AddValue(3);
                    m.AddValue(QStringLiteral("00200103"));
                    m.AddValue(long(0));
                });
            },
            {}, {},
            { { "4", "s3", "00200103", "2024-01-02 03:04:05 hall", "s16", "03-smoke", "002-east", "001-002", "s5" },
                { "7", "s3", "ForceUpdateData", "l0" } },
            {}, {} },
    };
}

TEST_F(Commands, EveryCommandsDriverCallAnswerLogRowAndEvent)
{
    // This record feeds the force update case; it is written back before every case because the
    // event processor may change it, as a reset does.
    CDeviceStatus device;
    device.m_nController = 3;
    device.m_strEventTime = QStringLiteral("2024-01-02 03:04:05 ");
    device.m_strDescription = QStringLiteral("hall");
    device.m_wStatus = 0x10;
    device.m_strTypeText = QStringLiteral("03-smoke");
    device.m_strZoneText = QStringLiteral("002-east");
    device.SetLoopCode(1, 2);
    device.m_nDevProperty = 5;
    auto client = loggedInClient("op", "pw");
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.label);
        // The event processor acts on the posted events (a reset clears
        // this record); every case starts from the same table.
        core->m_mapDevices[DeviceKey(u"00200103", 3)] = device;
        driver->calls.clear();
        driver->resultQueue = c.driverResults;
        events.clear();
        const size_t syslogBefore = core->m_syslog.pendingCount();
        const size_t completedBefore = driver->completed.size();
        // Passing c.calls.size() waits for every queued driver result before the answers are
        // taken.
        auto answers = run(*client, c.message(), c.calls.size());
        // Let any event posted by the last result through the loop.
        qortest::spinFor(std::chrono::milliseconds(1));
        // What the event processor sends and logs for the posted events is
        // its own matter (its tests check it); here only the command's.
        if (!c.events.empty()) {
            // Only cases that post events drop device and status messages, so the force update
            // case keeps its device row.
            std::erase_if(answers, [](const QStringList& m) {
                return m.value(0) == QString::number(MSG_DEVICE_STATE)
                    || m.value(0) == QString::number(MSG_SYSTEM_STATUS);
            });
        }
        QStringList commandRows = syslogRows().mid(qsizetype(syslogBefore));
        // Rows written under mc_StrFireSystem come from the event processor, not from the command,
        // and are removed.
        commandRows.removeIf([](const QString& row) { return row.startsWith(mc_StrFireSystem + QLatin1Char('|')); });
        EXPECT_EQ(commandCalls(*driver), c.calls);
        // Each call had the driver to itself: none was refused as busy.
        EXPECT_EQ(std::vector<qint32>(driver->completed.begin() + qsizetype(completedBefore), driver->completed.end()),
            std::vector<qint32>(c.driverResults.begin(), c.driverResults.end()));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(commandRows, c.syslog);
        EXPECT_EQ(events, c.events);
    }
    EXPECT_TRUE(commandCalls(*stoppedDriver).empty());
}

// Expected arguments are panel, year minus 2000, month, day, hour and minute, e.g. 2024-01-02
// 03:04 gives 3,24,1,2,3,4; readings before and after the call both count in case the minute turns
// meanwhile.
TEST_F(Commands, SetFireSystemTimeSendsTheServersClock)
{
    auto client = loggedInClient("op", "pw");
    const QDateTime before = QDateTime::currentDateTime();
    const auto answers = run(*client, command(CMD_SET_FIRE_SYSTEM_TIME, [](CNetMessage& m) { m.AddValue(3); }), 1);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(answers, (std::vector<QStringList> { { "7", "s3", "Adjust time of FACP ", "l0" } }));
    EXPECT_EQ(syslogRows().last(), QStringLiteral("op|adjust|Adjust time of FACP  (command)|3"));
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(commandCalls(*driver).size(), 1u);
    auto clockArgs = [](const QDateTime& t) {
        return QStringList { "3", QString::number(t.date().year() - 2000), QString::number(t.date().month()),
            QString::number(t.date().day()), QString::number(t.time().hour()), QString::number(t.time().minute()) };
    };
    const QStringList args = commandCalls(*driver)[0].args;
    EXPECT_TRUE(args == clockArgs(before) || args == clockArgs(after)) << qPrintable(args.join(','));
    EXPECT_EQ(commandCalls(*driver)[0].op, QStringLiteral("SetPanelTime"));
}

TEST_F(Commands, ForceUpdateWithoutDeviceIdRestartsTheStream)
{
    CDeviceStatus device;
    device.m_nController = 3;
    // Only this one device is in the table for panel 3, and an empty device id is expected to
    // restart streaming with 1 device left.
    core->m_mapDevices[DeviceKey(u"00100101", 3)] = device;
    auto client = loggedInClient("op", "pw");
    op->m_bStreaming = false;
    op->m_nDevicesLeft = 0;
    const auto answers = run(*client, command(CMD_FORCE_UPDATE_DATA, [](CNetMessage& m) {
        m.AddValue(3);
        m.AddValue(QString());
        m.AddValue(long(0));
    }));
    EXPECT_EQ(answers, (std::vector<QStringList> { { "7", "s3", "ForceUpdateData", "l0" } }));
    EXPECT_TRUE(op->m_bStreaming);
    EXPECT_EQ(op->m_nDevicesLeft, 1);
}

TEST_F(Commands, CommandsTheServerDoesNotHandleGetNoAnswer)
{
    auto client = loggedInClient("op", "pw");
    // Neither these names nor the lower-case "resetcontroller" get an answer or a driver call.
    for (const char* name : { CMD_GET_DEVICE_VALUE, CMD_SET_CONTROLLER_DELAY, CMD_CLIENT_OPERATION, CMD_ADD_SYSTEM_LOG,
             CMD_CONFIRM_ALARM, "resetcontroller" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(run(*client, command(name, [](CNetMessage& m) { m.AddValue(3); })).empty());
    }
    EXPECT_TRUE(commandCalls(*driver).empty());
}

TEST_F(Commands, OverlappingCommandsEachGetTheirOwnResultAndADetachAnswersTheWaiting)
{
    auto client = loggedInClient("op", "pw");
    const auto reset = command(CMD_RESET_CONTROLLER, [](CNetMessage& m) { m.AddValue(3); });
    const auto mute = command(CMD_MUTE_CONTROLLER, [](CNetMessage& m) { m.AddValue(3); });
    const auto isolate = command(CMD_SET_DEVICE_STATE, [](CNetMessage& m) {
        m.AddValue(3);
        m.AddValue(QStringLiteral("00100201"));
        m.AddValue(2);
    });

    // Two commands at once: neither is busy, each has its own result.
    driver->resultQueue = { 6, 0 };
    client->send(reset);
    client->send(mute);
    ASSERT_TRUE(qortest::waitUntil([&] { return driver->completed.size() >= 2; }));
    ASSERT_TRUE(client->sync());
    auto answers = valuesOf(client->take());
    std::erase_if(answers, [](const QStringList& m) { return m.value(0) != QString::number(MSG_COMMAND_RESULT); });
    EXPECT_EQ(
        answers, (std::vector<QStringList> { { "7", "s3", "reset a FACP", "l6" }, { "7", "s3", "Mute FACP ", "l0" } }));

    // Three commands wait for the panel when the link is detached: each is
    // answered with the communication error and logged.
    driver->holdResults = true;
    const qsizetype rowsBefore = syslogRows().size();
    for (const CNetMessage* m : { &reset, &mute, &isolate })
        client->send(*m);
    ASSERT_TRUE(qortest::waitUntil([&] { return commandCalls(*driver).size() == 5; }));
    events.clear();
    // Detaching answers every waiting command with l4 and still writes its row, but posts no
    // event.
    core->DetachLink(*core->m_info.m_arrLinks.front());
    // The fixture pointer is cleared so nothing touches the driver after DetachLink.
    driver = nullptr; // released with the link
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(valuesOf(client->take()),
        (std::vector<QStringList> { { "7", "s3", "reset a FACP", "l4" }, { "7", "s3", "Mute FACP ", "l4" },
            { "7", "s3", "isolatedevice:00100201", "l4" } }));
    EXPECT_EQ(syslogRows().mid(rowsBefore),
        (QStringList { "op|reset|reset a FACP from client|3", "op|mute|Mute FACP  from client|3",
            "op|isolate|isolate 00100201 from client|3" }));
    qortest::spinFor(std::chrono::milliseconds(5));
    EXPECT_TRUE(events.empty()) << "a failed command stands for no panel event";
}

TEST_F(Commands, CommandsFromAConnectionThatIsNotLoggedInAreIgnored)
{
    // A connection with no login is ignored entirely: no answer and no driver call.
    TestClient stranger(port);
    ASSERT_TRUE(stranger.waitConnected());
    EXPECT_TRUE(run(stranger, command(CMD_RESET_CONTROLLER, [](CNetMessage& m) { m.AddValue(3); })).empty());
    EXPECT_TRUE(commandCalls(*driver).empty());
}

TEST_F(Commands, AnswerIsDroppedWhenTheLoginEndedMeanwhile)
{
    auto client = loggedInClient("op", "pw");
    client->send(command(CMD_RESET_CONTROLLER, [](CNetMessage& m) { m.AddValue(3); }));
    ASSERT_TRUE(qortest::waitUntil([&] { return !commandCalls(*driver).empty(); }));
    // Dropping the client ends the session while the reset is still at the driver; the wait needs
    // both the session gone and the result in.
    client.reset();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty() && !driver->completed.empty(); }));
    qortest::spinFor(std::chrono::milliseconds(5));
    // The panel was reset: its event and row stand, there is no one to answer.
    EXPECT_EQ(events, (std::vector<PostedEvent> { { 3, 3, "" } }));
    EXPECT_TRUE(syslogRows().contains(QStringLiteral("op|reset|reset a FACP from client|3")));
}

class LinkLookup : public CoreFixture
{
};

// Links are added in the order 10, 12, 11, so indexes 0, 1 and 2 of m_arrLinks belong to those
// panels.
TEST_F(LinkLookup, NetworkedPanelsAreReachedThroughTheRunningMaster)
{
    addLink(10);
    addLink(12);
    addLink(11);
    auto& net11 = core->m_mapControllers[11];
    net11.m_bNet = true;
    net11.m_nStartZone = 41;
    auto& net12 = core->m_mapControllers[12];
    net12.m_bNet = true;
    net12.m_nStartZone = 1;

    int zone = -1;
    // A panel that is not networked gets its own link and zone 0.
    EXPECT_EQ(core->FindLinkForController(10, zone), core->m_info.m_arrLinks[0].get());
    EXPECT_EQ(zone, 0);
    // No master marked: the panel's own link.
    EXPECT_EQ(core->FindLinkForController(11, zone), core->m_info.m_arrLinks[2].get());
    EXPECT_EQ(zone, 41);
    net12.m_bActiveMaster = true;
    // Once 12 is the active master, networked panel 11 is reached through 12's link, with 11's
    // start zone 41 still reported.
    EXPECT_EQ(core->FindLinkForController(11, zone), core->m_info.m_arrLinks[1].get());
    EXPECT_EQ(zone, 41);
    zone = -1;
    // An unknown panel gives nullptr, leaves zone untouched and adds no map entry.
    EXPECT_EQ(core->FindLinkForController(99, zone), nullptr);
    EXPECT_EQ(zone, -1);
    EXPECT_EQ(core->m_mapControllers.count(99), 0u);
}

TEST_F(LinkLookup, DriverGetsTheLinksAddressAnswerCarriesThePanels)
{
    addAccount(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("QorAPI"), 1);
    addLink(11);
    // The master's driver is given its own address 12, while the answer, the event and the syslog
    // controller all name panel 11.
    qortest::FakeFacpLinkDriver* master = addLink(12);
    core->m_mapControllers[11].m_bNet = true;
    core->m_mapControllers[12].m_bNet = true;
    core->m_mapControllers[12].m_bActiveMaster = true;
    // This fixture has no event recorder of its own, so the test keeps a local one; the handler
    // captures it by reference.
    std::vector<PostedEvent> events;
    QObject::connect(core.get(), &CFireServerCore::facpEventPosted, [&](int address, int code, const QString& text) {
        events.push_back({ address, code, text });
    });
    auto client = loggedInClient("op", "pw");
    CNetMessage mute(MSG_COMMAND);
    mute.AddValue(CMD_MUTE_CONTROLLER);
    mute.AddValue(11);
    mute.AddValue(0);
    client->send(mute);
    ASSERT_TRUE(client->waitFor(MSG_COMMAND_RESULT));
    EXPECT_EQ(commandCalls(*master), (std::vector<DriverCall> { { "MutePanel", { "12" } } }));
    EXPECT_EQ(valuesOf(client->take()), (std::vector<QStringList> { { "7", "s11", "Mute FACP ", "l0" } }));
    qortest::spinFor(std::chrono::milliseconds(1));
    EXPECT_EQ(events, (std::vector<PostedEvent> { { 11, 5, "" } }));
    EXPECT_EQ(core->m_syslog.pending().back().m_strController, QStringLiteral("11"));
}

} // namespace
