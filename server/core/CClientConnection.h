#pragma once

#include "MessageDecoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

class CNetMessage;
class QTcpSocket;

// One accepted connection: its id, its socket, the bytes received but not
// yet decoded, and the times the idle check looks at.
class CClientConnection
{
public:
    CClientConnection(int id, QTcpSocket* socket, qint64 nowMs);

    // What a peer that does not read may make the server hold for it: the
    // bytes queued and not yet taken by the system, and how long they may
    // wait without any of them going out.
    static constexpr qint64 MaxUnsentBytes = 4 << 20;
    static constexpr qint64 MaxOutputStallMs = 10000;

    // Encodes the message whole and hands it to the socket in one write.
    // False when the socket is no longer connected or refuses the bytes, or
    // when they would take the unsent bytes over MaxUnsentBytes (then
    // IsOverrun holds).
    bool WriteMessage(const CNetMessage& message);
    // The same with a message encoded already (one encoding serves every
    // connection of a broadcast).
    bool WriteBytes(const QByteArray& bytes);

    // Bytes written and not yet taken by the system.
    qint64 UnsentBytes() const;
    // Some of the unsent bytes went out (the socket says so): the stall
    // limit runs again from nowMs.
    void NoteOutputProgress(qint64 nowMs) { m_nOutputProgressMs = nowMs; }
    // The peer does not take what is sent to it: a write went over
    // MaxUnsentBytes, or IsOutputStalled found it stalled.
    bool IsOverrun() const { return m_bOverrun; }
    // Unsent bytes have waited MaxOutputStallMs at nowMs without any going
    // out (the connection is then overrun). Called now and then; between
    // calls with nothing waiting the limit starts again.
    bool IsOutputStalled(qint64 nowMs);

    // Moves what the socket has received into the decoder; notes the time
    // when anything came. True when bytes came.
    bool ReceiveAvailable(qint64 nowMs);

    // The next whole message from the received bytes (see MessageDecoder).
    MessageDecoder::Result ReadMessage(CNetMessage& message);

    // No received byte waits to be decoded.
    bool IsBufferEmpty() const;

    // Stops listening to the socket, lets what is queued for it go out, then
    // closes it and deletes it from the event loop. A connection that is
    // overrun, or whose peer has gone, is cut at once: what is queued for it
    // is let go.
    void Close();

    bool operator==(const CClientConnection& other) const
    {
        return m_nId == other.m_nId && m_pSocket == other.m_pSocket;
    }

    int m_nId = 0;
    QTcpSocket* m_pSocket = nullptr;
    // Taken when the connection came: a flood is told by where it comes from.
    QHostAddress m_peerAddress;
    MessageDecoder m_decoder;
    qint64 m_nLastReceiveMs = 0;
    // Its messages wait until it is released (see CMessageServer). Where
    // it stands at the door is the door's (see Admission).
    bool m_bHeld = false;

private:
    bool m_bOverrun = false;
    // When unsent bytes last went out, or began to wait.
    qint64 m_nOutputProgressMs = 0;
};
