#pragma once

#include <QString>

#include <cstdio>

namespace qor {

// One line of a program's console output in UTF-8, written out at once so
// that a process reading it (a test, a script) sees it as it happens.
inline void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace qor
