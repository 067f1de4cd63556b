/*
 * Passes the socket's signals to its CMessageClient: a finished connect, readable data (as a
 * receive with code 0) and errors, with a close by the peer reported as RemoteHostClosedError.
 * Each lambda checks m_pClient, so a detached socket reaches no client.
 */
#include "CMessageClientSocket.h"

#include "CMessageClient.h"

CMessageClientSocket::CMessageClientSocket(CMessageClient* client)
    : m_pClient(client)
{
    connect(this, &QTcpSocket::connected, this, [this] {
        if (m_pClient)
            m_pClient->OnSocketConnect();
    });
    connect(this, &QTcpSocket::readyRead, this, [this] {
        if (m_pClient)
            m_pClient->OnSocketReceive(0);
    });
    connect(this, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_pClient)
            m_pClient->OnSocketError(static_cast<int>(error));
    });
    // A peer that closes without a message ends the connection as a failed
    // receive.
    connect(this, &QTcpSocket::disconnected, this, [this] {
        if (m_pClient)
            m_pClient->OnSocketError(static_cast<int>(QAbstractSocket::RemoteHostClosedError));
    });
}

void CMessageClientSocket::Detach()
{
    m_pClient = nullptr;
    // Removes every connection whose sender and receiver are this socket, which covers all the
    // lambdas made in the constructor.
    disconnect(this, nullptr, this, nullptr);
}
