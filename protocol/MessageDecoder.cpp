/*
 * Buffers received bytes and cuts whole messages from them, keeping a partly read message's
 * header, values and end offset between calls to Next. Each call resumes at m_partEnd and reads
 * one value at a time. An endOfFile throw records the bytes still needed, so later calls return
 * NeedMore without parsing. Other archive errors, or a message over MAX_MESSAGE_BYTES, keep the
 * decoder in error until Clear.
 */
#include "MessageDecoder.h"

#include "CArchive.h"
#include "MessageIds.h"

#include <algorithm>

namespace {

// The id and the value count.
constexpr qsizetype HeaderBytes = 8;

} // namespace

void MessageDecoder::Append(const QByteArray& bytes)
{
    Append(bytes.constData(), bytes.size());
}

void MessageDecoder::Append(const char* data, qsizetype size)
{
    if (m_error || size <= 0)
        return;
    // Drop what was consumed before the buffer grows again.
    if (m_pos > 0 && (m_pos == m_buffer.size() || m_pos > 65536)) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

MessageDecoder::Result MessageDecoder::Next(CNetMessage& out)
{
    if (m_error)
        return Result::Error;
    const qsizetype available = m_buffer.size() - m_pos;
    // With m_needed at 0, the 8 header bytes must be there. After a value stopped short at
    // m_partEnd 20 and needed 30 bytes, m_needed is 50, and nothing is parsed until 50 bytes
    // follow m_pos.
    if (available < std::max(m_needed, HeaderBytes))
        return Result::NeedMore;
    const char* data = m_buffer.constData() + m_pos;
    try {
        if (!m_haveHeader) {
            CArchive ar(data, available);
            CNetMessage::ReadHeader(ar, m_id, m_count);
            m_examined += ar.Position();
            m_haveHeader = true;
            m_partEnd = ar.Position();
            m_values.reserve(size_t(m_count));
        }
        while (m_values.size() < size_t(m_count)) {
            CArchive ar(data + m_partEnd, available - m_partEnd);
            CMessageValue value;
            try {
                value.Serialize(ar);
            } catch (const CArchiveException& e) {
                m_examined += ar.Position();
                if (e.m_cause != CArchiveException::endOfFile)
                    throw;
                // Read on once the bytes this value needs are there.
                m_needed = m_partEnd + e.m_needed;
                // A partial message may not grow without bound.
                if (m_needed > qor::proto::MAX_MESSAGE_BYTES)
                    return fail(QStringLiteral("message over %1 bytes").arg(qor::proto::MAX_MESSAGE_BYTES));
                return Result::NeedMore;
            }
            m_examined += ar.Position();
            m_partEnd += ar.Position();
            m_values.push_back(std::move(value));
        }
    } catch (const CArchiveException& e) {
        return fail(QString::fromLatin1(e.what()));
    }
    // The same limit whether the message came in one piece or in many.
    if (m_partEnd > qor::proto::MAX_MESSAGE_BYTES)
        return fail(QStringLiteral("message over %1 bytes").arg(qor::proto::MAX_MESSAGE_BYTES));
    out = CNetMessage(m_id, std::move(m_values));
    // m_pos moves past the message only here, once it is whole; startMessage then clears the
    // partial state for the next message.
    m_pos += m_partEnd;
    startMessage();
    return Result::Message;
}

MessageDecoder::Result MessageDecoder::fail(const QString& text)
{
    m_errorText = text;
    m_error = true;
    // The buffer is dropped and Append ignores input while in error, so nothing is parsed again
    // until Clear.
    m_buffer.clear();
    m_pos = 0;
    startMessage();
    return Result::Error;
}

void MessageDecoder::startMessage()
{
    m_haveHeader = false;
    m_id = 0;
    m_count = 0;
    m_values = {};
    m_partEnd = 0;
    m_needed = 0;
}

void MessageDecoder::Clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_error = false;
    m_errorText.clear();
    startMessage();
}
