#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// Cuts UTF-8 bytes to at most maxBytes without splitting a character.
QByteArray cutUtf8(const QByteArray& bytes, qsizetype maxBytes);

// The text as a fixed buffer of bufferSize bytes would hold it: at most
// bufferSize - 1 bytes of UTF-8, never half a character.
QString cutToBuffer(const QString& text, qsizetype bufferSize);

} // namespace qor
