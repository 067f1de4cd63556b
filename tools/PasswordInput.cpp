/*
 * Reads one password from one of three sources that readPassword picks by `source`: standard
 * input, a named file, or the terminal. Standard input and a file give their first line, read with
 * a 4096 limit. The terminal is asked twice through typedLine with its echo off, and the two
 * answers must match. Every source goes through withoutLineEnd, and an empty result is refused
 * whichever source gave it.
 */
#include "PasswordInput.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace qor::tools {

namespace {

// A line without its line end.
QString withoutLineEnd(QByteArray text)
{
    // Trailing CR and LF are stripped in any mix, so "pw\r\n" and "pw\n\n" both give "pw".
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}

// A line typed on the terminal with its echo off; the echo comes back even
// when reading fails.
bool typedLine(FILE* tty, const QString& prompt, QString* line)
{
    std::fputs(prompt.toUtf8().constData(), tty);
    std::fflush(tty);
    const int fd = fileno(tty);
    termios saved {};
    // tcgetattr fails when the descriptor is not a terminal; the line is then read with the echo
    // left as it is.
    const bool quiet = tcgetattr(fd, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= tcflag_t(~ECHO);
        // TCSAFLUSH drops input typed before the prompt, so it cannot become part of the password.
        tcsetattr(fd, TCSAFLUSH, &silent);
    }
    char buffer[4096];
    const bool read = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    // The saved settings are restored before the read result is looked at, so a failed read never
    // leaves the echo off.
    if (quiet)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The Enter key was not echoed, so a line end is written to keep later output off the prompt
    // line.
    std::fputs("\n", tty);
    if (!read)
        return false;
    *line = withoutLineEnd(QByteArray(buffer));
    return true;
}

} // namespace

bool readPassword(const QString& source, const QString& prompt, QString* password, QString* error)
{
    if (source == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the password from standard input");
            return false;
        }
        *password = withoutLineEnd(in.readLine(4096));
    } else if (!source.isEmpty()) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the password file %1: %2").arg(source, in.errorString());
            return false;
        }
        *password = withoutLineEnd(in.readLine(4096));
    } else {
        // /dev/tty is used so that prompts and typing work even when standard input or output is
        // redirected.
        FILE* tty = std::fopen("/dev/tty", "r+");
        if (!tty) {
            *error = QStringLiteral("no terminal to ask the password on: give a password file");
            return false;
        }
        QString again;
        const bool typed
            = typedLine(tty, prompt, password) && typedLine(tty, QStringLiteral("The same password again: "), &again);
        std::fclose(tty);
        if (!typed) {
            *error = QStringLiteral("no password typed");
            return false;
        }
        if (again != *password) {
            *error = QStringLiteral("the two passwords differ");
            return false;
        }
    }
    if (password->isEmpty()) {
        *error = QStringLiteral("the password is empty");
        return false;
    }
    return true;
}

} // namespace qor::tools
