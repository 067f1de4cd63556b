#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace qor {

// Text as it may go to a terminal: a line break becomes a blank and every
// other control character (an escape that would start a terminal's command
// sequence, a bell, a carriage return that would write over the line) a
// question mark; a tab stays. Texts from outside (a server's reason, a
// typed command) reach standard error this way.
inline QString printableText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        else if (c != QLatin1Char('\t') && c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return out;
}

// One line of a program's console output in UTF-8, written out at once so
// that a process reading it (a test, a script) sees it as it happens.
inline void printLine(FILE* stream, const QString& text)
{
    std::fputs(printableText(text).toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Text of several lines of the program's own (a list of commands, say):
// each line written as printLine writes one.
inline void printLines(FILE* stream, const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        printLine(stream, line);
}

} // namespace qor
