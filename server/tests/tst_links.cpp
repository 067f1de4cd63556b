// Panel links: attaching drivers, start and stop by the driver's results,
// loading at start-up (the first run included), testing, row selection,
// detaching and the exit.

#include "EventTestData.h"

#include "CFacpEventSink.h"
#include "CFacpLink.h"

#include <QFile>
#include <QSqlQuery>

#include <map>

using namespace coretest;
using namespace qor::facp;
using qortest::FakeFacpLinkDriver;

namespace {

// Fixture for link tests on top of the event fixture, giving helpers that build attached links and
// read back the driver calls, saved configuration and log.
class Links : public EventFixture
{
protected:
    // A link with a fake driver attached, made the current one as by a
    // click on its row.
    CFacpLink& addLink(int address, int port, int type, bool started = false)
    {
        // The record is filled before it is attached, so the driver is made for this address, port
        // and type.
        auto record = std::make_unique<CFacpLink>();
        record->m_nAddress = address;
        record->m_nPort = port;
        record->m_nPanelType = type;
        record->m_bStarted = started;
        // The reference is taken before the move; moving the unique_ptr keeps the object where it
        // is, so the reference stays valid.
        CFacpLink& link = *record;
        core->m_info.m_arrLinks.push_back(std::move(record));
        EXPECT_TRUE(core->AttachDriver(link));
        // The current link is the new link's one-based row number; row 0 of the grid is the
        // header.
        core->m_nCurLink = int(core->m_info.m_arrLinks.size());
        core->m_bLinkRowSelected = true;
        return link;
    }
    // The cast holds only while the attached driver is the fake one.
    FakeFacpLinkDriver& driverOf(const CFacpLink& link) { return static_cast<FakeFacpLinkDriver&>(*link.m_pDriver); }

    // Gives the arguments of the method's latest call, or an empty vector if it was never called,
    // so comparisons fail rather than crash.
    std::vector<qint64> argsOf(const FakeFacpLinkDriver& driver, const char* method)
    {
        const FakeFacpLinkDriver::Call* call = driver.last(QString::fromLatin1(method));
        return call ? call->args : std::vector<qint64> {};
    }

    // The links as the configuration file holds them, or none.
    std::vector<std::vector<int>> savedLinks() const { return coretest::savedLinks(configPath); }

    // An empty list when there are no rows; QStringList::value then yields empty strings for any
    // index.
    QStringList lastLogRow() const
    {
        const auto& rows = core->RealTimeLogRows();
        return rows.empty() ? QStringList {} : rows.back().cells;
    }
};

} // namespace

// Runs StartStopLink once for each OpenLink result and checks that the outcome is set only when
// the held result arrives.
TEST_F(Links, StartActsOnTheFinalResultOfOpenLink)
{
    // Results counted as failures; 0 is success, and every other result in the loop is handled as
    // neither.
    const QList<int> failures = { 1, 2, 3, 4, 5, 6, 10 };
    for (int result : { 0, 1, 2, 3, 4, 5, 6, 10, 7, 8, 9, 11, -2 }) {
        SCOPED_TRACE(result);
        // Each round resets the configuration file, the links, the master flag and the view, so no
        // round sees another's effects.
        QFile::remove(configPath);
        core->m_info.m_arrLinks.clear();
        core->m_mapControllers[2].m_bActiveMaster = false;
        view = RecordingView();
        CFacpLink& link = addLink(2, 3, 25);
        FakeFacpLinkDriver& driver = driverOf(link);
        // Holds the OpenLink result until completePending, so the state before completion can be
        // checked.
        driver.holdResults = true;
        driver.results["OpenLink"] = result;
        const std::size_t logRows = core->RealTimeLogRows().size();

        core->StartStopLink(true);
        EXPECT_EQ(view.passwordPrompts, 1);
        // Arguments are port, address, panel type, then 445.
        EXPECT_EQ(argsOf(driver, "OpenLink"), (std::vector<qint64> { 3, 2, 25, 445 }));
        // Nothing waits for the panel: the result acts when it comes.
        EXPECT_FALSE(link.m_bStarted);
        // No log row may appear until the result completes.
        EXPECT_EQ(core->RealTimeLogRows().size(), logRows);
        ASSERT_EQ(driver.completePending(), 1);

        if (result == 0) {
            EXPECT_EQ(argsOf(driver, "SendPanelCommand"), (std::vector<qint64> { 2, 2, 0 }));
            EXPECT_TRUE(link.m_bStarted);
            EXPECT_TRUE(core->m_mapControllers[2].m_bActiveMaster);
            ASSERT_FALSE(view.linkButtons.empty());
            EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, true));
            const auto& rows = core->RealTimeLogRows();
            // Two rows are added: the port-opened prompt and the learning text.
            ASSERT_EQ(rows.size(), logRows + 2);
            EXPECT_EQ(rows[logRows].cells.value(2), mc_StrPrompt);
            EXPECT_EQ(rows[logRows].cells.value(3), "Serial Port3 Is Opened");
            // The panel is asked for its conditions, and the operator told.
            EXPECT_EQ(lastLogRow().value(3), CFireServerCore::LearningText(2, false));
            EXPECT_EQ(driver.count("ClearPanel"), 1);
            // A saved link row is address, port, panel type and started flag.
            EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 3, 25, 1 } }));
            EXPECT_EQ(core->LinkGridRows().at(0).cells.value(3), mc_StrStart);
            EXPECT_EQ(driver.count("CloseLink"), 0);
        } else if (failures.contains(result)) {
            EXPECT_FALSE(link.m_bStarted);
            EXPECT_FALSE(core->m_mapControllers[2].m_bActiveMaster);
            EXPECT_EQ(lastLogRow().value(2), mc_StrError);
            EXPECT_EQ(lastLogRow().value(3), "Can't open The Serial Port 3");
            EXPECT_EQ(argsOf(driver, "CloseLink"), (std::vector<qint64> { 3 }));
            EXPECT_FALSE(QFile::exists(configPath)) << "nothing is saved";
            EXPECT_EQ(view.gridChanges(ServerGrid::Links), 0) << "nothing is redrawn";
            EXPECT_EQ(driver.count("SendPanelCommand"), 0);
            EXPECT_EQ(driver.count("ClearPanel"), 0);
        } else {
            EXPECT_FALSE(link.m_bStarted);
            EXPECT_EQ(core->RealTimeLogRows().size(), logRows) << "no log row";
            EXPECT_EQ(driver.count("CloseLink"), 0);
            EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 3, 25, 0 } }));
            EXPECT_EQ(view.gridChanges(ServerGrid::Links), 1);
            EXPECT_TRUE(view.linkButtons.empty());
        }
    }
    // Starting tells the clients only that the panel's conditions are being
    // learned; the driver's first events tell the link's state.
    expectSent({ beamInfo(CFireServerCore::LearningText(2, false)) }, "starts");
}

// Checks the panel type that OpenLink receives for each stored type and for whether a type-161
// panel is present.
TEST_F(Links, PanelTypeGivenToTheDriver)
{
    const struct {
        int type;
        bool has161;
        int opened;
    } cases[] = {
        { 22, false, 25 },
        { 22, true, 25 },
        { 160, true, 161 },
        { 160, false, 160 },
        { 161, false, 161 },
        { 25, true, 25 },
        { 55, true, 55 },
    };
    // Type 22 is always opened as 25, and 160 is opened as 161 only when m_bHasType161 is set;
    // other types pass unchanged.
    for (const auto& c : cases) {
        core->m_info.m_arrLinks.clear();
        core->m_bHasType161 = c.has161;
        CFacpLink& link = addLink(1, 2, c.type);
        // Passing false skips the password prompt for a start.
        core->StartStopLink(false);
        EXPECT_EQ(argsOf(driverOf(link), "OpenLink"), (std::vector<qint64> { 2, 1, c.opened, 445 }))
            << c.type << (c.has161 ? " with" : " without") << " a panel of type 161";
        EXPECT_EQ(link.m_nPanelType, c.type) << "the link keeps its own type";
    }
    EXPECT_EQ(view.passwordPrompts, 0) << "no prompt when the caller does not ask for one";
}

TEST_F(Links, StartNeedsThePasswordWhenAsked)
{
    CFacpLink& link = addLink(1, 1, 25);
    // A refused password must stop the start before OpenLink.
    view.passwordAnswer = false;
    core->StartStopLink(true);
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_EQ(driverOf(link).count("OpenLink"), 0);
}

// Stopping behaves the same for a successful or a failed CloseLink, except for the log row.
TEST_F(Links, StopClosesAndTellsTheClientsWhateverCloseLinkGives)
{
    for (int result : { 0, 2 }) {
        SCOPED_TRACE(result);
        QFile::remove(configPath);
        core->m_info.m_arrLinks.clear();
        view = RecordingView();
        CFacpLink& link = addLink(2, 4, 160, true);
        FakeFacpLinkDriver& driver = driverOf(link);
        // The driver reports the link open, so StartStopLink takes the stop path.
        driver.linkState = LINK_STATE_OPEN;
        driver.results["CloseLink"] = result;
        core->m_mapControllers[2].m_bActiveMaster = true;
        // A nonzero link state is set so that its reset to 0 is visible.
        core->m_nLinkState = 2;

        core->StartStopLink(true);
        EXPECT_EQ(view.passwordPrompts, 1);
        EXPECT_EQ(argsOf(driver, "CloseLink"), (std::vector<qint64> { 4 }));
        EXPECT_EQ(driver.count("OpenLink"), 0);
        if (result == 0) {
            EXPECT_EQ(lastLogRow().value(2), mc_StrPrompt);
            EXPECT_EQ(lastLogRow().value(3), "Serial Port4 Is closed");
        } else {
            EXPECT_EQ(lastLogRow().value(2), mc_StrError);
            EXPECT_EQ(lastLogRow().value(3), "Can't stop The Serial Port 4");
        }
        EXPECT_FALSE(link.m_bStarted);
        EXPECT_FALSE(core->m_mapControllers[2].m_bActiveMaster);
        EXPECT_EQ(core->m_nLinkState, 0);
        ASSERT_FALSE(view.linkButtons.empty());
        // The second flag of the button pair follows whether the link is started.
        EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, false));
        EXPECT_EQ(savedLinks(), (std::vector<std::vector<int>> { { 2, 4, 160, 0 } }));
        EXPECT_EQ(core->LinkGridRows().at(0).cells.value(3), mc_StrStop);
        expectSent({ systemStatus(2, 1, 10) }, "stop");
    }
}

// A stop asks for the password even when the caller passes false, and a refusal leaves the link
// and the clients untouched.
TEST_F(Links, StopNeedsThePasswordAlways)
{
    CFacpLink& link = addLink(1, 1, 25, true);
    driverOf(link).linkState = LINK_STATE_OPEN;
    view.passwordAnswer = false;
    core->StartStopLink(false);
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_EQ(driverOf(link).count("CloseLink"), 0);
    EXPECT_TRUE(link.m_bStarted);
    expectSent({}, "refused stop");
}

// A start whose OpenLink result is still held can be stopped; the held result then completes as a
// failure.
TEST_F(Links, StopWhileTheOpenIsStillRunning)
{
    CFacpLink& link = addLink(1, 2, 25);
    driverOf(link).holdResults = true;
    core->StartStopLink(false);
    // The driver counts an opening link as open: the button stops it.
    core->StartStopLink(true);
    EXPECT_EQ(driverOf(link).count("CloseLink"), 1);
    EXPECT_EQ(driverOf(link).completePending(), 1);
    EXPECT_FALSE(link.m_bStarted);
    EXPECT_EQ(lastLogRow().value(3), "Can't open The Serial Port 2");
}

TEST_F(Links, NothingHappensWithoutACurrentLinkOrDriver)
{
    CFacpLink& link = addLink(1, 1, 25);
    const std::size_t logRows = core->RealTimeLogRows().size();
    // -1, the header row 0 and row 2 (past the single link) are each not a current link.
    for (int current : { -1, 0, 2 }) {
        core->m_nCurLink = current;
        core->StartStopLink(true);
    }
    EXPECT_EQ(driverOf(link).calls.size(), 0u);
    // After detaching, row 1 is valid but has no driver, so nothing runs, not even the prompt.
    core->DetachLink(link);
    core->m_nCurLink = 1;
    core->StartStopLink(true);
    EXPECT_EQ(view.passwordPrompts, 0);
    EXPECT_EQ(core->RealTimeLogRows().size(), logRows);
}

TEST_F(Links, TestButtonAndRowSelection)
{
    // With no link present the test button only shows a message box.
    core->OnTestLink();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please select a FACP to test!");

    CFacpLink& first = addLink(5, 1, 22, true);
    CFacpLink& second = addLink(7, 2, 55);
    core->m_nCurLink = 1;
    core->OnTestLink();
    // Only the current link's driver is sent the test command.
    EXPECT_EQ(argsOf(driverOf(first), "SendPanelCommand"), (std::vector<qint64> { 5, 3, 0 }));
    EXPECT_EQ(driverOf(second).count("SendPanelCommand"), 0);

    core->OnLinkRowSelected(0);
    EXPECT_EQ(core->m_nCurLink, 0);
    EXPECT_TRUE(view.linkButtons.empty()) << "the header row selects nothing";
    // Row 3 is past both links, so no buttons are set.
    core->OnLinkRowSelected(3);
    EXPECT_TRUE(view.linkButtons.empty());
    core->OnLinkRowSelected(1);
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, true));
    core->OnLinkRowSelected(2);
    EXPECT_EQ(core->m_nCurLink, 2);
    EXPECT_EQ(view.linkButtons.back(), std::make_pair(true, false));

    EXPECT_EQ(core->FindLinkByAddress(7), &second);
    EXPECT_EQ(core->FindLinkByAddress(5), &first);
    // The lookup uses the panel address: 1 is only the first link's port, so it is not found.
    EXPECT_EQ(core->FindLinkByAddress(1), nullptr);
}

TEST_F(Links, DriverEventsGoThroughTheSinkToTheEventProcessor)
{
    CFacpLink& link = addLink(1, 1, 25);
    // Attaching a link gives it a sink already advised to its driver.
    ASSERT_TRUE(link.m_pSink);
    EXPECT_TRUE(link.m_pSink->IsAdvised());
    driverOf(link).raise(200, FACP_EVT_STATE, QString(), 0x1234);
    // The state raised for panel 200 is stored as 0x134, not as the raw 0x1234.
    EXPECT_EQ(core->m_mapPanelState[200], 0x134);
    driverOf(link).raise(1, FACP_EVT_FIRE, QStringLiteral("00100112"));
    // The fire is handled asynchronously, so the test settles before checking what was sent.
    settle();
    expectSent({ listed(0, 0x10) }, "a fire raised by the driver");
}

TEST_F(Links, DetachUnadvisesClosesAndReleases)
{
    CFacpLink& link = addLink(1, 6, 25);
    bool destroyed = false;
    std::vector<QString> methods;
    // Starts at 99 so a callback that never ran cannot pass as zero sinks.
    std::size_t sinksLeft = 99;
    // The callback runs as the driver is destroyed, capturing its calls and sinks at that moment.
    driverOf(link).onDestroyed = [&](const FakeFacpLinkDriver& d) {
        destroyed = true;
        for (const auto& call : d.calls)
            methods.push_back(call.method);
        sinksLeft = d.sinkCount();
    };
    core->DetachLink(link);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sinksLeft, 0u) << "the sink was unadvised";
    // CloseLink is the only driver method a detach calls.
    EXPECT_EQ(methods, (std::vector<QString> { "CloseLink" }));
    EXPECT_FALSE(link.m_pDriver);
    EXPECT_FALSE(link.m_pSink);
    core->DetachLink(link); // a detached link stays as it is
    EXPECT_FALSE(link.m_pDriver);
}

namespace {

// The device records a login's stream brings, by "%id/%panel", with their
// status.
std::map<QString, short> streamed(const std::vector<CNetMessage>& messages)
{
    // Later records for the same key overwrite earlier ones, so the map holds each device's last
    // status.
    std::map<QString, short> records;
    for (const CNetMessage& m : messages) {
        if (m.GetId() != qor::proto::MSG_DEVICE_STATE)
            continue;
        short panel = 0;
        short status = 0;
        QString id;
        // Fields read: 0 is the panel, 1 the device id, 3 the status.
        m.GetValue(0, panel);
        m.GetValue(1, id);
        m.GetValue(3, status);
        records[id + QLatin1Char('/') + QString::number(panel)] = status;
    }
    return records;
}

// Fixture adding helpers to run a login's device stream and to replay a panel's re-report of its
// conditions.
class Learning : public Links
{
protected:
    // The stream a login brings now, whole.
    std::map<QString, short> loginStream()
    {
        // Messages sent before the stream are drained so they are not counted in it.
        drain();
        CUserAccount& account = *core->m_mapSessions.begin()->second;
        core->ArmDeviceStream(account);
        // The timer is ticked until the first session's stream ends; each tick sends part of it.
        while (account.m_bStreaming)
            core->OnTimer();
        return streamed(drain());
    }

    // The panel's re-report of its conditions.
    void tellAgain(FakeFacpLinkDriver& driver, const std::vector<std::pair<int, QString>>& told)
    {
        // The re-report is framed by clear-begin and clear-end events, with the told conditions
        // between.
        driver.raise(1, FACP_EVT_CLEAR_BEGIN);
        for (const auto& [code, id] : told)
            driver.raise(1, code, id);
        driver.raise(1, FACP_EVT_CLEAR_END);
        settle();
    }
};

} // namespace

// Whenever panel 1's link opens or answers again after silence, the server
// asks the panel for its conditions; until they are told, no device of it
// goes to a login as normal, and the re-report ends no alarm that stands.
TEST_F(Learning, APanelsDevicesAreToldNormalOnlyOnceThePanelHasToldItsConditions)
{
    CFacpLink& link = addLink(1, 2, 25);
    FakeFacpLinkDriver& driver = driverOf(link);
    const QString fire = localIdOf(0) + QStringLiteral("/1");
    const QString normal = localIdOf(1) + QStringLiteral("/1");
    const QString otherPanel = localIdOf(9) + QStringLiteral("/7");

    // A server started afresh knows no panel's conditions.
    EXPECT_FALSE(core->ConditionsKnown(1));
    // Normal records are not sent while no panel's conditions are known.
    EXPECT_TRUE(loginStream().empty()) << "every record is normal, and none is known to be";

    core->StartStopLink(false);
    // The conditions request is made asynchronously after the start, so the test waits for it.
    ASSERT_TRUE(qortest::waitUntil([&] { return driver.count(QStringLiteral("ClearPanel")) == 1; }));
    EXPECT_EQ(lastLogRow().value(3), CFireServerCore::LearningText(1, false));
    expectSent({ beamInfo(CFireServerCore::LearningText(1, false)) }, "learning");

    // A fire told live meanwhile goes to a login; normal records do not.
    driver.raise(1, FACP_EVT_FIRE, localIdOf(0));
    settle();
    EXPECT_EQ(loginStream(), (std::map<QString, short> { { fire, 0x10 } }));

    tellAgain(driver, { { FACP_EVT_FIRE, localIdOf(0) } });
    EXPECT_TRUE(core->ConditionsKnown(1));
    // Panel 7 has no link here, so its conditions stay unknown and its devices are left out of the
    // stream.
    EXPECT_FALSE(core->ConditionsKnown(7)) << "a panel whose link did not tell";
    EXPECT_EQ(lastLogRow().value(3), CFireServerCore::LearningText(1, true));
    const auto known = loginStream();
    EXPECT_EQ(known.at(fire), 0x10);
    EXPECT_EQ(known.at(normal), 0);
    EXPECT_EQ(known.count(otherPanel), 0u);

    // Silent, then answering again: the panel tells again; a refused
    // request is asked again by the timer.
    driver.results["ClearPanel"] = CMD_RESULT_REPLY_TIMEOUT;
    driver.raise(1, FACP_EVT_NO_REPLY);
    driver.raise(1, FACP_EVT_COMM_OK);
    settle();
    // The answer after silence brings a second request, which fails and clears m_bClearAsked.
    ASSERT_TRUE(qortest::waitUntil(
        [&] { return driver.count(QStringLiteral("ClearPanel")) == 2 && !link.m_bClearAsked; }));
    EXPECT_FALSE(core->ConditionsKnown(1));
    driver.results["ClearPanel"] = CMD_RESULT_SUCCESSFUL;
    // After LinkRetryTicks ticks the failed request is made a third time.
    for (unsigned i = 0; i < CFireServerCore::LinkRetryTicks; ++i)
        core->OnTimer();
    EXPECT_EQ(driver.count(QStringLiteral("ClearPanel")), 3);
    EXPECT_EQ(loginStream(), (std::map<QString, short> { { fire, 0x10 } }));
    tellAgain(driver, { { FACP_EVT_FIRE, localIdOf(0) } });
    EXPECT_TRUE(core->ConditionsKnown(1));
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(localIdOf(0), 1)).m_wStatus, 0x10) << "the fire stands";
    // No tick has written the queue since the re-report began.
    for (const CSyslogItem& row : core->m_syslog.pending())
        EXPECT_NE(row.m_strAction, mc_ConStrRestore);
    const auto told = drain();
    EXPECT_EQ(streamed(told), (std::map<QString, short> { { fire, 0x10 } })) << "the fire as it stands, nothing else";

    // A stopped link's panel is no longer heard.
    core->StartStopLink(false);
    EXPECT_FALSE(core->ConditionsKnown(1));
}

// A login while a link is learning: its stream leaves the normal records
// out and holds its end, the "0 left" after which a client ends the groups
// it was not told. Once the panel has told its conditions the stream goes
// again, whole, and ends; a link stopped while learning ends it too.
TEST_F(Learning, ALoginDuringTheLearningIsToldTheWholeTableOnceItIsOver)
{
    CFacpLink& link = addLink(1, 2, 25);
    FakeFacpLinkDriver& driver = driverOf(link);
    const QString fire = localIdOf(0) + QStringLiteral("/1");
    const QString normal = localIdOf(1) + QStringLiteral("/1");
    // The end of the stream: a device count of 0 for panel 1.
    const CNetMessage end = systemStatus(1, qor::proto::SYSEVT_DEVICE_COUNT, 0);
    const auto ended
        = [&](const std::vector<CNetMessage>& sent) { return std::find(sent.begin(), sent.end(), end) != sent.end(); };
    CUserAccount& account = *core->m_mapSessions.begin()->second;
    // Ticks are capped at 1000 so a stream that never ends cannot hang the test.
    const auto serve = [&] {
        for (int tick = 0; tick < 1000 && account.m_bStreaming; ++tick)
            core->OnTimer();
        return drain();
    };

    // The first round ends the learning by the panel's re-report, the second by stopping the link.
    for (const bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "the link stopped" : "the panel told");
        core->StartStopLink(false);
        ASSERT_TRUE(qortest::waitUntil([&] { return link.m_bLearning; }));
        driver.raise(1, FACP_EVT_FIRE, localIdOf(0));
        settle();
        // Drains the messages from the start and the fire so only the stream is checked.
        drain();
        core->ArmDeviceStream(account);
        const auto during = serve();
        EXPECT_EQ(streamed(during), (std::map<QString, short> { { fire, 0x10 } }));
        EXPECT_FALSE(ended(during));
        EXPECT_TRUE(account.m_bStreamHeld);
        // More ticks while learning must still not send the stream's end.
        for (int tick = 0; tick < 10; ++tick)
            core->OnTimer();
        EXPECT_FALSE(ended(drain())) << "the end waits for the panel";

        if (stopped)
            core->StartStopLink(false);
        else
            tellAgain(driver, { { FACP_EVT_FIRE, localIdOf(0) } });
        EXPECT_FALSE(link.m_bLearning);
        const auto after = serve();
        EXPECT_TRUE(ended(after));
        EXPECT_FALSE(account.m_bStreamHeld);
        const auto told = streamed(after);
        EXPECT_EQ(told.at(fire), 0x10);
        // Normal is told only of a panel that has told its conditions.
        EXPECT_EQ(told.count(normal), stopped ? 0u : 1u);
        if (!stopped) {
            EXPECT_EQ(told.at(normal), 0);
        }
        // The fire is cleared so the next round starts with no standing alarm.
        core->m_mapDevices.at(DeviceKey(localIdOf(0), 1)).m_wStatus = 0;
        // The told round leaves the link open; stopping it lets the next round start it again.
        if (!stopped)
            core->StartStopLink(false);
    }
}
