#pragma once

#include "CNetMessage.h"

#include <QByteArray>
#include <QString>

// Turns the bytes of a connection, as they arrive, into whole messages.
// Append what was received, then call Next until it says NeedMore. A message
// that breaks the protocol's limits gives Error; the connection should then
// be ended, and the decoder stays in error.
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
    void Clear();

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_error = false;
    QString m_errorText;
};
