// End to end: the simulated panels on a pseudo-terminal, the real driver
// plugin, the server core on a free port with the demo database, and a
// client over TCP.

#include "SimulatedPanelFixture.h"

#include "FacpDriverCodes.h"

#include <QSqlQuery>

#include <map>
#include <optional>

using namespace coretest;

namespace {

class PanelEndToEnd : public SimulatedPanelFixture
{
protected:
    // The simulator, the core linked to it and a client of the kind logged
    // in; a monitoring client ("Local") gets what an operator sees.
    void startLinked(const QString& kind)
    {
        clientKind = kind;
        ASSERT_NO_FATAL_FAILURE(startSimulator());
        std::size_t linkUp = 0;
        ASSERT_NO_FATAL_FAILURE(startCoreWithFirstRunLink(linkUp));
    }
};

struct HeardState {
    short panel = 0;
    QString id;
    short status = 0;
};

// The panel, id and status of a device-state message; nothing for any other
// message.
std::optional<HeardState> heardState(const CNetMessage& m)
{
    if (m.GetId() != qor::proto::MSG_DEVICE_STATE || m.GetCount() != 8)
        return std::nullopt;
    HeardState state;
    m.GetValue(0, state.panel);
    m.GetValue(1, state.id);
    m.GetValue(3, state.status);
    return state;
}

// The status in a device-state message for the id on the panel; nothing
// for any other message.
std::optional<short> statusOn(const CNetMessage& m, const QString& deviceId, int onPanel = 1)
{
    const std::optional<HeardState> state = heardState(m);
    if (!state || state->panel != onPanel || state->id != deviceId)
        return std::nullopt;
    return state->status;
}
} // namespace

TEST_F(PanelEndToEnd, FireReachesTheClientAndTheLogAndNoRepliesAreReported)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    std::size_t linkUp = 0;
    ASSERT_NO_FATAL_FAILURE(startCoreWithFirstRunLink(linkUp));

    QString deviceId;
    for (const auto& [key, device] : core->m_mapDevices) {
        if (device.m_nController == 1) {
            deviceId = key.DeviceId();
            break;
        }
    }
    ASSERT_EQ(deviceId.size(), 8);
    const CDeviceStatus& record = core->m_mapDevices.at(DeviceKey(deviceId, 1));

    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + deviceId.toLatin1()));
    const auto isFire = [&](const CNetMessage& m) { return statusOn(m, deviceId) == 0x10; };
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            const auto all = client->messages();
            return std::any_of(all.begin(), all.end(), isFire);
        },
        Patience));
    const auto all = client->messages();
    const CNetMessage fire = *std::find_if(all.begin(), all.end(), isFire);
    EXPECT_EQ(describe(fire).toStdString(),
        describe(deviceState(1, deviceId, record.EventText(), 0x10, record.m_strTypeText, record.m_strZoneText,
                     record.LoopCodeText(), record.m_nDevProperty))
            .toStdString());

    // The writing tick puts the row into the syslog table.
    coretest::writePending(core->m_syslog);
    {
        QSqlQuery q(coretest::checkConnection(core->m_pDatabase->source()));
        q.prepare(QStringLiteral("select \"user\", controller, action, content from syslog where action = ?"));
        q.addBindValue(QStringLiteral("fire"));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), mc_StrFireSystem);
        EXPECT_EQ(q.value(1).toString(), "1");
        EXPECT_EQ(q.value(3).toString(), "fire: " + deviceId);
        EXPECT_FALSE(q.next());
    }

    // The panel stops answering: the third no-reply is reported, and the
    // first answer after it at once.
    ASSERT_NO_FATAL_FAILURE(command("silent on"));
    std::size_t noReply = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 11), linkUp + 1, &noReply)) << out.toStdString();
    const auto noReplyRows = std::count_if(core->RealTimeLogRows().begin(), core->RealTimeLogRows().end(),
        [](const GridRow& row) { return row.cells.value(3) == mc_StrNoReply; });
    EXPECT_GE(noReplyRows, 3);
    ASSERT_NO_FATAL_FAILURE(command("silent off"));
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), noReply + 1)) << out.toStdString();
    EXPECT_EQ(core->m_nLinkState, 2);
}

namespace {

// A device of the panel in the demo database (its own id), after `skip`
// others.
QString deviceOfPanel(const CFireServerCore& core, int panel, int skip = 0)
{
    for (const auto& [key, device] : core.m_mapDevices) {
        if (device.m_nController == panel && skip-- == 0)
            return key.DeviceId();
    }
    return QString();
}

QString deviceOfPanel1(const CFireServerCore& core, int skip = 0)
{
    return deviceOfPanel(core, 1, skip);
}

// A device state for the id on the panel whose status has all of `bits`
// (exactly 0 when `bits` is 0).
bool isStateOf(const CNetMessage& m, const QString& deviceId, int bits, int panel = 1)
{
    const std::optional<short> status = statusOn(m, deviceId, panel);
    return status && (bits == 0 ? *status == 0 : (*status & bits) == bits);
}

// Waits for a device state that isStateOf takes, among the messages from
// `from` on; its index goes to `at`.
bool waitForState(const TestClient& client, const QString& deviceId, int bits, std::size_t from, int panel = 1,
    std::size_t* at = nullptr)
{
    return qortest::waitUntil(
        [&] {
            const auto all = client.messages();
            for (std::size_t i = from; i < all.size(); ++i) {
                if (isStateOf(all[i], deviceId, bits, panel)) {
                    if (at)
                        *at = i;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30));
}

// Rows of the system log that the server wrote itself with the action.
int panelLogRows(CFireServerCore& core, const QString& action)
{
    coretest::writePending(core.m_syslog);
    QSqlQuery q(coretest::checkConnection(core.m_pDatabase->source()));
    q.prepare(QStringLiteral("select count(*) from syslog where action = ? and \"user\" = ?"));
    q.addBindValue(action);
    q.addBindValue(mc_StrFireSystem);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

std::size_t countFrom(const std::vector<CNetMessage>& all, std::size_t from, const CNetMessage& wanted)
{
    return std::size_t(std::count(all.begin() + qsizetype(from), all.end(), wanted));
}

} // namespace

TEST_F(PanelEndToEnd, APanelRestartedWithTheLineUpLosesNoFire)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    std::size_t linkUp = 0;
    ASSERT_NO_FATAL_FAILURE(startCoreWithFirstRunLink(linkUp));
    const QString devices[] = { deviceOfPanel1(*core, 0), deviceOfPanel1(*core, 1), deviceOfPanel1(*core, 2) };
    for (const QString& id : devices)
        ASSERT_EQ(id.size(), 8);

    const auto arrives = [&](const QString& id) {
        return qortest::waitUntil(
            [&] {
                const auto all = client->messages();
                return std::any_of(
                    all.begin(), all.end(), [&](const CNetMessage& m) { return isStateOf(m, id, 0x10); });
            },
            Patience);
    };
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + devices[0].toLatin1()));
    ASSERT_TRUE(arrives(devices[0]));
    // Each restart starts the panel's serials at 1 again; after the second
    // the fire has the very serial the driver received last.
    ASSERT_NO_FATAL_FAILURE(command("restart"));
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + devices[1].toLatin1()));
    ASSERT_TRUE(arrives(devices[1])) << out.toStdString();
    ASSERT_NO_FATAL_FAILURE(command("restart"));
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + devices[2].toLatin1()));
    ASSERT_TRUE(arrives(devices[2])) << out.toStdString();
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(devices[2], 1)).m_wStatus & 0x10, 0x10);
}

TEST_F(PanelEndToEnd, AClearChangesOnlyWhatThePanelTellsAgain)
{
    ASSERT_NO_FATAL_FAILURE(startLinked(QStringLiteral("Local")));
    const QString fire = deviceOfPanel1(*core, 0);
    const QString isolated = deviceOfPanel1(*core, 1);
    const QString stale = deviceOfPanel1(*core, 2);
    const QString marker = deviceOfPanel1(*core, 3);
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + fire.toLatin1()));
    ASSERT_NO_FATAL_FAILURE(command("isolate 1 " + isolated.toLatin1()));
    ASSERT_TRUE(waitForState(*client, fire, 0x10, 0));
    ASSERT_TRUE(waitForState(*client, isolated, 0x200, 0));
    // A fire the centre holds and the panel has not: its end was missed.
    core->PostFacpEvent(1, qor::facp::FACP_EVT_FIRE, stale);
    ASSERT_TRUE(waitForState(*client, stale, 0x10, 0));
    const int fireRows = panelLogRows(*core, mc_ConStrFire);
    const QString fireText = core->m_mapDevices.at(DeviceKey(fire, 1)).EventText();

    // The monitoring client's start-up clear.
    const std::size_t mark = client->messages().size();
    const qsizetype clearsBefore = out.count("clear 1: accepted");
    CNetMessage clear(qor::proto::MSG_COMMAND);
    clear.AddValue(QStringLiteral("ClearController"));
    clear.AddValue(int(1));
    client->send(clear);
    // The command clears the panel twice; what the panel told for it comes
    // before an event typed at it afterwards.
    ASSERT_TRUE(qortest::waitUntil([&] { return out.count("clear 1: accepted") == clearsBefore + 2; }, Patience))
        << out.toStdString();
    ASSERT_NO_FATAL_FAILURE(command("isolate 1 " + marker.toLatin1()));
    ASSERT_TRUE(waitForState(*client, marker, 0x200, mark));

    const auto all = client->messages();
    EXPECT_EQ(countFrom(all, mark, systemStatus(1, qor::proto::SYSEVT_PANEL, 3)), 0u) << "a clear is no reset";
    EXPECT_EQ(panelLogRows(*core, mc_ConStrReset), 0);
    EXPECT_EQ(panelLogRows(*core, mc_ConStrFire), fireRows);
    EXPECT_EQ(panelLogRows(*core, mc_ConStrIsolate), 2) << "the isolation and the marker's";
    // The alarms still there stand, as they did, with the time they began.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(fire, 1)).m_wStatus, 0x10);
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(isolated, 1)).m_wStatus, 0x200);
    for (std::size_t i = mark; i < all.size(); ++i) {
        if (!statusOn(all[i], fire))
            continue;
        QString text;
        all[i].GetValue(2, text);
        EXPECT_EQ(*statusOn(all[i], fire), 0x10);
        EXPECT_EQ(text, fireText);
    }
    // The fire the panel did not tell again is over, once.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(stale, 1)).m_wStatus, 0);
    EXPECT_EQ(std::count_if(all.begin() + qsizetype(mark), all.end(),
                  [&](const CNetMessage& m) { return isStateOf(m, stale, 0); }),
        1);
    EXPECT_EQ(panelLogRows(*core, mc_ConStrRestore), 1);
}

TEST_F(PanelEndToEnd, AResetSendsEveryPanelsDevicesUnderTheIdsOfTheirLiveEvents)
{
    ASSERT_NO_FATAL_FAILURE(startLinked(QStringLiteral("Local")));
    // Panel 3 is networked and numbers its zones from 9 across the network.
    const QString local = deviceOfPanel(*core, 3);
    ASSERT_EQ(local.size(), 8);
    const QString networkWide
        = QStringLiteral("%1").arg(local.left(3).toInt() + 8, 3, 10, QLatin1Char('0')) + local.mid(3);
    const QString onPanel1 = deviceOfPanel1(*core);
    ASSERT_NO_FATAL_FAILURE(command("fire 3 " + local.toLatin1()));
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + onPanel1.toLatin1()));
    ASSERT_TRUE(waitForState(*client, networkWide, 0x10, 0, 3)) << describe(client->messages()).toStdString();
    ASSERT_TRUE(waitForState(*client, onPanel1, 0x10, 0));

    // Panel 1 is not networked; its reset sends the standing fire of panel
    // 3 again, and so does the device stream after it.
    const std::size_t mark = client->messages().size();
    ASSERT_NO_FATAL_FAILURE(command("reset 1"));
    std::size_t resetAt = 0;
    ASSERT_TRUE(waitForState(*client, onPanel1, 0, mark, 1, &resetAt));
    // The timer's ticks send the stream, 50 records each.
    for (std::size_t sent = 0; sent <= core->m_mapDevices.size(); sent += CFireServerCore::DevicesPerTick)
        core->OnTimer();
    ASSERT_TRUE(waitForMessage(systemStatus(1, qor::proto::SYSEVT_DEVICE_COUNT, 0), resetAt));
    const auto all = client->messages();
    EXPECT_TRUE(std::any_of(all.begin() + qsizetype(mark), all.end(),
        [&](const CNetMessage& m) { return isStateOf(m, networkWide, 0x10, 3); }));
    EXPECT_FALSE(std::any_of(all.begin() + qsizetype(mark), all.end(), [&](const CNetMessage& m) {
        return statusOn(m, local, 3).has_value();
    })) << "a device of panel 3 went out under the panel's own zone number";
}

// The panel carries out what the centre asked for and the centre tells it:
// each reaches the client and the log once.
TEST_F(PanelEndToEnd, AResetMuteOrDeviceCommandFromAClientIsToldAndLoggedOnce)
{
    ASSERT_NO_FATAL_FAILURE(startLinked(QStringLiteral("QorAPI")));
    using namespace qor::proto;
    const QString device = deviceOfPanel1(*core, 0);
    struct Case {
        const char* command;
        int deviceState; // -1: a panel command
        QString action;
        // The message that tells the result: a panel notice of the code,
        // or a state of the device with these bits.
        int code;
    };
    const Case cases[] = {
        { CMD_RESET_CONTROLLER, -1, mc_ConStrReset, 3 },
        { CMD_MUTE_CONTROLLER, -1, mc_ConStrMute, 5 },
        { CMD_SET_DEVICE_STATE, DEVICE_STATE_ISOLATE, mc_ConStrIsolate, DEVICE_STATUS_ISOLATED },
        { CMD_SET_DEVICE_STATE, DEVICE_STATE_RELEASE, mc_ConStrRelease, DEVICE_STATUS_RELEASED },
        { CMD_SET_DEVICE_STATE, DEVICE_STATE_START, mc_ConStrStart, DEVICE_STATUS_STARTED },
    };
    int skip = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        const std::size_t mark = client->messages().size();
        CNetMessage message(MSG_COMMAND);
        message.AddValue(QString::fromLatin1(c.command));
        message.AddValue(int(1));
        if (c.deviceState < 0) {
            message.AddValue(int(0));
        } else {
            message.AddValue(device);
            message.AddValue(c.deviceState);
        }
        client->send(message);
        ASSERT_TRUE(qortest::waitUntil(
            [&] {
                const auto all = client->messages();
                return std::any_of(all.begin() + qsizetype(mark), all.end(),
                    [](const CNetMessage& m) { return m.GetId() == MSG_COMMAND_RESULT; });
            },
            Patience));
        // The panel tells its events in order: whatever it raised for the
        // command comes before an event typed at it afterwards.
        const QString marker = deviceOfPanel1(*core, skip++);
        ASSERT_NO_FATAL_FAILURE(command("fault 1 " + marker.toLatin1()));
        ASSERT_TRUE(waitForState(*client, marker, DEVICE_STATUS_FAULT, mark));
        const auto all = client->messages();
        const std::size_t told = c.deviceState < 0
            ? countFrom(all, mark, systemStatus(1, SYSEVT_PANEL, c.code))
            : std::size_t(std::count_if(all.begin() + qsizetype(mark), all.end(),
                  [&](const CNetMessage& m) { return isStateOf(m, device, c.code); }));
        EXPECT_EQ(told, 1u) << describe(all).toStdString();
        EXPECT_EQ(panelLogRows(*core, c.action), 1);
    }
}

TEST_F(PanelEndToEnd, ALoginAfterAResetItMissedBringsEveryDeviceToTheTablesState)
{
    ASSERT_NO_FATAL_FAILURE(startLinked(QStringLiteral("Local")));
    const QString fire = deviceOfPanel1(*core);
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + fire.toLatin1()));
    ASSERT_TRUE(waitForState(*client, fire, 0x10, 0));

    // The client is away while the panel is reset.
    client.reset();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }, Patience));
    ASSERT_NO_FATAL_FAILURE(command("reset 1"));
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapDevices.at(DeviceKey(fire, 1)).m_wStatus == 0; }, Patience));

    // It logs in again and asks for its files, as the control does; the
    // timer's ticks send the device stream that follows.
    client = std::make_unique<TestClient>(core->GetPort());
    ASSERT_TRUE(client->waitConnected());
    ASSERT_TRUE(logIn(*client, *core, clientKind));
    CNetMessage sync(qor::proto::MSG_FILE_SYNC_REQUEST);
    sync.AddValue(int(1));
    sync.AddValue(int(1));
    sync.AddValue(QString());
    client->send(sync);
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_mapSessions.empty(); }, Patience));
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            core->OnTimer();
            const auto all = client->messages();
            return std::find(all.begin(), all.end(), systemStatus(1, qor::proto::SYSEVT_DEVICE_COUNT, 0)) != all.end();
        },
        Patience));

    // What the client last heard of each device is the table's state; of
    // the panels that have no link, whose conditions the server cannot
    // learn, nothing is told as normal.
    std::map<std::pair<short, QString>, short> heard;
    for (const CNetMessage& m : client->messages()) {
        if (const std::optional<HeardState> state = heardState(m))
            heard[{ state->panel, state->id }] = state->status;
    }
    ASSERT_TRUE(core->ConditionsKnown(1));
    for (const auto& [key, device] : core->m_mapDevices) {
        const auto it
            = heard.find({ device.m_nController, core->ClientDeviceId(key.DeviceId(), device.m_nController) });
        if (device.m_nController != 1 && device.m_wStatus == 0) {
            EXPECT_EQ(it, heard.end()) << key.Text().toStdString();
            continue;
        }
        ASSERT_NE(it, heard.end()) << "nothing heard of " << key.Text().toStdString();
        EXPECT_EQ(it->second, device.m_wStatus) << key.Text().toStdString();
    }
}
