#pragma once

#include "Admission.h"
#include "CConnectionManager.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class CNetMessage;
class QHostAddress;
class QString;
class QObject;
class QTcpServer;
class QTcpSocket;
class QTimer;

// Why a connection ended, as passed to OnClientDisconnect.
inline constexpr int SRV_DISCONNECT_NORMAL = 0; // the server dropped it
inline constexpr int SRV_DISCONNECT_CLIENT_CLOSED = 1; // the client said it closes
inline constexpr int SRV_DISCONNECT_SEND_FAILED = 2; // a write failed, or the id is gone
inline constexpr int SRV_DISCONNECT_RECEIVE_FAILED = 3; // socket error, or unreadable input

// The server's side of the message protocol: accepts the clients'
// connections, reads their messages, answers the system messages itself
// and hands every other message to its owner through the virtual callbacks.
// Everything runs on the thread of the event loop; nothing blocks.
//
// The owner derives from this class. A callback may call back into the
// transport (send, drop this or another connection, stop listening); the
// transport looks a connection up again after every callback.
class CMessageServer
{
public:
    using Clock = std::function<qint64()>;

    static constexpr int DEFAULT_LOGIN_TIMEOUT_MS = 30000;
    static constexpr int DEFAULT_IDLE_TIMEOUT_MS = 30000;
    static constexpr int DEFAULT_IDLE_CHECK_INTERVAL_MS = 1000;
    CMessageServer();
    // Stops listening (the clients get the stop and drop messages); the
    // owner's callbacks are not called any more by then.
    virtual ~CMessageServer();
    CMessageServer(const CMessageServer&) = delete;
    CMessageServer& operator=(const CMessageServer&) = delete;

    // Listens on all addresses at the port (0 picks a free one, see
    // GetPort). False when listening already (the running listener stays
    // untouched) or when the port cannot be bound (the system's reason in
    // error).
    bool StartListening(int port, QString* error = nullptr);
    // The system hands a connection over once its first bytes came, or
    // after this many seconds without them (0: at once; see the door's
    // First bytes). Read when listening starts.
    void SetFirstBytesWait(int seconds) { m_nFirstBytesWaitSeconds = seconds; }
    // Sends MSG_SYS_SERVER_STOP and then MSG_SYS_DROP_CLIENT to every
    // client, closes every connection and stops listening.
    void StopListening();
    bool IsListening() const;
    // The bound port, or -1 when not listening.
    int GetPort() const { return m_nPort; }
    // The connections that hold a client slot; those in the door's waiting
    // room (see Admission) are not among them.
    int GetConnectionCount() const { return m_door.InSlots(); }
    int GetWaitingCount() const { return m_door.InRoom(); }
    // The address of the connection's peer; a null address for an unknown id.
    QHostAddress GetPeerAddress(int id);

    // Writes the message to one connection. A failed write, or an id that
    // is gone, gives false and OnClientDisconnect(id, SEND_FAILED).
    bool SendToClient(int id, const CNetMessage& message);
    // Writes to every connection in order; the ones that failed are removed
    // after the walk, each reported with SEND_FAILED. True when all went.
    bool SendToAllClients(const CNetMessage& message);
    // The same, to the connections that have logged in only: what the
    // panels report is for the operators, not for whoever connects.
    bool SendToLoggedInClients(const CNetMessage& message);
    // Sends MSG_SYS_DROP_CLIENT, removes the connection and reports the
    // reason. When that send fails the connection is already gone and was
    // reported with SEND_FAILED; the result is then false.
    bool DisconnectClient(int id, int reason = SRV_DISCONNECT_NORMAL);
    // Sends MSG_SYS_DROP_CLIENT to all (failures reported as by
    // SendToAllClients), then closes every connection without callbacks.
    void DisconnectAllClients();
    // MSG_SYS_SERVER_PING with the server's millisecond tick to all.
    void PingAllClients();

    // While a connection is held its messages wait, in order, until it is
    // released (a login being decided holds the messages behind it). False
    // for an unknown id.
    bool HoldConnection(int id);
    void ReleaseConnection(int id);
    bool HasConnection(int id) { return m_connections.FindById(id) != nullptr; }
    // When the connection's peer has closed it (its close or reset waits in
    // the system, not read yet: the loop was held up, say), ends it now as
    // its close would: what the peer sent before it went is handled first.
    // Never waits on the peer. True when it ended so.
    bool EndIfPeerClosed(int id);

    // Bytes written to the connection that its peer has not taken yet.
    qint64 GetUnsentBytes(int id);

    // A connection that is not logged in within the login limit, or that
    // sends nothing for the idle limit, is dropped with NORMAL. One whose
    // peer does not take what is sent to it (over MaxUnsentBytes waiting,
    // or none of it going out for MaxOutputStallMs; see CClientConnection)
    // is cut, told with OnClientNotReading and reported with SEND_FAILED. The owner
    // says when a connection has logged in (and out: the login limit then
    // runs again from that moment). False for an unknown id.
    bool SetConnectionLoggedIn(int id, bool loggedIn);
    // While a connection's password is being checked it is never displaced
    // to make room for a newcomer. False for an unknown id.
    bool SetLoginBeingChecked(int id, bool checking);
    bool IsConnectionLoggedIn(int id);
    // Drops the connections that are over a limit at nowMs (NowMs's clock).
    // A timer calls it while listening.
    void CheckIdleConnections(qint64 nowMs);
    void SetLoginTimeoutMs(int ms) { m_nLoginTimeoutMs = ms; }
    void SetIdleTimeoutMs(int ms) { m_nIdleTimeoutMs = ms; }
    void SetIdleCheckIntervalMs(int ms);
    int GetLoginTimeoutMs() const { return m_nLoginTimeoutMs; }
    int GetIdleTimeoutMs() const { return m_nIdleTimeoutMs; }
    // The door: who is let in, who makes room, and the order of the
    // password checks. The owner queues its logins' checks here.
    Admission& Door() { return m_door; }
    // Milliseconds of a monotonic clock; a test may put its own clock in.
    qint64 NowMs() const;
    void SetClock(Clock clock);

protected:
    // Admission of a new connection; by default while fewer than
    // MAX_CLIENTS are connected. A refused connection is closed at once
    // without a message.
    virtual bool CanAcceptClient();
    // A connection was taken in (into the door's waiting room: it has a
    // slot once its messages come, see Admission).
    virtual void OnClientConnect(int id);
    // Every message that is not a system message the transport handles.
    virtual void OnClientMessage(int id, const CNetMessage& message);
    virtual void OnClientDisconnect(int id, int reason);
    // A client's echo of the server ping: milliseconds since it was sent.
    virtual void OnClientPing(int id, long elapsedMs);
    // The connection is about to be cut because its peer does not take
    // what is sent to it (unsentBytes wait); it is still there to look at.
    virtual void OnClientNotReading(int id, qint64 unsentBytes);
    // A connection that has not logged in is about to be dropped: to make
    // room for a newcomer, as a newcomer for which there is no room (see
    // Admission), or because its login time ran out. loginSent tells that
    // its whole login has come (and waits for its check). The owner may
    // answer it with the reason; it is dropped afterwards (with the drop
    // message) unless the owner has dropped it already.
    virtual void OnLoginGivenUp(int id, bool loginSent);
    // The login message a connection in the waiting room sent carries a
    // password verified since the start: it takes the next freed slot.
    virtual bool IsVerifiedLogin(const CNetMessage& login);

    void ProcessSystemMessage(int id, const CNetMessage& message);
    // The answer to a client's ping: the ping's id and its tick (its first
    // value, when that is a number), nothing else it carried.
    static CNetMessage PingEcho(const CNetMessage& ping);

private:
    // The listener has connections: the door's next turn takes a few of
    // them, from the event loop, so that the loop serves the logged-in
    // clients between its turns whatever comes.
    void OnSocketAccept();
    void TakeTurn();
    // A newcomer taken in, with what came with it: the door's verdict is
    // carried out, and the room seated.
    void Judge(int id);
    // Drops a connection that has not logged in (see OnLoginGivenUp).
    void GiveUpLogin(int id);
    // Tells the door what a connection in the room has sent so far: a
    // whole login, and whether its password was verified. False when what
    // it sent cannot be read (it has been ended).
    bool LookAtWaiting(int id);
    // Carries out the door's seatings until it has none.
    void SeatFromRoom();
    // The connection leaves the room for a slot: it is handled from now on
    // as any client's, what it sent first.
    void Seat(int id);
    // After a slot came free or a login was decided: seats the room's best
    // (or lets the room go), from the event loop.
    void SeatRoomLater();
    bool IsLoggedIn(int id) const { return m_door.StageOf(id) == Admission::Stage::LoggedIn; }
    // Closes and forgets a connection, in the transport and at the door.
    bool RemoveConnection(int id);
    void RemoveAllConnections();
    void OnSocketReceive(QTcpSocket* socket);
    void OnSocketError(QTcpSocket* socket);
    // Ends a connection whose input failed: a drop message if the socket
    // still takes one, then removal and RECEIVE_FAILED.
    void EndAfterReceiveFailure(int id);
    void ReportDisconnect(int id, int reason);
    // Removes a connection whose write failed and reports it with
    // SEND_FAILED; an overrun one is told with OnClientNotReading first.
    void RemoveFailedConnection(int id);
    bool SendToClients(const CNetMessage& message, bool loggedInOnly);

    // Context of every signal connection, parent of the sockets and the
    // timer; it goes last, when everything else is closed.
    std::unique_ptr<QObject> m_pEvents;
    int m_nPort = -1;
    CConnectionManager m_connections;
    QTcpServer* m_pListenSocket = nullptr;
    QTimer* m_pIdleTimer = nullptr;
    int m_nLoginTimeoutMs = DEFAULT_LOGIN_TIMEOUT_MS;
    int m_nIdleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS;
    int m_nFirstBytesWaitSeconds = Admission::FirstBytesWaitSeconds;
    Clock m_clock;
    // Set while the object is being destroyed: the owner is gone.
    bool m_bCallbacksOff = false;
    Admission m_door;
    // A seating from the event loop is on its way.
    bool m_bSeatingPosted = false;
    // The door's next turn is on its way.
    bool m_bTurnPosted = false;
    // The room is being seated (a seating may come back in here).
    bool m_bSeating = false;
};
