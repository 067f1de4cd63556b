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

#include <poll.h>

using namespace qor::proto;

namespace {
// Connections the system holds until the loop takes them in: enough that a
// flood's burst does not overflow the queue (an operator's connection would
// then wait for its own retry, a second and more), and the loop takes all
// that wait at each turn.
constexpr int kListenBacklog = 128;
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
    m_connections.RemoveAll();
}

bool CMessageServer::StartListening(int port, QString* error)
{
    if (m_pListenSocket)
        return false;
    auto* server = new QTcpServer(m_pEvents.get());
    server->setListenBacklogSize(kListenBacklog);
    if (port < 0 || port > 65535 || !server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        if (error)
            *error = port < 0 || port > 65535 ? QStringLiteral("no such port") : server->errorString();
        delete server;
        return false;
    }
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
    m_bAcceptPaused = false;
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
    return connection && connection->m_pSocket ? connection->m_pSocket->peerAddress() : QHostAddress();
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
    if (m_connections.RemoveConnection(id) || !existed)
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
    const bool allSent = m_connections.SendToAll(message, failed, loggedInOnly);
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
    m_connections.RemoveConnection(id);
    ReportDisconnect(id, reason);
    return true;
}

void CMessageServer::DisconnectAllClients()
{
    SendToAllClients(CNetMessage(MSG_SYS_DROP_CLIENT));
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
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return false;
    if (connection->m_bLoggedIn && !loggedIn)
        connection->m_nNotLoggedInSinceMs = NowMs();
    connection->m_bLoggedIn = loggedIn;
    return true;
}

bool CMessageServer::SetLoginBeingChecked(int id, bool checking)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return false;
    connection->m_bLoginChecking = checking;
    return true;
}

bool CMessageServer::HoldConnection(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return false;
    connection->m_bHeld = true;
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
    if (connection->m_pSocket)
        connection->m_pSocket->setReadBufferSize(0);
    // Its login is decided: newcomers waiting for room may be taken now.
    ResumeAcceptingWhenRoom();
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
    const CClientConnection* connection = m_connections.FindById(id);
    return connection && connection->m_bLoggedIn;
}

void CMessageServer::CheckIdleConnections(qint64 nowMs)
{
    // A login decided without a close (let in) makes no room but ends the
    // wait: the queue is taken again, and closed as every slot is in use.
    ResumeAcceptingWhenRoom();
    for (int id : m_connections.GetIds()) {
        // Dropping one reports it to the owner, who may drop others.
        CClientConnection* connection = m_connections.FindById(id);
        if (!connection)
            continue;
        const bool loginLate
            = !connection->m_bLoggedIn && nowMs - connection->m_nNotLoggedInSinceMs >= m_nLoginTimeoutMs;
        const bool silent = nowMs - connection->m_nLastReceiveMs >= m_nIdleTimeoutMs;
        if (connection->IsOutputStalled(nowMs))
            RemoveFailedConnection(id);
        else if (loginLate)
            GiveUpLogin(id, !LoginHasCome(*connection));
        else if (silent) {
            PenaliseIfNotLoggedIn(id);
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
        PenaliseIfNotLoggedIn(id);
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
    QTcpServer* server = m_pListenSocket;
    // A callback may stop the listener; then the rest waits no more.
    while (server && server == m_pListenSocket && server->hasPendingConnections()) {
        // The room full of whole logins waiting for slots, which come free
        // as their checks end: the newcomers wait in the system's queue, in
        // the order they came, rather than being closed, so a client is
        // taken in after the connections before it, not by luck against a
        // flood that reconnects at once.
        if (MustWaitForRoom()) {
            server->pauseAccepting();
            m_bAcceptPaused = true;
            return;
        }
        QTcpSocket* socket = server->nextPendingConnection();
        if (!socket)
            break;
        // The sockets outlive the listener: stopping it must not cut the
        // last messages off.
        socket->setParent(m_pEvents.get());
        // Connections that never log in must not lock the operators out:
        // the newcomer is taken in with what it sent, and then it or a
        // connection without a whole login goes (see Admission). Only the
        // owner may refuse it at once, and with every slot logged in there
        // is nothing to wait for: it is closed without a word.
        const bool full = GetConnectionCount() >= MAX_CLIENTS;
        if (m_bCallbacksOff || (!full && !CanAcceptClient()) || (full && !MayMakeRoom() && !AnyLoginWaits())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // It waits in the room until it has a slot, at once when one is
        // free: what it sends meanwhile is looked at, not handled, and
        // what comes beyond RoomBytes is held back by its own TCP window.
        socket->setReadBufferSize(Admission::RoomBytes);
        // A client's login usually comes with its connection: taken in now,
        // before the choice, it makes a whole login that is never displaced
        // and that stands by its password. (Taken in before any signal is
        // connected; it is handled once the connection is set up.)
        socket->waitForReadyRead(0);
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->abort();
            socket->deleteLater();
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
        m_connections.FindById(id)->m_bWaiting = true;
        OnClientConnect(id);
        if (!LookAtWaiting(id))
            continue;
        TakeIn(id);
    }
}

void CMessageServer::TakeIn(int id)
{
    // A slot for it now: it leaves the room at once (the room is empty
    // then, or it would have had the slot before).
    if (GetWaitingCount() == 1 && (GetConnectionCount() < MAX_CLIENTS || MayMakeRoom())) {
        Seat(id);
        return;
    }
    // It waits: the shares hold over the slots and the room together, and
    // a full room makes room as the slots do.
    if (const int goes = m_door.ChooseToGo(DoorView(true), id, MAX_CLIENTS + Admission::RoomSize))
        LetGo(goes, id);
    SeatFromRoom();
}

void CMessageServer::LetGo(int goes, int newcomer)
{
    CClientConnection* connection = m_connections.FindById(goes);
    const CClientConnection* came = m_connections.FindById(newcomer);
    if (!connection || !came)
        return;
    // A client sends its login as soon as it is connected, and that is
    // often a moment after the server took the connection in: the door
    // says whether one let go before it sent anything waits for it.
    const bool sentNothing
        = !connection->m_bLoggedIn && !connection->m_bReceivedAny && connection->m_pSocket
        && connection->m_pSocket->bytesAvailable() == 0;
    if (sentNothing && !m_bCallbacksOff) {
        const QString source = Admission::SourceOf(connection->m_peerAddress);
        int waitingOfSource = 0;
        for (int other : m_connections.GetIds()) {
            const CClientConnection* c = m_connections.FindById(other);
            waitingOfSource += c && c->m_bUnjudged && Admission::SourceOf(c->m_peerAddress) == source;
        }
        const qint64 since = connection->m_nNotLoggedInSinceMs;
        if (m_door.WaitsForFirstBytes({ goes, connection->m_peerAddress, since },
                { newcomer, came->m_peerAddress, came->m_nNotLoggedInSinceMs }, waitingOfSource)) {
            if (!connection->m_bWaiting) {
                connection->m_bWaiting = true;
                connection->m_pSocket->setReadBufferSize(Admission::RoomBytes);
            }
            connection->m_bUnjudged = true;
            QTimer::singleShot(std::chrono::milliseconds(since + Admission::FirstMomentMs - NowMs()), m_pEvents.get(),
                [this, goes] { JudgeAgain(goes); });
            return;
        }
    }
    GiveUpLogin(goes, false);
}

void CMessageServer::JudgeAgain(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection || !connection->m_bUnjudged)
        return;
    connection->m_bUnjudged = false;
    TakeIn(id);
}

std::vector<Admission::Connection> CMessageServer::DoorView(bool withRoom, int alsoId)
{
    std::vector<Admission::Connection> connections;
    for (int id : m_connections.GetIds()) {
        if (const CClientConnection* c = m_connections.FindById(id);
            c && !c->m_bUnjudged && (withRoom || !c->m_bWaiting || id == alsoId))
            connections.push_back({ id, c->m_peerAddress, c->m_nNotLoggedInSinceMs, c->m_bLoggedIn, LoginHasCome(*c),
                c->m_bWaiting && c->m_bVerifiedLogin, c->m_strLoginName });
    }
    return connections;
}

bool CMessageServer::LookAtWaiting(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection || !connection->m_bWaiting || connection->m_bLoginSeen || !connection->m_pSocket
        || connection->m_pSocket->bytesAvailable() == 0)
        return true;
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
                connection->m_bLoginSeen = true;
                message.GetValue(0, connection->m_strLoginName);
                connection->m_bVerifiedLogin = !m_bCallbacksOff && IsVerifiedLogin(message);
                return true;
            }
            break;
        }
    }
}

void CMessageServer::SeatFromRoom()
{
    while (GetWaitingCount() > 0) {
        if (GetConnectionCount() >= MAX_CLIENTS && !MayMakeRoom()) {
            // Every slot logged in: none comes free by a check's end, and
            // the room would wait on the operators' leaving.
            if (!AnyLoginWaits()) {
                for (const Admission::Connection& c : DoorView(true)) {
                    if (const CClientConnection* waiting = m_connections.FindById(c.id); waiting && waiting->m_bWaiting)
                        GiveUpLogin(c.id, false);
                }
            }
            return;
        }
        std::vector<Admission::Connection> waiting = DoorView(true);
        std::erase_if(waiting, [this](const Admission::Connection& c) {
            const CClientConnection* connection = m_connections.FindById(c.id);
            return !connection || !connection->m_bWaiting;
        });
        // None but those not yet judged.
        if (waiting.empty())
            return;
        Seat(m_door.ChooseToSeat(waiting));
    }
}

void CMessageServer::Seat(int id)
{
    CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return;
    connection->m_bWaiting = false;
    connection->m_bLoginSeen = false;
    connection->m_bVerifiedLogin = false;
    QTcpSocket* socket = connection->m_pSocket;
    if (socket)
        socket->setReadBufferSize(0);
    if (HasConnection(id) && socket && socket->bytesAvailable() > 0)
        OnSocketReceive(socket);
    if (HasConnection(id)) {
        if (const int goes = ChooseConnectionToGo(id))
            LetGo(goes, id);
    }
}

bool CMessageServer::LoginHasCome(const CClientConnection& connection)
{
    return connection.m_bHeld || connection.m_bLoginChecking || (connection.m_bWaiting && connection.m_bLoginSeen);
}

int CMessageServer::ChooseConnectionToGo(int newcomer)
{
    return m_door.ChooseToGo(DoorView(false, newcomer), newcomer, MAX_CLIENTS);
}

void CMessageServer::PenaliseIfNotLoggedIn(int id)
{
    const CClientConnection* connection = m_connections.FindById(id);
    if (connection && !connection->m_bLoggedIn)
        m_door.Penalise(connection->m_peerAddress);
}

void CMessageServer::GiveUpLogin(int id, bool penalise)
{
    const CClientConnection* connection = m_connections.FindById(id);
    if (!connection)
        return;
    // Made room for, or turned away: the server's doing, which counts
    // neither for nor against the source.
    if (penalise)
        m_door.Penalise(connection->m_peerAddress);
    if (!m_bCallbacksOff)
        OnLoginGivenUp(id, LoginHasCome(*connection));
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
    if (connection->m_bWaiting) {
        // One not yet judged is judged with its first bytes.
        if (LookAtWaiting(id) && connection->m_bUnjudged)
            JudgeAgain(id);
        return;
    }
    if (connection->m_bHeld)
        return;
    connection->ReceiveAvailable(NowMs());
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
            if (message.GetId() == MSG_LOGIN && !connection->m_bLoggedIn)
                message.GetValue(0, connection->m_strLoginName);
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
    PenaliseIfNotLoggedIn(id);
    // The drop message is worth a try, but a peer that is gone is reported
    // for what happened first: its input failed.
    connection->WriteMessage(CNetMessage(MSG_SYS_DROP_CLIENT));
    m_connections.RemoveConnection(id);
    ReportDisconnect(id, SRV_DISCONNECT_RECEIVE_FAILED);
}

void CMessageServer::ReportDisconnect(int id, int reason)
{
    if (!m_bCallbacksOff)
        OnClientDisconnect(id, reason);
    ResumeAcceptingWhenRoom();
}

bool CMessageServer::MayMakeRoom(bool roomToo)
{
    for (int id : m_connections.GetIds()) {
        const CClientConnection* c = m_connections.FindById(id);
        if (c && !c->m_bUnjudged && (roomToo || !c->m_bWaiting) && !c->m_bLoggedIn && !LoginHasCome(*c))
            return true;
    }
    return false;
}

bool CMessageServer::AnyLoginWaits()
{
    for (int id : m_connections.GetIds()) {
        const CClientConnection* c = m_connections.FindById(id);
        if (c && !c->m_bWaiting && !c->m_bLoggedIn)
            return true;
    }
    return false;
}

bool CMessageServer::MustWaitForRoom()
{
    return GetWaitingCount() >= Admission::RoomSize && !MayMakeRoom(true);
}

void CMessageServer::ResumeAcceptingWhenRoom()
{
    if (m_bSeatingPosted || !m_pListenSocket || (!m_bAcceptPaused && GetWaitingCount() == 0))
        return;
    // From the event loop, not from inside the step that freed the slot.
    m_bSeatingPosted = true;
    QTimer::singleShot(0, m_pEvents.get(), [this] {
        m_bSeatingPosted = false;
        SeatFromRoom();
        if (!m_bAcceptPaused || !m_pListenSocket || MustWaitForRoom())
            return;
        m_bAcceptPaused = false;
        m_pListenSocket->resumeAccepting();
        // The ones the listener took before the pause are taken now.
        OnSocketAccept();
    });
}

bool CMessageServer::IsVerifiedLogin(const CNetMessage&)
{
    return false;
}
