#pragma once

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

// A small server on loopback that speaks the message protocol: it records
// what each connection sends and lets the test answer.
class ScriptedServer : public QObject
{
public:
    struct Peer {
        QTcpSocket* socket = nullptr;
        MessageDecoder decoder;
        std::vector<CNetMessage> received;
        bool closed = false;
    };

    ScriptedServer();
    ~ScriptedServer() override;

    // A system status message as the server sends it: the panel, the kind
    // and its value.
    static CNetMessage systemStatus(short panel, short type, long value);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:<port>", the server name a control connects to.
    QString address() const;
    void stop() { m_server.close(); }
    // A frozen server: the kernel still completes connections into the
    // listen queue, but nobody takes them until accepting resumes.
    void pauseAccepting() { m_server.pauseAccepting(); }
    void resumeAccepting() { m_server.resumeAccepting(); }

    int connectionCount() const { return static_cast<int>(m_peers.size()); }
    Peer& peer(int index) { return *m_peers.at(static_cast<size_t>(index)); }
    Peer& last() { return *m_peers.back(); }
    const std::vector<CNetMessage>& received(int index) { return peer(index).received; }

    void send(int index, const CNetMessage& msg);
    void sendRaw(int index, const QByteArray& bytes);
    void closePeer(int index);

    // Called for every message received, after it was recorded.
    std::function<void(int index, const CNetMessage& msg)> onMessage;

    // Waits until connection index has sent at least count messages.
    bool waitForMessages(int index, size_t count, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);

private:
    void accept();
    void readPeer(int index);

    QTcpServer m_server;
    std::vector<std::unique_ptr<Peer>> m_peers;
};
