#include "CClientConnection.h"

#include "CNetMessage.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// A closing socket waits for its last messages to leave; a peer that stops
// reading must not keep it open for ever.
constexpr int kCloseGraceMs = 10000;
} // namespace

CClientConnection::CClientConnection(int id, QTcpSocket* socket, qint64 nowMs)
    : m_nId(id)
    , m_pSocket(socket)
    , m_peerAddress(socket ? socket->peerAddress() : QHostAddress())
    , m_nLastReceiveMs(nowMs)
    , m_nOutputProgressMs(nowMs)
{
}

bool CClientConnection::WriteMessage(const CNetMessage& message)
{
    if (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    return WriteBytes(message.Encode());
}

bool CClientConnection::WriteBytes(const QByteArray& bytes)
{
    if (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState || m_bOverrun)
        return false;
    const qint64 unsent = m_pSocket->bytesToWrite();
    if (unsent + bytes.size() > MaxUnsentBytes) {
        m_bOverrun = true;
        return false;
    }
    return m_pSocket->write(bytes) == bytes.size();
}

qint64 CClientConnection::UnsentBytes() const
{
    return m_pSocket ? m_pSocket->bytesToWrite() : 0;
}

bool CClientConnection::IsOutputStalled(qint64 nowMs)
{
    // Nothing waiting is no stall: the limit runs from the last time the
    // queue was seen empty, or from the last bytes that went out.
    if (UnsentBytes() == 0) {
        m_nOutputProgressMs = nowMs;
        return false;
    }
    if (nowMs - m_nOutputProgressMs < MaxOutputStallMs)
        return false;
    m_bOverrun = true;
    return true;
}

bool CClientConnection::ReceiveAvailable(qint64 nowMs)
{
    if (!m_pSocket)
        return false;
    const QByteArray bytes = m_pSocket->readAll();
    if (bytes.isEmpty())
        return false;
    m_nLastReceiveMs = nowMs;
    m_decoder.Append(bytes);
    return true;
}

MessageDecoder::Result CClientConnection::ReadMessage(CNetMessage& message)
{
    return m_decoder.Next(message);
}

bool CClientConnection::IsBufferEmpty() const
{
    return m_decoder.BufferedBytes() == 0;
}

void CClientConnection::Close()
{
    QTcpSocket* socket = m_pSocket;
    m_pSocket = nullptr;
    if (!socket)
        return;
    // The transport is the only listener of its sockets; from here on the
    // socket only finishes sending and goes away.
    socket->disconnect();
    if (m_bOverrun || socket->state() != QAbstractSocket::ConnectedState) {
        // Its queue is what must not be held any longer.
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->flush();
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(kCloseGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}
