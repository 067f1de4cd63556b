/*
 * Listens on loopback and turns each accepted socket into a Peer, indexed in the order the
 * connections arrive. Bytes from a peer pass through its decoder, and each whole message is stored
 * and then handed to onMessage. Tests answer through send, sendRaw and closePeer, and wait on
 * counts with the wait helpers, which keep the event loop running until the count is reached.
 */
#include "ScriptedServer.h"

#include "MessageIds.h"
#include "TestSupport.h"

CNetMessage ScriptedServer::systemStatus(short panel, short type, long value)
{
    CNetMessage m(qor::proto::MSG_SYSTEM_STATUS);
    m.AddValue(panel);
    m.AddValue(type);
    m.AddValue(value);
    return m;
}

ScriptedServer::ScriptedServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

ScriptedServer::~ScriptedServer()
{
    for (auto& p : m_peers) {
        // Unhooked before the abort, so the disconnected slot does not run on a peer that is being
        // torn down.
        if (p->socket) {
            p->socket->disconnect(this);
            p->socket->abort();
            delete p->socket;
        }
    }
}

bool ScriptedServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void ScriptedServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // With no parent, the socket belongs to its Peer and is deleted only in the destructor.
        socket->setParent(nullptr);
        auto added = std::make_unique<Peer>();
        added->socket = socket;
        // The index is the peer's position in m_peers and never changes, so the slots capture it
        // instead of a pointer.
        const int index = static_cast<int>(m_peers.size());
        m_peers.push_back(std::move(added));
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { readPeer(index); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] { peer(index).closed = true; });
        // Bytes may already be waiting before readyRead is connected, so the peer is read once at
        // once.
        readPeer(index);
    }
}

void ScriptedServer::readPeer(int index)
{
    Peer& p = peer(index);
    if (!p.socket)
        return;
    // Part of a message stays in the decoder until the rest arrives.
    p.decoder.Append(p.socket->readAll());
    CNetMessage msg;
    while (p.decoder.Next(msg) == MessageDecoder::Result::Message) {
        p.received.push_back(msg);
        if (onMessage)
            onMessage(index, msg);
    }
}

void ScriptedServer::send(int index, const CNetMessage& msg)
{
    sendRaw(index, msg.Encode());
}

void ScriptedServer::sendRaw(int index, const QByteArray& bytes)
{
    Peer& p = peer(index);
    if (p.socket) {
        p.socket->write(bytes);
        p.socket->flush();
    }
}

void ScriptedServer::closePeer(int index)
{
    Peer& p = peer(index);
    if (p.socket) {
        p.socket->flush();
        p.socket->disconnectFromHost();
    }
}

bool ScriptedServer::waitForMessages(int index, size_t count, int timeoutMs)
{
    // connectionCount is checked first, so peer(), which uses at(), is never reached for an index
    // that has not connected yet.
    return qortest::waitUntil([&] { return connectionCount() > index && peer(index).received.size() >= count; },
        std::chrono::milliseconds(timeoutMs));
}

bool ScriptedServer::waitForConnections(int count, int timeoutMs)
{
    return qortest::waitUntil([&] { return connectionCount() >= count; }, std::chrono::milliseconds(timeoutMs));
}
