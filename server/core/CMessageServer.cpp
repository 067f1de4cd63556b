#include "CMessageServer.h"

#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "TickCount.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

using namespace qor::proto;

namespace {
// The connections the door takes in at each turn of the event loop: the
// listener accepts no more until they are taken, so the loop serves the
// logged-in clients between the door's turns whatever comes.
constexpr int kTakenPerTurn = 4;
// Connections the system holds until the door takes them: more than a
// flood that reconnects as soon as it is answered keeps waiting (320
// connections holding whole logins, say), so that an operator's connection
// waits its turn behind them, a fraction of a second, rather than finding
// the queue full and waiting for its own retry, a second and more. However
// many wait, the door takes only a few at each turn; the queue is the
// system's memory, not the server's.
constexpr int kListenBacklog = 1024;
// What a held connection's socket may buffer before TCP holds its peer back.
constexpr qint64 kHeldReadBufferBytes = 64 * 1024;

// The peer has closed its side or reset the connection, though the socket
// may not have been read up to that yet. Asks without waiting.
bool PeerHasClosed(qintptr descriptor)
{
    pollfd entry { static_cast<int>(descriptor), POLLRDHUP, 0 };
    return descriptor >= 0 && ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
} // namespace

CMessageServer::CMessageServer()
    : m_pEvents(std::make_unique<QObject>())
    , m_pIdleTimer(new QTimer(m_pEvents.get()))
    , m_clock(qor::monotonicMs)
{
    m_pIdleTimer->setInterval(DEFAULT_IDLE_CHECK_INTERVAL_MS);
    QObject::connect(m_pIdleTimer, &QTimer::timeout, m_pEvents.get(), [this] { CheckIdleConnections(NowMs()); });
}

CMessageServer::~CMessageServer()
{
    m_bCallbacksOff = true;
    StopListening();
    RemoveAllConnections();
}

bool CMessageServer::StartListening(int port, QString* error)
{
    if (m_pListenSocket)
        return false;
    auto* server = new QTcpServer(m_pEvents.get());
    server->setListenBacklogSize(kListenBacklog);
    server->setMaxPendingConnections(kTakenPerTurn);
    if (port < 0 || port > 65535 || !server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        if (error)
            *error = port < 0 || port > 65535 ? QStringLiteral("no such port") : server->errorString();
        delete server;
        return false;
    }
    // A silent connection is handed over after the wait all the same, and
    // judged as such.
    ::setsockopt(int(server->socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &m_nFirstBytesWaitSeconds,
        sizeof m_nFirstBytesWaitSeconds);
    m_pListenSocket = server;
    m_nPort = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, m_pEvents.get(), [this] { OnSocketAccept(); });
    m_pIdleTimer->start();
    return true;
}

void CMessageServer::StopListening()
{
    if (m_pListenSocket)
        SendToAllClients(CNetMessage(MSG_SYS_SERVER_STOP));
    DisconnectAllClients();
    if (QTcpServer* server = m_pListenSocket) {
        m_pListenSocket = nullptr;
        server->disconnect();
        server->close();
        // May be called from within the listener's own notification.
        server->deleteLater();
    }
    m_pIdleTimer->stop();
    m_nPort = -1;
}

bool CMessageServer::IsListening() const
{
    return m_pListenSocket != nullptr;
}

QHostAddress CMessageServer::GetPeerAddress(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    return connection ? connection->m_peerAddress : QHostAddress();
}

bool CMessageServer::SendToClient(int id, const CNetMessage& message)
{
    if (m_connections.SendToConnection(id, message))
        return true;
    RemoveFailedConnection(id);
    return false;
}

void CMessageServer::RemoveFailedConnection(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    const bool existed = connection != nullptr;
    if (connection && connection->IsOverrun() && !m_bCallbacksOff)
        OnClientNotReading(id, connection->UnsentBytes());
    // The callback may have removed it already (and reported it); an id
    // that was gone before is reported, so the owner can end a stale login.
    if (RemoveConnection(id) || !existed)
        ReportDisconnect(id, SRV_DISCONNECT_SEND_FAILED);
}

qint64 CMessageServer::GetUnsentBytes(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    return connection ? connection->UnsentBytes() : 0;
}

bool CMessageServer::SendToAllClients(const CNetMessage& message)
{
    return SendToClients(message, false);
}

bool CMessageServer::SendToLoggedInClients(const CNetMessage& message)
{
    return SendToClients(message, true);
}

bool CMessageServer::SendToClients(const CNetMessage& message, bool loggedInOnly)
{
    std::vector<int> failed;
    const bool allSent = m_connections.SendToAll(
        message, failed, loggedInOnly ? std::function<bool(int)>([this](int id) { return IsLoggedIn(id); }) : nullptr);
    for (int id : failed) {
        // A callback before may have removed it already; report it once.
        if (m_connections.FindById(id))
            RemoveFailedConnection(id);
    }
    return allSent;
}

bool CMessageServer::DisconnectClient(int id, int reason)
{
    if (!SendToClient(id, CNetMessage(MSG_SYS_DROP_CLIENT)))
        return false;
    RemoveConnection(id);
    ReportDisconnect(id, reason);
    return true;
}

void CMessageServer::DisconnectAllClients()
{
    SendToAllClients(CNetMessage(MSG_SYS_DROP_CLIENT));
    RemoveAllConnections();
}

bool CMessageServer::RemoveConnection(int id)
{
    m_door.Remove(id);
    return m_connections.RemoveConnection(id);
}

void CMessageServer::RemoveAllConnections()
{
    for (int id : m_connections.GetIds())
        m_door.Remove(id);
    m_connections.RemoveAll();
}

void CMessageServer::PingAllClients()
{
    CNetMessage ping(MSG_SYS_SERVER_PING);
    ping.AddValue(long(qor::tickCount()));
    SendToAllClients(ping);
}

bool CMessageServer::SetConnectionLoggedIn(int id, bool loggedIn)
{
    const CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return false;
    // Logged out, its login time runs again from now.
    if (loggedIn)
        m_door.SetStage(id, Admission::Stage::LoggedIn);
    else if (IsLoggedIn(id))
        m_door.SetStage(id, connection->m_bHeld ? Admission::Stage::Login : Admission::Stage::Slot);
    return true;
}

bool CMessageServer::SetLoginBeingChecked(int id, bool checking)
{
    if (!m_connections.FindById(id))
        return false;
    // Being checked it is never made to go; the check ends with its login
    // decided, which releases the connection.
    const Admission::Stage stage = m_door.StageOf(id);
    if (checking && (stage == Admission::Stage::Slot || stage == Admission::Stage::Login))
        m_door.SetStage(id, Admission::Stage::Checking);
    return true;
}

bool CMessageServer::HoldConnection(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return false;
    connection->m_bHeld = true;
    // A whole login has come: it waits for its check, and goes only for a
    // better one of its network.
    if (m_door.StageOf(id) == Admission::Stage::Slot)
        m_door.SetStage(id, Admission::Stage::Login);
    // What comes meanwhile stays with the socket, and a peer that keeps
    // sending is slowed by its own TCP window rather than by our memory.
    if (connection->m_pSocket)
        connection->m_pSocket->setReadBufferSize(kHeldReadBufferBytes);
    return true;
}

void CMessageServer::ReleaseConnection(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection || !connection->m_bHeld)
        return;
    connection->m_bHeld = false;
    if (const Admission::Stage stage = m_door.StageOf(id);
        stage == Admission::Stage::Login || stage == Admission::Stage::Checking)
        m_door.SetStage(id, Admission::Stage::Slot);
    if (connection->m_pSocket)
        connection->m_pSocket->setReadBufferSize(0);
    // Its login is decided: the room may be seated, or let go.
    SeatRoomLater();
    // The waiting messages are handled from the event loop, not from inside
    // the owner's step that released the connection.
    QTimer::singleShot(0, m_pEvents.get(), [this, id] {
        if (const CClientConnection* waiting = m_connections.FindById(id); waiting && waiting->m_pSocket)
            OnSocketReceive(waiting->m_pSocket);
    });
}

bool CMessageServer::EndIfPeerClosed(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    QTcpSocket* socket = connection ? connection->m_pSocket : nullptr;
    if (!socket || !PeerHasClosed(socket->socketDescriptor()))
        return false;
    // Each turn takes in what waits, handled as the loop would handle it,
    // and the last finds the close, which ends the connection; the peer
    // sends no more, so nothing here waits. A held connection reads no
    // further than its buffer and is ended as it stands.
    while (m_connections.FindBySocket(socket) && socket->waitForReadyRead(0)) { }
    if (m_connections.FindBySocket(socket))
        OnSocketError(socket);
    return true;
}

bool CMessageServer::IsConnectionLoggedIn(int id)
{
    return m_connections.FindById(id) && IsLoggedIn(id);
}

void CMessageServer::CheckIdleConnections(qint64 nowMs)
{
    // A login decided without a close (let in) makes no room: the room goes
    // once every slot is logged in.
    SeatRoomLater();
    for (int id : m_connections.GetIds()) {
        // Dropping one reports it to the owner, who may drop others.
        CClientConnection* connection = m_connections.FindById(id);
        if (!connection)
            continue;
        const bool loginLate = !IsLoggedIn(id) && nowMs - m_door.NotLoggedInSinceMs(id) >= m_nLoginTimeoutMs;
        const bool silent = nowMs - connection->m_nLastReceiveMs >= m_nIdleTimeoutMs;
        if (connection->IsOutputStalled(nowMs))
            RemoveFailedConnection(id);
        else if (loginLate) {
            m_door.Ends(id, Admission::End::LoginLate);
            GiveUpLogin(id);
        } else if (silent) {
            m_door.Ends(id, Admission::End::Silent);
            DisconnectClient(id, SRV_DISCONNECT_NORMAL);
        }
    }
}

void CMessageServer::SetIdleCheckIntervalMs(int ms)
{
    m_pIdleTimer->setInterval(ms);
}

qint64 CMessageServer::NowMs() const
{
    return m_clock();
}

void CMessageServer::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(qor::monotonicMs);
    m_door.SetClock(m_clock);
}

bool CMessageServer::CanAcceptClient()
{
    return GetConnectionCount() < MAX_CLIENTS;
}

void CMessageServer::OnClientConnect(int) { }

void CMessageServer::OnClientMessage(int, const CNetMessage&) { }

void CMessageServer::OnClientDisconnect(int, int) { }

void CMessageServer::OnClientPing(int, long) { }

void CMessageServer::OnClientNotReading(int, qint64) { }

void CMessageServer::OnLoginGivenUp(int, bool) { }

void CMessageServer::ProcessSystemMessage(int id, const CNetMessage& message)
{
    switch (message.GetId()) {
    case MSG_SYS_CLIENT_CLOSE:
        m_door.Ends(id, Admission::End::PeerClosed);
        DisconnectClient(id, SRV_DISCONNECT_CLIENT_CLOSED);
        break;
    case MSG_SYS_SERVER_PING: {
        long sent = 0;
        message.GetValue(0, sent);
        // The tick wraps at 2^32; the difference does too.
        const auto elapsed = static_cast<std::int32_t>(qor::tickCount() - static_cast<std::uint32_t>(sent));
        if (!m_bCallbacksOff)
            OnClientPing(id, elapsed);
        break;
    }
    case MSG_SYS_CLIENT_PING:
        SendToClient(id, PingEcho(message));
        break;
    default:
        // A login that comes in a slot: the door learns its name, by which
        // it tells a flood's login from an operator's within a network.
        if (message.GetId() == MSG_LOGIN && !IsLoggedIn(id)) {
            QString name;
            message.GetValue(0, name);
            m_door.NoteSent(id, Admission::Sent::Login, name);
        }
        if (!m_bCallbacksOff)
            OnClientMessage(id, message);
        break;
    }
}

CNetMessage CMessageServer::PingEcho(const CNetMessage& ping)
{
    // Only the tick goes back: whatever else a ping carries (up to a whole
    // message's limit) would be held for the peer until it reads it.
    std::vector<CMessageValue> values;
    if (ping.IsValidIndex(0)) {
        const int type = ping.ValueAt(0).Type();
        if (type != VALUE_TYPE_STRING && type != VALUE_TYPE_BYTES)
            values.push_back(ping.ValueAt(0));
    }
    return CNetMessage(MSG_SYS_CLIENT_PING, std::move(values));
}

void CMessageServer::OnSocketAccept()
{
    if (m_bTurnPosted)
        return;
    m_bTurnPosted = true;
    QTimer::singleShot(0, m_pEvents.get(), [this] {
        m_bTurnPosted = false;
        TakeTurn();
    });
}

void CMessageServer::TakeTurn()
{
    QTcpServer* server = m_pListenSocket;
    // A callback may stop the listener; then the rest waits no more.
    for (int taken = 0; taken < kTakenPerTurn && server && server == m_pListenSocket && server->hasPendingConnections();
         ++taken) {
        const Admission::Intake intake = m_door.ToTakeIn();
        QTcpSocket* socket = server->nextPendingConnection();
        if (!socket)
            break;
        // Only the owner may refuse a newcomer while a slot is free; with
        // every slot logged in there is nothing to wait for: it is closed
        // without a word, and freed at once.
        const bool full = GetConnectionCount() >= MAX_CLIENTS;
        if (m_bCallbacksOff || intake == Admission::Intake::Refuse || (!full && !CanAcceptClient())) {
            socket->abort();
            delete socket;
            continue;
        }
        // The sockets outlive the listener: stopping it must not cut the
        // last messages off.
        socket->setParent(m_pEvents.get());
        // It waits in the room until it has a slot: what it sends meanwhile
        // is looked at, not handled, and what comes beyond RoomBytes is held
        // back by its own TCP window.
        socket->setReadBufferSize(Admission::RoomBytes);
        // A client's login usually comes with its connection: taken in now,
        // before the door's choice, it makes a whole login that is never
        // made to go. (Taken in before any signal is connected; it is
        // handled once the connection is set up.)
        socket->waitForReadyRead(0);
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->abort();
            delete socket;
            continue;
        }
        // Messages are small and each is waited for: without this the
        // kernel holds a message back until the client has acknowledged the
        // one before, which a quiet client does only after its delayed-ack
        // time, so alarms would reach it tens of milliseconds late.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, m_pEvents.get(), [this, socket] { OnSocketReceive(socket); });
        // The socket reports an error before it has finished closing itself;
        // the connection is ended once control is back in the event loop.
        QObject::connect(
            socket, &QAbstractSocket::errorOccurred, m_pEvents.get(),
            [this, guarded = QPointer<QTcpSocket>(socket)] {
                if (guarded)
                    OnSocketError(guarded);
            },
            Qt::QueuedConnection);
        QObject::connect(
            socket, &QAbstractSocket::disconnected, m_pEvents.get(), [this, socket] { OnSocketError(socket); });
        QObject::connect(socket, &QIODevice::bytesWritten, m_pEvents.get(), [this, socket] {
            if (CClientConnection* connection = m_connections.FindBySocket(socket))
                connection->NoteOutputProgress(NowMs());
        });
        const int id = m_connections.AddConnection(socket, NowMs());
        m_door.Add(id, socket->peerAddress());
        OnClientConnect(id);
        if (LookAtWaiting(id))
            Judge(id);
    }
    // More wait than a turn takes: the next turn comes after the loop has
    // served what else waits.
    if (server && server == m_pListenSocket && server->hasPendingConnections())
        OnSocketAccept();
}

void CMessageServer::Judge(int id)
{
    if (const int goes = m_door.Judge(id))
        GiveUpLogin(goes);
    SeatFromRoom();
}

bool CMessageServer::LookAtWaiting(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    if (!connection || m_door.StageOf(id) != Admission::Stage::Room || m_door.LoginCame(id) || !connection->m_pSocket
        || connection->m_pSocket->bytesAvailable() == 0)
        return true;
    m_door.NoteSent(id, Admission::Sent::Part);
    // What it sent so far, left with the socket for when it has a slot.
    MessageDecoder decoder;
    decoder.Append(connection->m_pSocket->peek(Admission::RoomBytes));
    CNetMessage message;
    for (;;) {
        switch (decoder.Next(message)) {
        case MessageDecoder::Result::NeedMore:
            return true;
        case MessageDecoder::Result::Error:
            EndAfterReceiveFailure(id);
            return false;
        case MessageDecoder::Result::Message:
            if (message.GetId() == MSG_LOGIN) {
                QString name;
                message.GetValue(0, name);
                const bool verified = !m_bCallbacksOff && IsVerifiedLogin(message);
                m_door.NoteSent(id, verified ? Admission::Sent::VerifiedLogin : Admission::Sent::Login, name);
                return true;
            }
            break;
        }
    }
}

void CMessageServer::SeatFromRoom()
{
    if (m_bSeating)
        return;
    m_bSeating = true;
    // Each step seats one or lets one go, so the steps end.
    for (;;) {
        const Admission::Seating seating = m_door.NextSeating();
        if (!seating.seat && !seating.goes)
            break;
        if (seating.goes) {
            GiveUpLogin(seating.goes);
            // A callback that kept it would make the door choose it again.
            if (m_door.Knows(seating.goes))
                RemoveConnection(seating.goes);
        }
        if (seating.seat)
            Seat(seating.seat);
    }
    m_bSeating = false;
}

void CMessageServer::Seat(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection) {
        m_door.Remove(id);
        return;
    }
    m_door.Seat(id);
    QTcpSocket* socket = connection->m_pSocket;
    if (socket)
        socket->setReadBufferSize(0);
    if (socket && socket->bytesAvailable() > 0)
        OnSocketReceive(socket);
}

void CMessageServer::GiveUpLogin(int id)
{
    if (!m_connections.FindById(id))
        return;
    if (!m_bCallbacksOff)
        OnLoginGivenUp(id, m_door.LoginCame(id));
    // The same end as a connection that let its login time run out.
    if (HasConnection(id))
        DisconnectClient(id, SRV_DISCONNECT_NORMAL);
}

void CMessageServer::OnSocketReceive(QTcpSocket* socket)
{
    CClientConnection* connection = m_connections.FindBySocket(socket);
    if (!connection)
        return;
    const int id = connection->m_nId;
    const Admission::Stage stage = m_door.StageOf(id);
    if (stage == Admission::Stage::Room) {
        // A whole login come to the room may take the slot of a connection
        // without one.
        if (LookAtWaiting(id) && m_door.LoginCame(id))
            SeatFromRoom();
        return;
    }
    if (connection->m_bHeld)
        return;
    if (connection->ReceiveAvailable(NowMs()) && stage != Admission::Stage::LoggedIn)
        m_door.NoteSent(id, Admission::Sent::Part);
    // One message at a time: the owner may drop this connection, or any
    // other, while it handles one, so it is looked up again every turn.
    for (;;) {
        connection = m_connections.FindById(id);
        if (!connection || connection->m_bHeld)
            return;
        CNetMessage message;
        switch (connection->ReadMessage(message)) {
        case MessageDecoder::Result::NeedMore:
            return;
        case MessageDecoder::Result::Error:
            EndAfterReceiveFailure(id);
            return;
        case MessageDecoder::Result::Message:
            ProcessSystemMessage(id, message);
            break;
        }
    }
}

void CMessageServer::OnSocketError(QTcpSocket* socket)
{
    if (!m_connections.FindBySocket(socket))
        return;
    // What the peer sent before it went (its close message, say) counts.
    if (socket->bytesAvailable() > 0)
        OnSocketReceive(socket);
    if (const CClientConnection* connection = m_connections.FindBySocket(socket))
        EndAfterReceiveFailure(connection->m_nId);
}

void CMessageServer::EndAfterReceiveFailure(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return;
    m_door.Ends(id, Admission::End::PeerClosed);
    // The drop message is worth a try, but a peer that is gone is reported
    // for what happened first: its input failed.
    connection->WriteMessage(CNetMessage(MSG_SYS_DROP_CLIENT));
    RemoveConnection(id);
    ReportDisconnect(id, SRV_DISCONNECT_RECEIVE_FAILED);
}

void CMessageServer::ReportDisconnect(int id, int reason)
{
    if (!m_bCallbacksOff)
        OnClientDisconnect(id, reason);
    SeatRoomLater();
}

void CMessageServer::SeatRoomLater()
{
    if (m_bSeatingPosted || !m_pListenSocket || GetWaitingCount() == 0)
        return;
    // From the event loop, not from inside the step that freed the slot.
    m_bSeatingPosted = true;
    QTimer::singleShot(0, m_pEvents.get(), [this] {
        m_bSeatingPosted = false;
        SeatFromRoom();
    });
}

bool CMessageServer::IsVerifiedLogin(const CNetMessage&)
{
    return false;
}
