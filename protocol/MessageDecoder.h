#pragma once

#include "CNetMessage.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Turns the bytes of a connection, as they arrive, into whole messages.
// Append what was received, then call Next until it says NeedMore. A message
// that breaks the protocol's limits gives Error; the connection should then
// be ended, and the decoder stays in error.
//
// A message that arrives in many small parts is read on from where the last
// part ended: the values already read are kept, and nothing is read again
// until the bytes that the next value needs are there. So the work stays in
// proportion to the bytes, however a peer cuts them.
class MessageDecoder
{
public:
    enum class Result { Message, NeedMore, Error };

    void Append(const QByteArray& bytes);
    void Append(const char* data, qsizetype size);
    Result Next(CNetMessage& out);

    bool HasError() const { return m_error; }
    QString ErrorText() const { return m_errorText; }
    qsizetype BufferedBytes() const { return m_buffer.size() - m_pos; }
    // Bytes read by all the reading so far, those read again included: a
    // measure of the decoder's work.
    qint64 ExaminedBytes() const { return m_examined; }
    void Clear();

private:
    Result fail(const QString& text);
    void startMessage();

    QByteArray m_buffer;
    qsizetype m_pos = 0; // where the message being read starts
    bool m_error = false;
    QString m_errorText;
    // The message being read: its header once read, the values read so far,
    // and where (from m_pos) the next value starts.
    bool m_haveHeader = false;
    std::int32_t m_id = 0;
    std::int32_t m_count = 0;
    std::vector<CMessageValue> m_values;
    qsizetype m_partEnd = 0;
    // Bytes (from m_pos) that must be there before reading on is worth it.
    qsizetype m_needed = 0;
    qint64 m_examined = 0;
};
