#pragma once

// What the benchmarks share: one clock, a protocol client that decodes what
// it receives and keeps each device-state message with its arrival time, the
// check that every client got each event's own device and state in order, a
// server core with API accounts run inside the benchmark's process, and
// figure printing. Everything runs on the one event loop of the benchmark
// program.

#include "BenchFigures.h"
#include "CControllerInfo.h"
#include "CFireServerCore.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "PasswordHash.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// A device-state message as a client received it.
struct DeviceState {
    qint64 at = 0; // arrival, on the clock the benchmark times with
    int panel = 0;
    QString id;
    int status = 0;
};

// What one event must bring every client: its own device and state.
struct ExpectedState {
    int panel = 0;
    QString id;
    int status = 0;
};

// The places from `from` on where a client's device states differ from the
// expected ones in order: a wrong device or state, one missing or one beyond
// them all count. The first is told on stderr, named by `who`.
inline std::size_t wrongStates(
    const std::vector<DeviceState>& got, std::size_t from, const std::vector<ExpectedState>& expected, const char* who)
{
    const std::size_t received = got.size() > from ? got.size() - from : 0;
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < std::max(received, expected.size()); ++k) {
        const DeviceState* g = k < received ? &got[from + k] : nullptr;
        const ExpectedState* e = k < expected.size() ? &expected[k] : nullptr;
        if (g && e && g->panel == e->panel && g->id == e->id && g->status == e->status)
            continue;
        if (wrong++ == 0) {
            const auto text = [](int panel, const QString& id, int status) {
                return QStringLiteral("panel %1 device %2 status 0x%3").arg(panel).arg(id).arg(status, 0, 16);
            };
            std::fprintf(stderr, "%s: device state %zu is %s where %s was due\n", who, k,
                qPrintable(g ? text(g->panel, g->id, g->status) : QStringLiteral("missing")),
                qPrintable(e ? text(e->panel, e->id, e->status) : QStringLiteral("none")));
        }
    }
    return wrong;
}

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

    // Every device-state message, in the order of arrival.
    std::vector<DeviceState> states;
    // Round trip of every echoed ping, in nanoseconds.
    std::vector<qint64> pingTimes;
    bool loggedIn = false;
    bool decodeError = false;
    // Called with every message received, before it is counted.
    std::function<void(const CNetMessage&)> onMessage;
    std::size_t deviceStates() const { return states.size(); }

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
            case qor::proto::MSG_DEVICE_STATE: {
                DeviceState state;
                state.at = nowNs();
                short panel = 0;
                short status = 0;
                m.GetValue(0, panel);
                m.GetValue(1, state.id);
                m.GetValue(3, status);
                state.panel = panel;
                state.status = status;
                states.push_back(std::move(state));
                break;
            }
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
// and that many clients logged in. The core runs inside the benchmark's
// process, on its event loop, not as the server program.
struct CoreWithClients {
    // Before the core, which goes first.
    QTemporaryDir journalFolder;
    std::unique_ptr<CFireServerCore> core;
    std::vector<std::unique_ptr<Client>> clients;

    bool start(int count)
    {
        core = std::make_unique<CFireServerCore>();
        // The program hands every system-log row to its journal's thread as
        // it queues it, and keeps there at its end what no database took:
        // so does this core (its database, if any, is opened later).
        const QString journal = journalFolder.filePath(QStringLiteral("bench"));
        core->m_syslog.OpenJournal(journal + QLatin1String(qor::paths::SyslogJournalSuffix),
            journal + QLatin1String(qor::paths::SyslogSetAsideSuffix));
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
        // One after the other: the door lets one network hold only a few
        // connections without a login, and every client comes from
        // loopback.
        for (int i = 0; i < count; ++i) {
            auto& client = *clients.emplace_back(std::make_unique<Client>(quint16(core->GetPort())));
            if (!runUntil([&] { return client.connected(); }, std::chrono::seconds(10)))
                return false;
            client.login(QStringLiteral("api%1").arg(i), QStringLiteral("pw"));
            if (!runUntil([&] { return client.loggedIn; }, std::chrono::seconds(10)))
                return false;
        }
        return true;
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

// The fires of the benchmark devices first to first + count on panel 1, as
// every client must get them: a fire on a device the table does not list
// yet, so the state is the fire alone.
inline std::vector<ExpectedState> benchFires(int first, int count)
{
    std::vector<ExpectedState> fires;
    for (int n = first; n < first + count; ++n)
        fires.push_back({ 1, deviceId(n), qor::proto::DEVICE_STATUS_FIRE });
    return fires;
}

// Says on standard output that the server measured is the core run inside
// the benchmark's process, not the server program.
inline void printInProcessCore(const char* what)
{
    std::printf("%s: the server is CFireServerCore run inside this benchmark's process (one event loop shared with "
                "its clients), not the QorFireServer program\n",
        what);
    std::fflush(stdout);
}

} // namespace bench
