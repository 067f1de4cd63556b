// End to end: the simulated panels on a pseudo-terminal, the real driver
// plugin, the server core on a free port with the demo database, and a
// client over TCP.

#include "SimulatedPanelFixture.h"

#include <QSqlQuery>

using namespace coretest;

namespace {
using PanelEndToEnd = SimulatedPanelFixture;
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
    const auto isFire = [&](const CNetMessage& m) {
        if (m.GetId() != qor::proto::MSG_DEVICE_STATE || m.GetCount() != 8)
            return false;
        short panel = 0;
        short status = 0;
        QString id;
        m.GetValue(0, panel);
        m.GetValue(1, id);
        m.GetValue(3, status);
        return panel == 1 && id == deviceId && status == 0x10;
    };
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
