#pragma once

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>

class CMessageClientSocket;

// The client side of the message transport: one TCP connection to the
// server, messages written and read in the wire encoding, the system
// messages handled here and every other message handed to the owner.
//
// Everything runs on the host's thread and nothing blocks: a connection
// attempt runs in the background with a time limit and ends in
// OnServerConnect; received bytes are decoded as they arrive.
class CMessageClient
{
public:
    enum DisconnectReason {
        CLI_DISCONNECT_NORMAL = 0,
        CLI_DISCONNECT_DROPPED = 1,
        CLI_DISCONNECT_SERVER_STOP = 2,
        CLI_DISCONNECT_SEND_FAILED = 3,
        CLI_DISCONNECT_RECEIVE_FAILED = 4,
    };

    static constexpr int CONNECT_TIME_LIMIT_MS = 5000;
    // The server pings every 3 s and answers each client ping at once: a
    // server not heard from for this long has stopped (hung, or its host
    // gone without closing the connection), however well sending goes.
    static constexpr int SERVER_SILENCE_LIMIT_MS = 10000;

    CMessageClient();
    CMessageClient(const CMessageClient&) = delete;
    CMessageClient& operator=(const CMessageClient&) = delete;
    // Closes the connection without a callback: the owner's part is gone.
    virtual ~CMessageClient();

    // Closes any connection first, then starts connecting to the server,
    // named "host" or "host:port" ("[v6 address]:port" too); port is used
    // when the name has none. False when no attempt could be started (then
    // there is no callback); otherwise OnServerConnect reports the end.
    bool OpenConnection(const QString& server, int port);
    // Tells the server (when connected) and ends the connection with
    // CLI_DISCONNECT_NORMAL; an attempt in progress is dropped silently.
    void CloseConnection();
    bool IsConnected() const { return m_state == State::Connected; }
    bool IsConnecting() const { return m_state == State::Connecting; }

    // False when not connected or when the message does not fit the wire
    // (nothing is sent, no callback); a write failure ends the connection
    // with CLI_DISCONNECT_SEND_FAILED.
    bool Send(const CNetMessage& msg);
    // Within the limits the server's decoder holds a peer to: a message over
    // them would end the connection and be lost.
    static bool FitsTheWire(const CNetMessage& msg);
    // Sends the client ping with the current tick count. A server not heard
    // from within the silence limit fails the ping: the connection ends
    // with CLI_DISCONNECT_SEND_FAILED, as when the ping cannot be written.
    bool Ping();
    // Ends the connection; the owner hears of it only when it was connected.
    void Disconnect(int reason);

    void SetConnectTimeLimit(int milliseconds) { m_nConnectTimeLimitMs = milliseconds; }
    void SetServerSilenceLimit(int milliseconds) { m_nSilenceLimitMs = milliseconds; }

    // Splits "host", "host:port" or "[address]:port". False when the name
    // is empty or its port is not a number from 1 to 65535.
    static bool SplitServerName(const QString& server, int defaultPort, QString* host, int* port);

    // Notifications of the socket.
    void OnSocketConnect();
    void OnSocketReceive(int errorCode);
    void OnSocketError(int socketError);

protected:
    virtual void OnServerMessage(const CNetMessage& msg) = 0;
    virtual void OnServerDisconnect(int reason) = 0;
    // Round trip of a client ping, in milliseconds.
    virtual void OnServerPing(long elapsed) { (void)elapsed; }
    // End of a connection attempt started by OpenConnection.
    virtual void OnServerConnect(bool connected) { (void)connected; }

    void ProcessSystemMessage(const CNetMessage& msg);

private:
    enum class State { Closed, Connecting, Connected };

    void ReleaseConnection();
    bool WriteMessage(const CNetMessage& msg);
    void ConnectAttemptFailed();

    CMessageClientSocket* m_pSocket = nullptr;
    MessageDecoder m_decoder;
    State m_state = State::Closed;
    QTimer m_connectTimer;
    int m_nConnectTimeLimitMs = CONNECT_TIME_LIMIT_MS;
    int m_nSilenceLimitMs = SERVER_SILENCE_LIMIT_MS;
    // Since the server was last heard from (monotonic).
    QElapsedTimer m_heard;
    int m_nReceiveDepth = 0;
    bool m_bErrorPending = false;
    // Cleared by the destructor: a callback may end the owner, and the
    // receive loop must not touch the object after that.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
