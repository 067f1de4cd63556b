#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

// The archive the messages are written to and read from: little-endian
// integers with nothing between them, strings in the archive string form.
// Loading past the end of the bytes throws CArchiveException(endOfFile), so
// a reader of a partly received message can wait for more; a length over
// the protocol's limits throws CArchiveException(limitExceeded) before
// anything is allocated.
class CArchiveException : public std::runtime_error
{
public:
    enum Cause { endOfFile, limitExceeded, badFormat };
    CArchiveException(Cause cause, const char* what, qsizetype needed = 0)
        : std::runtime_error(what)
        , m_cause(cause)
        , m_needed(needed)
    {
    }
    Cause m_cause;
    // endOfFile: the bytes, from the archive's start, that the read needed
    // (more may be needed after them).
    qsizetype m_needed;
};

class CArchive
{
public:
    enum Mode { store, load };

    // A store archive appending to *buffer.
    explicit CArchive(QByteArray* buffer);
    // A load archive over size bytes at data (not copied).
    CArchive(const char* data, qsizetype size);

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    void WriteByte(std::uint8_t v);
    void WriteUInt16(std::uint16_t v);
    void WriteInt32(std::int32_t v);
    void WriteUInt32(std::uint32_t v);
    void Write(const void* data, qsizetype count);
    // Archive string: UTF-8 bytes with a 1-, 3- or 7-byte length in front.
    void WriteString(const QString& text);

    std::uint8_t ReadByte();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    // Throws endOfFile unless count more bytes remain.
    void Need(qsizetype count) const;
    // Reads count bytes; throws when fewer remain.
    QByteArray Read(qsizetype count);
    void Read(void* out, qsizetype count);
    // Reads an archive string, also in the wide form (UTF-16 behind the
    // marker 0xFF 0xFFFE). Bad UTF-8 and halves of UTF-16 surrogate pairs
    // become U+FFFD. A text whose UTF-8 form is over the value limit throws
    // limitExceeded, so that every text read can be written again.
    QString ReadString();

    // Bytes consumed (load) or written (store) so far.
    qsizetype Position() const { return m_pos; }
    qsizetype Remaining() const { return m_size - m_pos; }

private:
    std::uint32_t readLength(); // the length part of a string

    Mode m_mode;
    QByteArray* m_out = nullptr;
    const char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
};
