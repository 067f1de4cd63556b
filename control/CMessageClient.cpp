#include "CMessageClient.h"

#include "CMessageClientSocket.h"
#include "MessageIds.h"
#include "TickCount.h"

#include <QCoreApplication>

using namespace qor::proto;

CMessageClient::CMessageClient()
{
    m_connectTimer.setSingleShot(true);
    QObject::connect(&m_connectTimer, &QTimer::timeout, [this] {
        if (m_state == State::Connecting)
            ConnectAttemptFailed();
    });
}

CMessageClient::~CMessageClient()
{
    *m_alive = false;
    // No callback from here: the owner's part of the object is gone.
    if (m_state == State::Connected)
        WriteMessage(CNetMessage(MSG_SYS_CLIENT_CLOSE));
    ReleaseConnection();
}

bool CMessageClient::WriteMessage(const CNetMessage& msg)
{
    if (m_state != State::Connected || !m_pSocket)
        return false;
    const QByteArray bytes = msg.Encode();
    return m_pSocket->write(bytes) == bytes.size();
}

bool CMessageClient::FitsTheWire(const CNetMessage& msg)
{
    if (msg.GetCount() > MAX_MESSAGE_VALUES)
        return false;
    qint64 total = 8;
    for (int i = 0; i < msg.GetCount(); ++i) {
        const CMessageValue& value = msg.ValueAt(i);
        qint64 bytes = 0;
        if (value.Type() == VALUE_TYPE_STRING) {
            const QString& text = value.StringValue();
            // A UTF-16 unit takes at most 3 bytes in UTF-8: only a long text
            // is measured.
            bytes = text.size() * 3 > MAX_VALUE_BYTES ? text.toUtf8().size() : text.size() * 3;
            total += 1 + 7 + bytes;
        } else if (value.Type() == VALUE_TYPE_BYTES) {
            bytes = value.Block().GetSize();
            total += 1 + 4 + bytes;
        } else {
            total += 1 + 8;
        }
        if (bytes > MAX_VALUE_BYTES)
            return false;
    }
    return total <= MAX_MESSAGE_BYTES || msg.Encode().size() <= MAX_MESSAGE_BYTES;
}

bool CMessageClient::SplitServerName(const QString& server, int defaultPort, QString* host, int* port)
{
    const QString name = server.trimmed();
    QString h = name;
    QString p;
    if (name.startsWith(QLatin1Char('['))) {
        const qsizetype close = name.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = name.mid(1, close - 1);
        const QString rest = name.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
        }
    } else if (name.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        h = name.left(colon);
        p = name.mid(colon + 1);
    }
    int n = defaultPort;
    if (!p.isNull()) {
        bool ok = false;
        n = p.toInt(&ok);
        if (!ok)
            return false;
    }
    if (h.isEmpty() || n < 1 || n > 65535)
        return false;
    *host = h;
    *port = n;
    return true;
}

bool CMessageClient::OpenConnection(const QString& server, int port)
{
    CloseConnection();
    QString host;
    int hostPort = 0;
    if (!SplitServerName(server, port, &host, &hostPort))
        return false;
    m_pSocket = new CMessageClientSocket(this);
    m_state = State::Connecting;
    m_bErrorPending = false;
    m_decoder.Clear();
    m_connectTimer.start(m_nConnectTimeLimitMs);
    // Name lookup and connect run in the event loop; the socket reports
    // connected or an error.
    m_pSocket->connectToHost(host, static_cast<quint16>(hostPort));
    return true;
}

void CMessageClient::CloseConnection()
{
    if (m_state == State::Connecting) {
        ReleaseConnection();
        return;
    }
    if (m_state != State::Connected)
        return;
    Send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
    Disconnect(CLI_DISCONNECT_NORMAL);
}

bool CMessageClient::Send(const CNetMessage& msg)
{
    if (m_state != State::Connected || !m_pSocket || !FitsTheWire(msg))
        return false;
    if (!WriteMessage(msg)) {
        Disconnect(CLI_DISCONNECT_SEND_FAILED);
        return false;
    }
    return true;
}

bool CMessageClient::Ping()
{
    // Bytes waiting to be read count as heard: the host may only have been
    // too busy to read them.
    if (m_state == State::Connected && m_pSocket && m_pSocket->bytesAvailable() == 0
        && m_heard.hasExpired(m_nSilenceLimitMs)) {
        Disconnect(CLI_DISCONNECT_SEND_FAILED);
        return false;
    }
    CNetMessage msg(MSG_SYS_CLIENT_PING);
    msg.AddValue(long(static_cast<std::int32_t>(qor::tickCount())));
    return Send(msg);
}

void CMessageClient::Disconnect(int reason)
{
    const bool wasConnected = m_state == State::Connected;
    ReleaseConnection();
    if (wasConnected)
        OnServerDisconnect(reason);
}

void CMessageClient::ReleaseConnection()
{
    m_connectTimer.stop();
    m_decoder.Clear();
    m_bErrorPending = false;
    m_state = State::Closed;
    CMessageClientSocket* socket = m_pSocket;
    m_pSocket = nullptr;
    if (!socket)
        return;
    socket->Detach();
    // The socket may be the sender of the notification being handled, so
    // it is deleted later. Owned by the application until then, so that
    // nothing is left behind at exit.
    socket->setParent(QCoreApplication::instance());
    if (socket->state() == QAbstractSocket::ConnectedState) {
        // Let what was written (the close message) go out first.
        socket->flush();
        socket->disconnectFromHost();
    } else {
        socket->abort();
    }
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_nConnectTimeLimitMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void CMessageClient::ConnectAttemptFailed()
{
    ReleaseConnection();
    OnServerConnect(false);
}

void CMessageClient::OnSocketConnect()
{
    if (m_state != State::Connecting)
        return;
    m_connectTimer.stop();
    m_state = State::Connected;
    m_heard.start();
    OnServerConnect(true);
}

void CMessageClient::OnSocketError(int socketError)
{
    (void)socketError;
    if (m_state == State::Connecting)
        ConnectAttemptFailed();
    else if (m_state == State::Connected)
        OnSocketReceive(1);
}

void CMessageClient::OnSocketReceive(int errorCode)
{
    if (errorCode != 0)
        m_bErrorPending = true;
    // A callback that runs the event loop must not start a second reader:
    // the loop below, still running, reads what arrived once it returns, so
    // messages are handled once and in order. No callback waits for a
    // person (the connection's boxes do not wait).
    if (m_nReceiveDepth > 0 || m_state != State::Connected)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    ++m_nReceiveDepth;
    while (m_state == State::Connected) {
        const QByteArray bytes = m_pSocket->readAll();
        if (!bytes.isEmpty())
            m_heard.start();
        m_decoder.Append(bytes);
        CNetMessage msg;
        const MessageDecoder::Result result = m_decoder.Next(msg);
        if (result == MessageDecoder::Result::Message) {
            ProcessSystemMessage(msg);
            if (!*alive)
                return;
            continue;
        }
        // A broken or over-limit message, or a socket error once every
        // whole message before it was handled.
        if (result == MessageDecoder::Result::Error || m_bErrorPending) {
            --m_nReceiveDepth;
            Disconnect(CLI_DISCONNECT_RECEIVE_FAILED);
            return;
        }
        break;
    }
    --m_nReceiveDepth;
}

void CMessageClient::ProcessSystemMessage(const CNetMessage& msg)
{
    switch (msg.GetId()) {
    case MSG_SYS_DROP_CLIENT:
        Disconnect(CLI_DISCONNECT_DROPPED);
        break;
    case MSG_SYS_SERVER_PING:
        Send(msg);
        break;
    case MSG_SYS_CLIENT_PING: {
        long sent = 0;
        msg.GetValue(0, sent);
        OnServerPing(static_cast<std::int32_t>(qor::tickCount() - static_cast<std::uint32_t>(sent)));
        break;
    }
    case MSG_SYS_SERVER_STOP:
        Disconnect(CLI_DISCONNECT_SERVER_STOP);
        break;
    default:
        OnServerMessage(msg);
        break;
    }
}
