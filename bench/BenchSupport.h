#pragma once

// What the benchmarks share: one clock, a protocol client that decodes what
// it receives and notes when each device-state message arrived, a server
// core with API accounts, and figure printing. Everything runs on the one
// event loop of the benchmark program.

#include "BenchFigures.h"
#include "CControllerInfo.h"
#include "CFireServerCore.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// Runs the event loop until the predicate holds or the time is up.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const qint64 end = nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    while (!done()) {
        if (nowNs() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A client over a real loopback socket.
class Client
{
public:
    explicit Client(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { onReadyRead(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const CNetMessage& message)
    {
        m_socket.write(message.Encode());
        m_socket.flush();
    }
    void login(const QString& user, const QString& password)
    {
        CNetMessage m(qor::proto::MSG_LOGIN);
        m.AddValue(user);
        m.AddValue(password);
        m.AddValue(QStringLiteral("QorAPI"));
        m.AddValue(QStringLiteral("bench"));
        send(m);
    }
    // Sends a client ping carrying the current time; its echo is noted.
    void ping()
    {
        CNetMessage m(qor::proto::MSG_SYS_CLIENT_PING);
        m.AddValue(long(++m_pingNumber));
        m_pingSent.push_back(nowNs());
        send(m);
    }

    // Arrival time of every device-state message, in order.
    std::vector<qint64> arrivals;
    // Round trip of every echoed ping, in nanoseconds.
    std::vector<qint64> pingTimes;
    bool loggedIn = false;
    bool decodeError = false;
    // Called with every message received, before it is counted.
    std::function<void(const CNetMessage&)> onMessage;
    std::size_t deviceStates() const { return arrivals.size(); }

private:
    void onReadyRead()
    {
        m_decoder.Append(m_socket.readAll());
        CNetMessage m;
        for (;;) {
            const auto result = m_decoder.Next(m);
            if (result == MessageDecoder::Result::NeedMore)
                break;
            if (result == MessageDecoder::Result::Error) {
                decodeError = true;
                break;
            }
            if (onMessage)
                onMessage(m);
            switch (m.GetId()) {
            case qor::proto::MSG_DEVICE_STATE:
                arrivals.push_back(nowNs());
                break;
            case qor::proto::MSG_LOGIN_REPLY: {
                QString answer;
                m.GetValue(0, answer);
                loggedIn = answer == QLatin1String(qor::proto::LOGIN_CONNECTED);
                break;
            }
            case qor::proto::MSG_SYS_CLIENT_PING: {
                long number = 0;
                m.GetValue(0, number);
                if (number >= 1 && std::size_t(number) <= m_pingSent.size())
                    pingTimes.push_back(nowNs() - m_pingSent[std::size_t(number - 1)]);
                break;
            }
            default:
                break;
            }
        }
    }

    QTcpSocket m_socket;
    MessageDecoder m_decoder;
    long m_pingNumber = 0;
    std::vector<qint64> m_pingSent;
};

// A listening core with one panel (address 1) and `clients` API accounts,
// and that many clients logged in.
struct CoreWithClients {
    std::unique_ptr<CFireServerCore> core;
    std::vector<std::unique_ptr<Client>> clients;

    bool start(int count)
    {
        core = std::make_unique<CFireServerCore>();
        CControllerInfo panel;
        panel.m_nID = 1;
        core->m_mapControllers[1] = panel;
        for (int i = 0; i < count; ++i) {
            auto account = std::make_unique<CUserAccount>();
            account->m_strName = QStringLiteral("api%1").arg(i);
            // A cheap hash: the benchmark measures events, not logins.
            account->m_strPassword = qor::hashPassword(QStringLiteral("pw"), 1000);
            account->m_strUserType = QStringLiteral("QorAPI");
            account->m_nPrivilege = 1;
            core->m_info.m_arrUsers.push_back(std::move(account));
        }
        if (!core->StartListening(0))
            return false;
        for (int i = 0; i < count; ++i)
            clients.push_back(std::make_unique<Client>(quint16(core->GetPort())));
        if (!runUntil(
                [&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->connected(); }); },
                std::chrono::seconds(10)))
            return false;
        for (int i = 0; i < count; ++i)
            clients[std::size_t(i)]->login(QStringLiteral("api%1").arg(i), QStringLiteral("pw"));
        return runUntil(
            [&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->loggedIn; }); },
            std::chrono::seconds(10));
    }
};

// The id of the n-th benchmark device: zone, device and type digits.
inline QString deviceId(int n)
{
    return QStringLiteral("%1%2%3")
        .arg(1 + (n / 200) % 999, 3, 10, QLatin1Char('0'))
        .arg(1 + n % 200, 3, 10, QLatin1Char('0'))
        .arg(12, 2, 10, QLatin1Char('0'));
}

} // namespace bench
