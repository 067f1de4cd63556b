// End to end: the simulated panels on a pseudo-terminal, the real driver
// plugin, the server core on a free port with the demo database, and a
// client over TCP.

#include "SimulatedPanelFixture.h"

#include <QSqlQuery>

#include <optional>

using namespace coretest;

namespace {
using PanelEndToEnd = SimulatedPanelFixture;

// The status in a device-state message for the id on panel 1; nothing for
// any other message.
std::optional<short> statusOnPanel1(const CNetMessage& m, const QString& deviceId)
{
    if (m.GetId() != qor::proto::MSG_DEVICE_STATE || m.GetCount() != 8)
        return std::nullopt;
    short panel = 0;
    short status = 0;
    QString id;
    m.GetValue(0, panel);
    m.GetValue(1, id);
    m.GetValue(3, status);
    if (panel != 1 || id != deviceId)
        return std::nullopt;
    return status;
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
    const auto isFire = [&](const CNetMessage& m) { return statusOnPanel1(m, deviceId) == 0x10; };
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
    core->m_syslog.WritePending();
    {
        QSqlQuery q(core->m_pDatabase->database());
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

// The first device of panel 1 in the demo database, after `skip` others.
QString deviceOfPanel1(const CFireServerCore& core, int skip = 0)
{
    for (const auto& [key, device] : core.m_mapDevices) {
        if (device.m_nController == 1 && skip-- == 0)
            return key.DeviceId();
    }
    return QString();
}

// A device state for the id on panel 1 whose status has all of `bits`
// (exactly 0 when `bits` is 0).
bool isStateOf(const CNetMessage& m, const QString& deviceId, int bits)
{
    const std::optional<short> status = statusOnPanel1(m, deviceId);
    return status && (bits == 0 ? *status == 0 : (*status & bits) == bits);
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

TEST_F(PanelEndToEnd, AClearNeverMakesTheCentreForgetAFire)
{
    // A monitoring client: its device stream and the events it is sent are
    // those an operator sees.
    clientKind = QStringLiteral("Local");
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    std::size_t linkUp = 0;
    ASSERT_NO_FATAL_FAILURE(startCoreWithFirstRunLink(linkUp));
    const QString fire = deviceOfPanel1(*core, 0);
    const QString isolated = deviceOfPanel1(*core, 1);
    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + fire.toLatin1()));
    ASSERT_NO_FATAL_FAILURE(command("isolate 1 " + isolated.toLatin1()));
    std::size_t before = 0;
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            const auto all = client->messages();
            const auto it = std::find_if(
                all.begin(), all.end(), [&](const CNetMessage& m) { return isStateOf(m, isolated, 0x200); });
            before = all.size();
            return it != all.end();
        },
        Patience));

    // The monitoring client's first-run clear.
    CNetMessage clear(qor::proto::MSG_COMMAND);
    clear.AddValue(QStringLiteral("ClearController"));
    clear.AddValue(int(1));
    client->send(clear);

    // The centre clears its view (the fire reads 0 for a moment), then the
    // panel tells the fire and the isolation again.
    const auto clearedThenToldAgain = [&](const QString& id, int bits) {
        const auto all = client->messages();
        const auto cleared = std::find_if(
            all.begin() + qsizetype(before), all.end(), [&](const CNetMessage& m) { return isStateOf(m, id, 0); });
        return cleared != all.end()
            && std::any_of(cleared + 1, all.end(), [&](const CNetMessage& m) { return isStateOf(m, id, bits); });
    };
    ASSERT_TRUE(qortest::waitUntil(
        [&]() -> bool {
            return clearedThenToldAgain(fire, 0x10)
                && (core->m_mapDevices.at(DeviceKey(fire, 1)).m_wStatus & 0x10) != 0;
        },
        Patience))
        << describe(client->messages()).toStdString();
    // Both clears of the command have run their course: the table still
    // holds the fire and the isolation.
    qortest::spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(fire, 1)).m_wStatus & 0x10, 0x10);
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(isolated, 1)).m_wStatus & 0x200, 0x200);
    const auto all = client->messages();
    const auto lastOfFire = std::find_if(all.rbegin(), all.rend(),
        [&](const CNetMessage& m) { return isStateOf(m, fire, 0) || isStateOf(m, fire, 0x10); });
    ASSERT_NE(lastOfFire, all.rend());
    EXPECT_TRUE(isStateOf(*lastOfFire, fire, 0x10)) << "the client's last word on the device is the fire";
}
