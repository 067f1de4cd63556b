#include "MessageDecoder.h"

#include "CArchive.h"
#include "MessageIds.h"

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
    if (available < 8)
        return Result::NeedMore;
    CArchive ar(m_buffer.constData() + m_pos, available);
    CNetMessage msg;
    try {
        msg.Serialize(ar);
    } catch (const CArchiveException& e) {
        if (e.m_cause == CArchiveException::endOfFile) {
            // A partial message may not grow without bound.
            if (available <= qor::proto::MAX_MESSAGE_BYTES)
                return Result::NeedMore;
            m_errorText = QStringLiteral("message over %1 bytes").arg(qor::proto::MAX_MESSAGE_BYTES);
        } else {
            m_errorText = QString::fromLatin1(e.what());
        }
        m_error = true;
        m_buffer.clear();
        m_pos = 0;
        return Result::Error;
    }
    m_pos += ar.Position();
    out = std::move(msg);
    return Result::Message;
}

void MessageDecoder::Clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_error = false;
    m_errorText.clear();
}
