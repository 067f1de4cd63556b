#pragma once

#include <QTcpSocket>

class CMessageClient;

// The socket of one client connection. It passes its notifications to its
// client until the client lets go of it.
class CMessageClientSocket : public QTcpSocket
{
public:
    explicit CMessageClientSocket(CMessageClient* client);

    // Ends the notifications; the client no longer owns the socket.
    void Detach();

    CMessageClient* m_pClient;
};
