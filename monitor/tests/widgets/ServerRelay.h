#pragma once

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Stands on the wire between the monitor and the server program: it passes
// everything on both ways, and a test may add a message of the server's own
// (a text its operator sends to all users) between two of the server's
// messages, as the server sends it. One connection at a time: a client
// that connects again is passed on a new connection to the server.
class ServerRelay : public QObject
{
public:
    ServerRelay() = default;
    ~ServerRelay() override { drop(); }

    // Listens on loopback for the monitor; connections go on to the server
    // at 127.0.0.1:serverPort.
    bool listen(quint16 serverPort);
    // The server name the monitor logs in to.
    QString address() const;

    // Sends the message to the monitor after every server message passed
    // so far. False without a monitor connected.
    bool sendToClient(const CNetMessage& message);

private:
    void accept();
    void passToServer();
    void passToClient();
    void drop();

    QTcpServer m_listener;
    quint16 m_serverPort = 0;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_server;
    // The server's bytes are passed on whole message by whole message, so
    // that an added message never lands inside one of them.
    MessageDecoder m_fromServer;
};

inline bool ServerRelay::listen(quint16 serverPort)
{
    m_serverPort = serverPort;
    connect(&m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
    return m_listener.listen(QHostAddress::LocalHost, 0);
}

inline QString ServerRelay::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_listener.serverPort());
}

inline bool ServerRelay::sendToClient(const CNetMessage& message)
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    m_client->write(message.Encode());
    return true;
}

inline void ServerRelay::accept()
{
    while (QTcpSocket* client = m_listener.nextPendingConnection()) {
        drop();
        m_client = client;
        m_server = new QTcpSocket(this);
        m_fromServer.Clear();
        connect(client, &QTcpSocket::readyRead, this, [this] { passToServer(); });
        connect(client, &QTcpSocket::disconnected, this, [this] { drop(); });
        connect(m_server, &QTcpSocket::readyRead, this, [this] { passToClient(); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] { drop(); });
        // What the client writes before the server's connection is up waits
        // in the socket's buffer.
        m_server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        passToServer();
    }
}

inline void ServerRelay::passToServer()
{
    if (m_client && m_server)
        m_server->write(m_client->readAll());
}

inline void ServerRelay::passToClient()
{
    if (!m_client || !m_server)
        return;
    m_fromServer.Append(m_server->readAll());
    CNetMessage message;
    MessageDecoder::Result result;
    while ((result = m_fromServer.Next(message)) == MessageDecoder::Result::Message)
        m_client->write(message.Encode());
    if (result == MessageDecoder::Result::Error)
        drop();
}

inline void ServerRelay::drop()
{
    // Both ends go together, as one connection would.
    for (QPointer<QTcpSocket>* end : { &m_client, &m_server }) {
        if (QTcpSocket* socket = *end) {
            *end = nullptr;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
}
