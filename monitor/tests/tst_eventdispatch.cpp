// Scenarios of the dispatch timer with the fake control and a clock the test
// moves on: connection and download notices, the project load, re-login,
// command results, the connection watch and the history rows.
#include "DispatchFixture.h"

#include "CommandResults.h"
#include "ConnectionWatch.h"
#include "MonitorEvents.h"
#include "PrintQueue.h"
#include "ProjectReload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace dispatchtest;

namespace {

const std::vector<ProjectZone> kTwoZones {
    { QStringLiteral("Ground"),
        { { 1, QStringLiteral("001001"), 5, QStringLiteral("Stair B") }, { 1, QStringLiteral("001002"), 13 } } },
    { QStringLiteral("First"), { { 1, QStringLiteral("002001"), 5 } } },
};

using EventDispatchTest = DispatchFixture;

TEST_F(EventDispatchTest, DownloadNoticesThenOneLoadAndTheLongInterval)
{
    writeProject(kTwoZones);
    raiseSystem(1, 0); // connected
    raiseSystem(3, 3);
    raiseSystem(3, 1);
    raiseSystem(3, 0);
    EXPECT_EQ(EventDispatch::IntervalBeforeLoad, 500);
    tick();

    EXPECT_TRUE(state.bConnected);
    EXPECT_TRUE(state.bPrjReady);
    // The status bar counted down; the pop-up showed the kilobytes left.
    const std::vector<QString> expectedStatus { QStringLiteral("System message:Connected"),
        QStringLiteral("Now download file, left 3K"), QStringLiteral("Now download file, left 1K"),
        QStringLiteral("Now download file, left 0K") };
    EXPECT_EQ(view.statusHistory, expectedStatus);
    const std::vector<QString> expectedPopups { QStringLiteral("Updating configure files: left 3K"),
        QStringLiteral("Updating configure files: left 1K") };
    EXPECT_EQ(view.sysMsgTexts, expectedPopups);
    EXPECT_FALSE(view.sysMsgShown);
    EXPECT_FALSE(view.sysMsgLoginShown);
    // Loaded once: one tree, zone keys handed out once, the first zone shown.
    EXPECT_EQ(view.treeLoads, 1);
    EXPECT_EQ(state.nZoneKey, 2);
    EXPECT_EQ(state.colShowZones.Count(), 2);
    EXPECT_EQ(view.positionJumps, std::vector<int> { 1 });
    EXPECT_EQ(state.curZone, state.colShowZones.Item(1));
    EXPECT_EQ(view.intervals, std::vector<int> { EventDispatch::IntervalAfterLoad });
    EXPECT_EQ(view.lampArrangements, std::vector<int> { 0 });
    EXPECT_EQ(state.colSysEvents.Count(), 0);

    // A later login with no newer files: nothing is read again, the first
    // zone is shown again and the pop-ups close.
    raiseSystem(1, 1);
    raiseSystem(1, 0);
    raiseSystem(3, 0);
    view.sysMsgShown = true;
    tick();
    EXPECT_EQ(view.treeLoads, 1);
    EXPECT_EQ(state.nZoneKey, 2);
    EXPECT_EQ(view.positionJumps, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(view.intervals.size(), 1u);
    EXPECT_FALSE(view.sysMsgShown);
}

TEST_F(EventDispatchTest, DeviceEventsWaitForTheProjectAndAreRecountedOncePerBatch)
{
    writeProject(kTwoZones);
    raiseDevice(1, QStringLiteral("00100105"), 0x100);
    raiseDevice(1, QStringLiteral("00200105"), 0x100);
    tick();
    // Not ready: both stay queued, in order, and nothing was recounted.
    ASSERT_EQ(state.colDevEvents.Count(), 2);
    EXPECT_EQ(state.colDevEvents.Item(1)->mDeviceNumber, QStringLiteral("00100105"));
    EXPECT_EQ(recounts(), 0);

    // The system events of the same tick come first, so the project is
    // ready when the device step starts.
    raiseSystem(1, 0);
    raiseSystem(3, 0);
    tick();
    EXPECT_EQ(state.colDevEvents.Count(), 0);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x100);
    EXPECT_EQ(device(1, QStringLiteral("002001"), 5)->stat, 0x100);
    // The load's own recount, then one for the batch.
    EXPECT_EQ(recounts(), 2);
    EXPECT_EQ(state.counts.nFaultCount, 2);

    // Empty queues: no recount.
    tick();
    EXPECT_EQ(recounts(), 2);
}

TEST_F(EventDispatchTest, ALoginStreamIsCountedOncePerPassNotOncePerBatch)
{
    writeProject(kTwoZones);
    connectAndLoad();
    const int before = recounts();
    // After a login the server streams every record, 50 at a time (here
    // one), each batch followed by the count of the records still to come;
    // a fire comes behind them. The counts change nothing counted: the
    // records are counted once, with the fire, at the end of the pass.
    const QString streamed[] = { QStringLiteral("00100105"), QStringLiteral("00100213"), QStringLiteral("00200105") };
    int left = 3;
    for (const QString& id : streamed) {
        raiseDevice(1, id, 0);
        raiseSystem(SystemEventProcessor::DeviceCount, left--);
    }
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    tick();
    EXPECT_EQ(recounts() - before, 1);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x10);
    EXPECT_TRUE(state.colSysEvents.isEmpty());

    // The stream's end is counted before it is handled (it settles the
    // disable list, which may count again).
    raiseDevice(1, QStringLiteral("00200105"), 0x100);
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    EXPECT_EQ(recounts() - before, 2);
    EXPECT_EQ(device(1, QStringLiteral("002001"), 5)->stat, 0x100);
}

TEST_F(EventDispatchTest, APassAppliesItsDeviceEventsAtOnceAndLateArrivalsWaitForTheNextTick)
{
    writeProject(kTwoZones);
    connectAndLoad();
    const int loaded = recounts();
    raiseDevice(1, QStringLiteral("00100105"), 0x100);
    raiseDevice(1, QStringLiteral("00200105"), 0x100);
    dispatch.TimerStatus_Timer();
    EXPECT_FALSE(dispatch.busy());
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x100);
    EXPECT_EQ(device(1, QStringLiteral("002001"), 5)->stat, 0x100);
    EXPECT_EQ(recounts() - loaded, 1);
    EXPECT_EQ(state.counts.nFaultCount, 2);
    // An event that arrives after the pass waits for the next tick.
    raiseDevice(1, QStringLiteral("00100213"), 0x100);
    clock.advance(0);
    EXPECT_EQ(device(1, QStringLiteral("001002"), 13)->stat, 0);
    EXPECT_EQ(state.colDevEvents.Count(), 1);
    tick();
    EXPECT_EQ(device(1, QStringLiteral("001002"), 13)->stat, 0x100);
    EXPECT_EQ(recounts() - loaded, 2);
    EXPECT_EQ(state.counts.nFaultCount, 3);
}

TEST_F(EventDispatchTest, PrintedLinesKeepTheirOrderAndPaceWithoutHoldingThePass)
{
    writeProject(kTwoZones);
    connectAndLoad();
    printEverything();
    const int loaded = recounts();
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    raiseDevice(1, QStringLiteral("00100213"), 0x100);
    raiseDevice(1, QStringLiteral("00200105"), 0x110);
    dispatch.TimerStatus_Timer();
    // Applied and counted at once; the printer takes the first line.
    EXPECT_FALSE(dispatch.busy());
    EXPECT_EQ(device(1, QStringLiteral("001002"), 13)->stat, 0x100);
    EXPECT_EQ(device(1, QStringLiteral("002001"), 5)->stat, 0x110);
    EXPECT_EQ(recounts() - loaded, 1);
    EXPECT_EQ(state.counts.nFireCount, 2);
    EXPECT_EQ(printed().size(), 1u);
    EXPECT_EQ(printer.Waiting(), 3);
    // One line each half second, in the order of the events and words.
    clock.advance(499);
    EXPECT_EQ(printed().size(), 1u);
    clock.advance(1);
    EXPECT_EQ(printed().size(), 2u);
    clock.advance(1000);
    const std::vector<QString> lines { QStringLiteral("FIRE-FACP:1-Devicenumber:00100105-Stair B-2025-03-01 08:15:00"),
        QStringLiteral("FAULT-FACP:1-Devicenumber:00100213-Hall-2025-03-01 08:15:00"),
        QStringLiteral("FIRE-FACP:1-Devicenumber:00200105-Hall-2025-03-01 08:15:00"),
        QStringLiteral("FAULT-FACP:1-Devicenumber:00200105-Hall-2025-03-01 08:15:00") };
    EXPECT_EQ(printed(), lines);
    EXPECT_EQ(printer.Waiting(), 0);
}

TEST_F(EventDispatchTest, AnAgreedExitRunsAfterTheQueuedSystemEvents)
{
    raiseSystem(1, 0);
    view.exitRequested = true;
    tick();
    EXPECT_TRUE(state.bConnected);
    EXPECT_EQ(view.windowCloses, 1);
    // With the queues empty it still closes on the tick.
    tick();
    EXPECT_EQ(view.windowCloses, 2);
}

TEST_F(EventDispatchTest, AFailingHandlerDoesNotStopThePass)
{
    // The control cannot be made: the re-login's disconnect and the print
    // fail inside their handlers, the pass goes on.
    MonitorState other;
    RecordingView otherView(other);
    FireApiLink noControl(
        other, otherView, [](IQorFireApiCtl**) -> qor::com::HRESULT { throw std::runtime_error("no control"); });
    PrintQueue otherPrinter(other, noControl, otherView, clock);
    AlarmSounds otherSounds(other, player, otherView, kData);
    ZoneTreeLogic otherTree(other, otherView, treeView);
    ConfirmGate otherGate(other, [this] { return clock.now(); });
    EventPath otherPath(other, noControl, texts, otherView, otherGate, otherPrinter, otherSounds, otherTree, clock);
    otherView.path = &otherPath;
    other.colSysEvents.Add(std::make_shared<ClsSysEvent>(ClsSysEvent { 1, 1, 71 }));
    other.colSysEvents.Add(std::make_shared<ClsSysEvent>(ClsSysEvent { 1, 1, 12 }));
    otherPath.dispatch.TimerStatus_Timer();
    ASSERT_EQ(otherView.loginRequests.size(), 1u);
    otherView.loginRequests.front()(false);
    clock.advance(0);
    EXPECT_FALSE(otherPath.dispatch.busy());
    EXPECT_EQ(other.colSysEvents.Count(), 0);
    EXPECT_EQ(otherView.status[1], QStringLiteral("System message:Communication is ok between server and FACP"));
}

// ---- Connection notices --------------------------------------------------

struct ConnectionCase {
    std::int32_t value;
    const char* text;
    bool connectedAfter; // starting from connected
};

class ConnectionTextTest : public DispatchFixture, public ::testing::WithParamInterface<ConnectionCase>
{
};

TEST_P(ConnectionTextTest, StatusBarAndConnectionFlag)
{
    const ConnectionCase c = GetParam();
    state.bConnected = true;
    raiseSystem(1, c.value);
    tick();
    EXPECT_EQ(view.status[1], QStringLiteral("System message:") + QString::fromUtf8(c.text));
    EXPECT_EQ(state.bConnected, c.connectedAfter);
}

INSTANTIATE_TEST_SUITE_P(Values, ConnectionTextTest,
    ::testing::Values(ConnectionCase { 0, "Connected", true }, ConnectionCase { 1, "Normal disconnected", false },
        ConnectionCase { 2, "Disconnect by server side", false }, ConnectionCase { 3, "Server stopped", false },
        ConnectionCase { 4, "Failed to send message", false }, ConnectionCase { 5, "Failed to recieve message", false },
        ConnectionCase { 7, "Can't connect to the server", true },
        ConnectionCase { 10, "Communication disconnected between server and FACP", true },
        ConnectionCase { 11, "FACP no reply", true },
        ConnectionCase { 12, "Communication is ok between server and FACP", true },
        ConnectionCase { 8, "The server turns the login away for now; trying again", false },
        ConnectionCase { -1, "Unknown", true }, ConnectionCase { 9, "", true }));

TEST_F(EventDispatchTest, PanelLinkAndConnectFailurePopUps)
{
    raiseSystem(1, 10);
    tick();
    EXPECT_TRUE(view.sysMsgShown);
    EXPECT_EQ(view.sysMsgText, QStringLiteral("Communication disconnected between server and FACP"));
    raiseSystem(1, 12);
    tick();
    EXPECT_FALSE(view.sysMsgShown);
    raiseSystem(1, 7);
    tick();
    EXPECT_TRUE(view.sysMsgLoginShown);
    EXPECT_EQ(view.sysMsgLoginText, QStringLiteral("Can't connect to the server"));
    raiseSystem(1, 0);
    tick();
    EXPECT_FALSE(view.sysMsgLoginShown);
    EXPECT_EQ(view.loginCloses, 1);
}

TEST_F(EventDispatchTest, ARefusedLoginAsksAgainAndConnectsWithTheNewLogin)
{
    writeProject(kTwoZones);
    connectAndLoad();
    fake.calls.clear();
    raiseSystem(1, 6);
    raiseCommand(1, QStringLiteral("Reset"), 0);
    dispatch.TimerStatus_Timer();

    EXPECT_FALSE(state.bConnected);
    EXPECT_FALSE(state.bPrjReady);
    EXPECT_EQ(boxes, std::vector<QString> { QStringLiteral("Information|Invalid username or password") });
    ASSERT_EQ(callsOf("DisConnectToServer").size(), 1u);
    ASSERT_EQ(view.loginRequests.size(), 1u);
    // The pass waits for the dialog: the command result is not handled yet.
    EXPECT_TRUE(dispatch.busy());
    EXPECT_TRUE(view.log.empty());

    state.strCurServer = QStringLiteral("fire-srv:6000");
    state.strCurUser = QStringLiteral("bob");
    state.strCurPasswd = QStringLiteral("n3w");
    view.loginRequests.front()(false);
    const auto connects = callsOf("ConnectToServer");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].args.at(0).toString(), QStringLiteral("fire-srv:6000"));
    EXPECT_EQ(connects[0].args.at(1).toString(), QStringLiteral("bob"));
    EXPECT_EQ(connects[0].args.at(2).toString(), QStringLiteral("n3w"));
    EXPECT_EQ(view.status[1], QStringLiteral("System message:Invalid username or password"));
    EXPECT_FALSE(dispatch.busy());
    EXPECT_EQ(view.log.size(), 1u);

    // The next download is loaded again, since the re-login cleared the flag.
    raiseSystem(1, 0);
    raiseSystem(3, 0);
    tick();
    EXPECT_TRUE(state.bPrjReady);
    EXPECT_EQ(view.treeLoads, 2);
}

// A login the server turns away for the moment, then the end of that
// connection, then the same again: each try is told in the status bar, the
// reason once in the message log; nobody is asked, nothing is sent, and the
// project stays loaded, so the next login's download loads nothing again.
TEST_F(EventDispatchTest, ARefusalForTheMomentIsToldWithoutAskingAndKeepsTheProject)
{
    writeProject(kTwoZones);
    connectAndLoad();
    raiseSystem(1, 2); // the connection is lost
    tick();
    fake.calls.clear();
    const QString told = QStringLiteral("The server turns the login away for now; trying again: busy");
    fake.refusalReason = QStringLiteral("busy");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        raiseSystem(1, SystemEventProcessor::LoginRefusedForNow);
        raiseSystem(1, 2); // the server closes the connection it refused
        raiseCommand(1, QStringLiteral("Reset"), 0);
        tick();
        EXPECT_FALSE(dispatch.busy());
        EXPECT_EQ(view.status[1], QStringLiteral("System message:") + told);
    }
    EXPECT_FALSE(state.bConnected);
    EXPECT_TRUE(state.bPrjReady);
    EXPECT_EQ(state.colShowZones.Count(), 2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(view.loginRequests.empty());
    EXPECT_FALSE(view.sysMsgLoginShown);
    EXPECT_TRUE(callsOf("DisConnectToServer").empty());
    EXPECT_TRUE(callsOf("ConnectToServer").empty());
    EXPECT_EQ(view.log.count(told), 1);

    raiseSystem(1, 0);
    raiseSystem(3, 0);
    tick();
    EXPECT_TRUE(state.bConnected);
    EXPECT_EQ(view.treeLoads, 1);
    // A later refusal is told again.
    raiseSystem(1, 2);
    raiseSystem(1, SystemEventProcessor::LoginRefusedForNow);
    tick();
    EXPECT_EQ(view.log.count(told), 2);
}

TEST_F(EventDispatchTest, TheReloginButtonAsksWithoutAMessageAndACancelSendsNothing)
{
    raiseSystem(1, 71);
    tick();
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(view.loginRequests.size(), 1u);
    view.loginRequests.front()(true);
    EXPECT_TRUE(callsOf("ConnectToServer").empty());
    EXPECT_EQ(callsOf("DisConnectToServer").size(), 1u);
    EXPECT_FALSE(dispatch.busy());
}

TEST_F(EventDispatchTest, APanelMuteIsLoggedPrintedAndSilencesAtOnce)
{
    state.m_soundstat = 0x110;
    sounds.PlaySounds(0);
    ASSERT_EQ(player.playing, QDir(kData).filePath(QStringLiteral("Fire.wav")));
    state.bIsPrint = true;
    state.bPrintMute = true;
    raiseSystem(2, 5, 3);
    dispatch.TimerStatus_Timer();
    EXPECT_EQ(view.log, QStringList { QStringLiteral("FACP: 3 has been muted") });
    EXPECT_EQ(printed(), std::vector<QString> { QStringLiteral("FACP: 3 has been muted") });
    EXPECT_EQ(player.stops, 1);
    EXPECT_TRUE(player.playing.isEmpty());
    EXPECT_TRUE(state.m_bmute);
    EXPECT_EQ(state.m_soundstat, 0);
    EXPECT_TRUE(state.m_soundfile.isEmpty());
    clock.advance(PrintQueue::PauseMs);
    clock.advance(0);
    EXPECT_FALSE(dispatch.busy());

    // Without mute printing only the log line.
    state.bPrintMute = false;
    raiseSystem(2, 5, 4);
    tick();
    EXPECT_EQ(printed().size(), 1u);
    EXPECT_EQ(view.log.back(), QStringLiteral("FACP: 4 has been muted"));
}

TEST_F(EventDispatchTest, PanelEventsReachTheAlarmHandling)
{
    // A fire on panel 2, a sounder sounding on panel 3, one silenced earlier
    // on panel 4 and an idle one on panel 5.
    writeProject({ { QStringLiteral("Site"),
        { { 2, QStringLiteral("001001"), 5 }, { 3, QStringLiteral("001002"), 12 }, { 4, QStringLiteral("001003"), 12 },
            { 5, QStringLiteral("001004"), 12 } } } });
    connectAndLoad();
    const auto fire2 = device(2, QStringLiteral("001001"), 5);
    const auto sounding3 = device(3, QStringLiteral("001002"), 12);
    const auto silenced4 = device(4, QStringLiteral("001003"), 12);
    const auto idle5 = device(5, QStringLiteral("001004"), 12);
    fire2->stat = 0x10;
    sounding3->stat = 0x80;
    state.colSilenced.Add(silenced4);
    list.visible = true;

    raiseSystem(2, 3, 2);
    raiseSystem(2, 9, 3);
    raiseSystem(2, 10, 4);
    raiseSystem(2, 11, 5);
    raiseSystem(2, 0x105, 5); // a replayed panel state: nothing
    tick();
    EXPECT_EQ(fire2->stat, 0) << "reset";
    // The reset's line, and no mute's: the replayed state is no mute of
    // panel 5.
    EXPECT_EQ(view.log, QStringList { QStringLiteral("FACP: 2 has been reseted") });
    EXPECT_EQ(list.hides, 1);
    EXPECT_EQ(sounding3->stat, 0) << "silenced";
    ASSERT_EQ(state.colSilenced.Count(), 2);
    EXPECT_EQ(state.colSilenced.Item(2), sounding3) << "remembered for a resound";
    EXPECT_EQ(silenced4->stat, 0x80) << "sounding again";
    EXPECT_EQ(idle5->stat, 0x80) << "evacuation";
    EXPECT_FALSE(state.m_bmute);
}

// ---- Command results -----------------------------------------------------

struct CommandCase {
    short panel;
    const char* command;
    std::int32_t result;
    const char* line;
};

class CommandResultTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CommandResultTest, Line)
{
    const CommandCase c = GetParam();
    const ClsCmdEvent ev { c.panel, QString::fromUtf8(c.command), c.result };
    EXPECT_EQ(CommandResultLine(ModLng::english(), ev), QString::fromUtf8(c.line));
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandResultTest,
    ::testing::Values(CommandCase { 2, "Reset FACP", 0, "FACP :2  Command:Reset FACP Result:Successful" },
        CommandCase { 12, "Mute", 255, "FACP :12  Command:Mute Result:NOTCommand" },
        CommandCase { 2, "Link of FACP 2 is stopped", 254, "FACP :2 Link of FACP 2 is stopped" },
        CommandCase { 3, "Adjust time of FACP ", 0, "FACP  Command:Adjust time of FACP  Result:Successful" },
        CommandCase { 3, "Clear", 7, "FACP :3  Command:Clear Result:" },
        CommandCase { 1, "Isolate", 6, "FACP :1  Command:Isolate Result:ReplyTimeout" }));

TEST_F(EventDispatchTest, CommandResultsComeBeforeDeviceEventsAndAnUnprintedLineIsLogged)
{
    writeProject(kTwoZones);
    connectAndLoad();
    printEverything();
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    raiseCommand(1, QStringLiteral("Reset FACP"), 0);
    fake.result = 1; // the printer takes nothing
    tick();
    const QStringList expected { QStringLiteral("FACP :1  Command:Reset FACP Result:Successful"),
        QStringLiteral("Not printed: FIRE-FACP:1-Devicenumber:00100105-Stair B-2025-03-01 08:15:00") };
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x10);
}

// ---- Connection watch and log rows ----------------------------------------

TEST_F(EventDispatchTest, ConnectionWatchTexts)
{
    // A confirmation was given: the watch counts towards the next.
    gate.m_bConfirm = false;
    const auto& expiries = gate.timecount;

    // Not connected: nothing changes, the control is not asked.
    watch.TimerConnect_Timer();
    EXPECT_TRUE(view.status.empty());
    EXPECT_TRUE(callsOf("IsConnected").empty());
    EXPECT_EQ(expiries, 0);

    state.bConnected = true;
    fake.connected = 1;
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], QStringLiteral("System message:Connection is ok between client and server"));
    EXPECT_FALSE(view.sysMsgShown);
    EXPECT_EQ(expiries, 1);

    fake.connected = 0;
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], QStringLiteral("System message:Connection is broken between client and server"));
    EXPECT_TRUE(view.sysMsgShown);
    EXPECT_EQ(view.sysMsgText, QStringLiteral("Connection is broken between client and server"));
    // Hidden meanwhile: shown again on the next tick; the flag stays.
    view.sysMsgShown = false;
    watch.TimerConnect_Timer();
    EXPECT_TRUE(view.sysMsgShown);
    EXPECT_TRUE(state.bConnected);

    // A sent ping the control reports failed counts as broken.
    fake.connected = 1;
    fake.result = 1;
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], QStringLiteral("System message:Connection is broken between client and server"));
    EXPECT_EQ(expiries, 4);

    // 31 ticks without a command (a minute on the two-second timer) make
    // the next command ask again.
    while (gate.timecount < ConfirmGate::WatchTicks) {
        ASSERT_FALSE(gate.m_bConfirm);
        watch.TimerConnect_Timer();
    }
    EXPECT_FALSE(gate.m_bConfirm);
    watch.TimerConnect_Timer();
    EXPECT_TRUE(gate.m_bConfirm);
}

// A login's stream whose end does not come (the server holds it back while
// it learns a panel, for ever for a panel that never tells its conditions)
// leaves alarms and isolations shown that may be over. Past its patience
// the operator is told so, once in the message log and on every tick in the
// status bar, and told when it ends. A stream that ends in time tells
// nothing.
TEST_F(EventDispatchTest, ALoginStreamThatDoesNotEndIsToldToTheOperator)
{
    writeProject(kTwoZones);
    connectAndLoad();
    fake.connected = 1;
    const QString ok = QStringLiteral("System message:Connection is ok between client and server");
    const QString open = QStringLiteral("System message:") + ConnectionWatch::StreamOpenStatus;
    const auto told = [&](const QString& line) { return int(view.log.count(line)); };

    raiseSystem(SystemEventProcessor::DeviceCount, 3);
    tick();
    for (int i = 1; i < ConnectionWatch::StreamPatienceTicks; ++i)
        watch.TimerConnect_Timer();
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    for (int i = 0; i < 2 * ConnectionWatch::StreamPatienceTicks; ++i)
        watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], ok);
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 0);
    EXPECT_EQ(told(ConnectionWatch::StreamEndedText), 0);

    // A login again, whose stream's end is held.
    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    raiseSystem(SystemEventProcessor::DeviceCount, 57);
    tick();
    for (int i = 1; i < ConnectionWatch::StreamPatienceTicks; ++i)
        watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], ok);
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 0);
    for (int i = 0; i < 3 * ConnectionWatch::StreamPatienceTicks; ++i) {
        watch.TimerConnect_Timer();
        ASSERT_EQ(view.status[1], open);
    }
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 1);

    // The connection breaks meanwhile: that is what the status bar shows.
    fake.connected = 0;
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], QStringLiteral("System message:Connection is broken between client and server"));
    fake.connected = 1;

    // Its end: the operator is told, once, and the status bar is the
    // connection's again.
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    EXPECT_EQ(told(ConnectionWatch::StreamEndedText), 1);
    EXPECT_EQ(view.log.last(), ConnectionWatch::StreamEndedText);
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], ok);
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    EXPECT_EQ(told(ConnectionWatch::StreamEndedText), 1);
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 1);
}

// A first login's project download that lasts longer than the stream's
// patience (a busy machine, a large project) is told as the download: the
// status bar tells what is left of it on every tick, and the operator is
// not told that the state shown may be over, for none is shown yet. The
// patience starts once the project is loaded.
TEST_F(EventDispatchTest, AProjectDownloadIsToldAsTheDownload)
{
    writeProject(kTwoZones);
    fake.connected = 1;
    const QString ok = QStringLiteral("System message:Connection is ok between client and server");
    const QString open = QStringLiteral("System message:") + ConnectionWatch::StreamOpenStatus;
    const auto told = [&](const QString& line) { return int(view.log.count(line)); };

    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    tick();
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], ok) << "no download told yet";
    raiseSystem(SystemEventProcessor::Download, 500);
    tick();
    ASSERT_FALSE(state.bPrjReady);
    const QString downloading = QStringLiteral("Now download file, left 500K");
    EXPECT_EQ(view.status[1], downloading);
    for (int i = 0; i < 2 * ConnectionWatch::StreamPatienceTicks; ++i) {
        watch.TimerConnect_Timer();
        ASSERT_EQ(view.status[1], downloading) << "tick " << i;
    }
    raiseSystem(SystemEventProcessor::Download, 120);
    tick();
    for (int i = 0; i < 2 * ConnectionWatch::StreamPatienceTicks; ++i)
        watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], QStringLiteral("Now download file, left 120K"));
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 0);

    // Loaded: the stream that has not ended is told past its patience.
    raiseSystem(SystemEventProcessor::Download, 0);
    tick();
    ASSERT_TRUE(state.bPrjReady);
    for (int i = 1; i < ConnectionWatch::StreamPatienceTicks; ++i)
        watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], ok);
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 0);
    watch.TimerConnect_Timer();
    EXPECT_EQ(view.status[1], open);
    EXPECT_EQ(told(ConnectionWatch::StreamOpenText), 1);
}

TEST_F(EventDispatchTest, OneHistoryRowPerLogTick)
{
    for (int i = 1; i <= 3; ++i)
        fake.sink->OnFireSyslogEvent(QStringLiteral("op"), QStringLiteral("Fire"), QStringLiteral("row %1").arg(i),
            QStringLiteral("1"), QStringLiteral("2025-03-01 08:15:0%1").arg(i));
    EXPECT_TRUE(watch.Timerlog.isActive());

    // No zone shown yet: the rows wait and the timer stays on.
    watch.Timerlog_Timer();
    EXPECT_EQ(state.colSyslogs.Count(), 3);
    EXPECT_TRUE(watch.Timerlog.isActive());

    state.colShowZones.Add(std::make_shared<ClsZone>());
    view.historyVisible = true;
    watch.Timerlog_Timer();
    ASSERT_EQ(view.historyRows.size(), 1u);
    EXPECT_EQ(view.historyRows[0].content, QStringLiteral("row 1"));
    EXPECT_EQ(state.colSyslogs.Count(), 2);
    watch.Timerlog_Timer();
    ASSERT_EQ(view.historyRows.size(), 2u);
    EXPECT_EQ(view.historyRows[1].content, QStringLiteral("row 2"));

    // The window closed: the row is dropped all the same.
    view.historyVisible = false;
    watch.Timerlog_Timer();
    EXPECT_EQ(view.historyRows.size(), 2u);
    EXPECT_EQ(state.colSyslogs.Count(), 0);
    EXPECT_TRUE(watch.Timerlog.isActive());
    watch.Timerlog_Timer();
    EXPECT_FALSE(watch.Timerlog.isActive());
}

// ---- Project reload --------------------------------------------------------

TEST_F(EventDispatchTest, AReloadKeepsLiveStateAndPlacesFromTheNewFile)
{
    writeProject(kTwoZones);
    connectAndLoad();
    raiseDevice(1, QStringLiteral("00100105"), 0x10, QStringLiteral("2025-03-01 08:00:00"));
    raiseDevice(1, QStringLiteral("00200105"), 0x100, QStringLiteral("2025-03-01 08:01:00"));
    tick();
    ASSERT_EQ(device(1, QStringLiteral("002001"), 5)->stat, 0x100);

    // The new project moves 001001 to the second plan and drops 002001.
    writeProject({ { QStringLiteral("Annex"), { { 1, QStringLiteral("001002"), 13 } } },
        { QStringLiteral("Ground"), { { 1, QStringLiteral("001001"), 5 } } } });
    raiseSystem(3, 2);
    raiseSystem(3, 0);
    tick();
    EXPECT_EQ(view.treeLoads, 2);
    const auto fire = device(1, QStringLiteral("001001"), 5);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->stat, 0x10);
    EXPECT_EQ(fire->updatetime, QStringLiteral("2025-03-01 08:00:00"));
    EXPECT_EQ(fire->nowzone, 2);
    EXPECT_EQ(state.colZones.Item(2)->devices.Item(1)->nowzone, 2);
    // No longer placed, but its fault is still counted, off the plans.
    EXPECT_EQ(device(1, QStringLiteral("002001"), 5), nullptr);
    ASSERT_EQ(state.colOtherEvents.Count(), 1);
    EXPECT_EQ(state.colOtherEvents.Item(1)->mDeviceNumber, QStringLiteral("00200105"));
    EXPECT_EQ(state.colOtherEvents.Item(1)->mStatus, 0x100);

    // Its next event is an off-plan event; the moved one jumps to its new zone.
    raiseDevice(1, QStringLiteral("00200105"), 0);
    raiseDevice(1, QStringLiteral("00100105"), 0x110);
    view.zoneJumps.clear();
    tick();
    EXPECT_EQ(state.colOtherEvents.Item(1)->mStatus, 0);
    // The event brings up its new zone, and so does the recount: it is the
    // newest fire.
    ASSERT_EQ(view.zoneJumps.size(), 2u);
    EXPECT_EQ(view.zoneJumps[0]->name, QStringLiteral("Ground"));
    EXPECT_EQ(view.zoneJumps[1]->name, QStringLiteral("Ground"));
}

TEST_F(EventDispatchTest, AnUnreadableDownloadKeepsTheLoadedProject)
{
    writeProject(kTwoZones);
    connectAndLoad();
    const auto zones = state.colZones;
    ASSERT_TRUE(qortest::writeFile(projectFile(), "<project name=\"Site\""));
    raiseSystem(3, 1);
    raiseSystem(3, 0);
    tick();
    EXPECT_EQ(boxes.size(), 1u); // the parser's reason
    ASSERT_EQ(state.colZones.Count(), 2);
    EXPECT_EQ(state.colZones.Item(1), zones.Item(1));
    EXPECT_EQ(state.colShowZones.Count(), 2);
    EXPECT_NE(device(1, QStringLiteral("001001"), 5), nullptr);
}

TEST_F(EventDispatchTest, WithoutAProjectFileTheClientSaysSoAndCloses)
{
    state.bConnected = true;
    raiseSystem(3, 0);
    tick();
    EXPECT_EQ(boxes, std::vector<QString> { QStringLiteral("Information|Don't find the project config file") });
    EXPECT_EQ(view.windowCloses, 1);
    EXPECT_EQ(view.treeLoads, 0);
}

// The reload rebuilds the zone tree once the project is ready and shows zones,
// after the new zones took the place of the old ones.
TEST_F(EventDispatchTest, ZoneTreeIsRebuiltOnlyForTheShownZonesOfAReadyProject)
{
    struct Case {
        const char* name;
        bool ready;
        int zones;
        int treeLoads;
    };
    const Case cases[] = { { "ready", true, 2, 1 }, { "not ready", false, 2, 0 }, { "no zones", true, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ProjectZone> zones;
        for (int i = 0; i < c.zones; ++i)
            zones.push_back(ProjectZone { QStringLiteral("Z%1").arg(i), {} });
        writeProject(zones);
        MonitorState fresh;
        fresh.bPrjReady = c.ready;
        RecordingView main(fresh);
        FrmExceptionInfoLogic freshLists(fresh, texts, main);
        EXPECT_TRUE(ReloadProject(fresh, texts, main, freshLists));
        EXPECT_EQ(fresh.colZones.Count(), c.zones);
        EXPECT_EQ(main.treeLoads, c.treeLoads);
        EXPECT_EQ(fresh.colShowZones.Count(), c.treeLoads ? c.zones : 0);
    }
}

// A project issued in place of another: once the new one is read whole, the
// client folder keeps its files only, and nothing outside the folder (nor a
// download under way) is touched.
TEST_F(EventDispatchTest, AReloadRemovesTheFilesOfTheReplacedProject)
{
    const QDir client = QFileInfo(projectFile()).dir();
    const QString outside = QDir(home.path()).filePath("outside.png");
    const QStringList files { "plan1.png", "SITE.PNG", "old-plan.png", "notes.txt", ".qordl-1.part", "sub/inner.png" };
    for (const QString& name : files)
        ASSERT_TRUE(qortest::writeFile(client.filePath(name), "x"));
    ASSERT_TRUE(qortest::writeFile(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, client.filePath("linked.png")));

    // A file that cannot be read removes nothing.
    ASSERT_TRUE(qortest::writeFile(projectFile(), "<project"));
    MonitorState fresh;
    RecordingView main(fresh);
    FrmExceptionInfoLogic freshLists(fresh, texts, main);
    EXPECT_FALSE(ReloadProject(fresh, texts, main, freshLists));
    EXPECT_TRUE(QFileInfo::exists(client.filePath("old-plan.png")));

    ASSERT_TRUE(qortest::writeFile(projectFile(),
        R"(<project name="Site" width="800" height="600" backpic="site.png">)"
        R"(<zone name="Z" backcolor="0" description="" picpath="plan1.png" width="800" height="600" type="0"/>)"
        R"(</project>)"));
    EXPECT_TRUE(ReloadProject(fresh, texts, main, freshLists));
    EXPECT_EQ(client.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList { ".qordl-1.part", "SITE.PNG", "config.xml", "linked.png", "plan1.png", "sub" }));
    EXPECT_TRUE(QFileInfo::exists(client.filePath("sub/inner.png")));
    EXPECT_EQ(qortest::readFile(outside), "keep");
}

TEST_F(EventDispatchTest, ProjectTypeOneArrangesThePlantLamps)
{
    std::vector<ProjectZone> zones = kTwoZones;
    for (auto& z : zones)
        z.type = 1;
    writeProject(zones);
    connectAndLoad();
    EXPECT_EQ(view.lampArrangements, std::vector<int> { 1 });
    EXPECT_EQ(state.colShowZones.Count(), 2);
}

} // namespace
