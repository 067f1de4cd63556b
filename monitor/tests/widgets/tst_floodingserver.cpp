// The monitoring client, as the program composes it with the real control,
// against a server that floods it with device states: the states of a few
// devices, then ever-new ids, a fire among them.
#include "RealControlFixture.h"

#include "DeviceEventProcessor.h"
#include "DeviceStateCoalescer.h"
#include "FrmMsgBox.h"
#include "MainDialogs.h"
#include "MessageIds.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qor::monitor;
using namespace qor::proto;

namespace {

CNetMessage deviceState(short panel, const QString& id, short status)
{
    CNetMessage m(MSG_DEVICE_STATE);
    m.AddValue(panel);
    m.AddValue(id);
    m.AddValue(QStringLiteral("2026-12-15 10:00:00 Hall"));
    m.AddValue(status);
    for (int i = 0; i < 3; ++i)
        m.AddValue(QString());
    m.AddValue(short(0));
    return m;
}

class FloodingServerTest : public widgettest::RealControlFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealControlFixture::SetUp());
        // The server's table: what a login is told.
        server.onMessage = [this](int peer, const CNetMessage& msg) {
            if (msg.GetId() != MSG_LOGIN)
                return;
            CNetMessage reply(MSG_LOGIN_REPLY);
            reply.AddValue(QString::fromLatin1(LOGIN_CONNECTED));
            reply.AddValue(QStringLiteral("welcome"));
            server.send(peer, reply);
            if (fired)
                server.send(peer, deviceState(1, smokeId, DeviceEventProcessor::Fire));
            server.send(peer, ScriptedServer::systemStatus(1, SYSEVT_DEVICE_COUNT, 0));
        };
    }
    // Sends `bytes` to the newest connection and waits until the client has
    // read them: it echoes a ping sent after them, or it has left for a new
    // connection. Then the waiting states are counted.
    void deliver(const QByteArray& bytes)
    {
        const int peer = server.connectionCount() - 1;
        server.sendRaw(peer, bytes);
        const long number = ++pings;
        CNetMessage ping(MSG_SYS_SERVER_PING);
        ping.AddValue(number);
        server.send(peer, ping);
        const auto echoed = [&] {
            for (const CNetMessage& m : server.received(peer)) {
                long value = 0;
                if (m.GetId() == MSG_SYS_SERVER_PING) {
                    m.GetValue(0, value);
                    if (value == number)
                        return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(qortest::waitUntil(
            [&] { return echoed() || server.connectionCount() > peer + 1; }, std::chrono::seconds(120)));
        mostWaiting = std::max(mostWaiting, state().colDevEvents.Count());
        mostText = std::max(mostText, DeviceStateCoalescer::WaitingText(state().colDevEvents));
    }

    const QString smokeId = QStringLiteral("00100103");
    bool fired = false;
    long pings = 0;
    int mostWaiting = 0;
    qsizetype mostText = 0;
};

TEST_F(FloodingServerTest, TheWaitingStatesStayBoundedAndTheFireAmongThemIsShown)
{
    auto zone = project.addZone(QStringLiteral("Hall"));
    zone->Width = 400;
    zone->Height = 300;
    const auto smoke = project.place(zone, 1, QStringLiteral("001001"), 3);
    state().colControllers.Add(1);
    state().bPrjReady = true;
    startClient();
    ASSERT_TRUE(qortest::waitUntil([&] { return state().bConnected; }, std::chrono::seconds(60)));
    // No pass takes what waits while the server floods: what a pass finds
    // is at its most.
    client->StopTimers();

    // Two million states of three devices on no plan.
    QByteArray few;
    for (int i = 0; i < 20'000; ++i)
        few += deviceState(2, QStringLiteral("0050%1").arg(i % 3, 2, 10, QLatin1Char('0')) + QStringLiteral("05"),
            short(i % 6 < 3 ? 0 : DeviceEventProcessor::Fault))
                   .Encode();
    for (int chunk = 0; chunk < 100; ++chunk)
        ASSERT_NO_FATAL_FAILURE(deliver(few));
    EXPECT_LE(mostWaiting, 2 * 3 * 2 + DeviceStateCoalescer::SweepFloor + 1);
    EXPECT_EQ(server.connectionCount(), 1);

    // Ever-new ids, past the bound; the fire of a placed device among them,
    // which the server's table keeps from then on.
    const int bound = DeviceStateCoalescer::MaxWaitingStates;
    int sent = 0;
    while (sent < bound + 50'000) {
        QByteArray chunk;
        for (int i = 0; i < 10'000; ++i, ++sent) {
            if (sent == 20'000) {
                chunk += deviceState(1, smokeId, DeviceEventProcessor::Fire).Encode();
                fired = true;
            }
            chunk += deviceState(2, QStringLiteral("%1").arg(sent, 8, 10, QLatin1Char('0')), 0).Encode();
        }
        ASSERT_NO_FATAL_FAILURE(deliver(chunk));
    }
    EXPECT_LE(mostWaiting, bound);
    EXPECT_LE(mostText, DeviceStateCoalescer::MaxWaitingText);
    // The client dropped what waited, said so once, and logged in again.
    EXPECT_GE(server.connectionCount(), 2);
    FrmMsgBox* log = client->dialogs().msgBox();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->TextBox->toPlainText().count(ClsQorFire::StatesDroppedText), 1);

    // The passes again: the fire is shown and counted.
    client->StartTimers();
    ASSERT_TRUE(qortest::waitUntil(
        [&] { return state().colDevEvents.isEmpty() && state().counts.nFireCount == 1; }, std::chrono::seconds(120)));
    EXPECT_TRUE(smoke->stat & DeviceEventProcessor::Fire);
    EXPECT_EQ(state().m_firstalarmdev, smoke);
    EXPECT_TRUE(exits.empty());
}

} // namespace
