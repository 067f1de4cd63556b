#include "CArchive.h"

#include "MessageIds.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

CArchive::CArchive(QByteArray* buffer)
    : m_mode(store)
    , m_out(buffer)
    , m_pos(buffer->size())
{
}

CArchive::CArchive(const char* data, qsizetype size)
    : m_mode(load)
    , m_data(data)
    , m_size(size)
{
}

void CArchive::WriteByte(std::uint8_t v)
{
    Write(&v, 1);
}

void CArchive::WriteUInt16(std::uint16_t v)
{
    const std::uint16_t le = qToLittleEndian(v);
    Write(&le, 2);
}

void CArchive::WriteInt32(std::int32_t v)
{
    const std::int32_t le = qToLittleEndian(v);
    Write(&le, 4);
}

void CArchive::WriteUInt32(std::uint32_t v)
{
    const std::uint32_t le = qToLittleEndian(v);
    Write(&le, 4);
}

void CArchive::Write(const void* data, qsizetype count)
{
    if (count <= 0)
        return;
    m_out->append(static_cast<const char*>(data), count);
    m_pos += count;
}

void CArchive::WriteString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (length < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(length));
    } else if (length < 0xFFFE) {
        WriteByte(0xFF);
        WriteUInt16(static_cast<std::uint16_t>(length));
    } else {
        WriteByte(0xFF);
        WriteUInt16(0xFFFF);
        WriteUInt32(length);
    }
    Write(bytes.constData(), bytes.size());
}

void CArchive::Need(qsizetype count) const
{
    if (count < 0 || count > m_size - m_pos)
        throw CArchiveException(CArchiveException::endOfFile, "end of data", m_pos + std::max<qsizetype>(count, 0));
}

std::uint8_t CArchive::ReadByte()
{
    Need(1);
    return static_cast<std::uint8_t>(m_data[m_pos++]);
}

std::uint16_t CArchive::ReadUInt16()
{
    std::uint16_t v;
    Read(&v, 2);
    return qFromLittleEndian(v);
}

std::int32_t CArchive::ReadInt32()
{
    std::int32_t v;
    Read(&v, 4);
    return qFromLittleEndian(v);
}

std::uint32_t CArchive::ReadUInt32()
{
    std::uint32_t v;
    Read(&v, 4);
    return qFromLittleEndian(v);
}

void CArchive::Read(void* out, qsizetype count)
{
    Need(count);
    std::memcpy(out, m_data + m_pos, static_cast<size_t>(count));
    m_pos += count;
}

QByteArray CArchive::Read(qsizetype count)
{
    Need(count);
    QByteArray bytes(m_data + m_pos, count);
    m_pos += count;
    return bytes;
}

std::uint32_t CArchive::readLength()
{
    const std::uint8_t b = ReadByte();
    if (b < 0xFF)
        return b;
    const std::uint16_t w = ReadUInt16();
    if (w == 0xFFFE)
        throw CArchiveException(CArchiveException::badFormat, "nested wide-string marker");
    if (w < 0xFFFF)
        return w;
    return ReadUInt32();
}

QString CArchive::ReadString()
{
    const qsizetype start = m_pos;
    bool wide = false;
    std::uint32_t length = 0;
    const std::uint8_t b = ReadByte();
    if (b < 0xFF) {
        length = b;
    } else {
        const std::uint16_t w = ReadUInt16();
        if (w == 0xFFFE) {
            wide = true;
            length = readLength();
        } else if (w < 0xFFFF) {
            length = w;
        } else {
            length = ReadUInt32();
        }
    }
    const quint64 bytes = wide ? quint64(length) * 2 : quint64(length);
    if (bytes > quint64(qor::proto::MAX_VALUE_BYTES)) {
        m_pos = start;
        throw CArchiveException(CArchiveException::limitExceeded, "string over the size limit");
    }
    Need(static_cast<qsizetype>(bytes));
    const char* p = m_data + m_pos;
    m_pos += static_cast<qsizetype>(bytes);
    QString text;
    if (!wide) {
        // A U+FEFF at the start is part of the text, not a byte-order mark
        // to drop: what was written must read back the same.
        QStringDecoder utf8(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = utf8.decode(QByteArrayView(p, static_cast<qsizetype>(bytes)));
    } else {
        text = QString(static_cast<qsizetype>(length), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < length; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        // Half a surrogate pair has no UTF-8 form: sent on, stored or shown
        // it would turn into something else. It becomes U+FFFD here, as a bad
        // UTF-8 sequence does, so the text is the same wherever it goes next.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (text.at(i).isSurrogate())
                text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    // The limit holds for the text as it is sent on, in UTF-8: a UTF-16 unit
    // takes up to 3 bytes there, and so does the U+FFFD of a bad byte. A
    // text over it here would be refused by whoever receives it next.
    if (bytes * 3 > quint64(qor::proto::MAX_VALUE_BYTES) && text.toUtf8().size() > qor::proto::MAX_VALUE_BYTES) {
        m_pos = start;
        throw CArchiveException(CArchiveException::limitExceeded, "string over the size limit");
    }
    return text;
}
