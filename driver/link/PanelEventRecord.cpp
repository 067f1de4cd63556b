/*
 * Lays out an event as serial (2), address (1), code (4), value (4), text length (1) and text, all
 * big-endian: FIXED_BYTES of 12 plus the text. decode() rejects any layout encode() would not
 * produce.
 */
#include "PanelEventRecord.h"

#include "LinkFrame.h"
#include "TextCut.h"

namespace qor::facp {

QByteArray PanelEventRecord::encode() const
{
    // Cut before the length byte is written, so the length matches the text and stays at or below
    // 200.
    const QByteArray cut = qor::cutUtf8(text, MAX_TEXT);
    QByteArray out;
    appendUint16(out, serial);
    out.append(char(address));
    appendInt32(out, code);
    appendInt32(out, value);
    out.append(char(quint8(cut.size())));
    out.append(cut);
    return out;
}

std::optional<PanelEventRecord> PanelEventRecord::decode(const QByteArray& bytes, qsizetype offset)
{
    // The fixed part must be present before any field is read.
    if (offset < 0 || bytes.size() - offset < FIXED_BYTES)
        return std::nullopt;
    PanelEventRecord r;
    r.serial = readUint16(bytes, offset);
    r.address = quint8(bytes.at(offset + 2));
    r.code = readInt32(bytes, offset + 3);
    r.value = readInt32(bytes, offset + 7);
    const int length = quint8(bytes.at(offset + 11));
    // For example, 12 fixed bytes with a length of 5 must leave exactly 17 bytes after offset; a
    // serial of 0 or any trailing byte is refused.
    if (r.serial == 0 || length > MAX_TEXT || bytes.size() - offset - FIXED_BYTES != length)
        return std::nullopt;
    r.text = bytes.mid(offset + FIXED_BYTES, length);
    return r;
}

} // namespace qor::facp
