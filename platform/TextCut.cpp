#include "TextCut.h"

namespace qor {

QByteArray cutUtf8(const QByteArray& bytes, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

QString cutToBuffer(const QString& text, qsizetype bufferSize)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() < bufferSize)
        return text;
    return QString::fromUtf8(cutUtf8(utf8, bufferSize - 1));
}

} // namespace qor
