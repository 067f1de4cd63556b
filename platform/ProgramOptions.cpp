/*
 * Checks a command line against a ProgramOptions description and turns the verdict into an exit
 * status. check scans the arguments once from left to right and stops at the first --help or
 * refusal, so "prog --bad --help" is refused while "prog --help --bad" shows the usage. endStatus
 * prints the outcome, and its argc/argv form first converts main's arguments with commandLineOf.
 */
#include "ProgramOptions.h"

#include "ConsoleLine.h"

#include <cstdio>

namespace qor {

ProgramOptions::Verdict ProgramOptions::check(const QStringList& commandLine, QString* error) const
{
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return Verdict::Refused;
    };
    int plain = 0;
    // Index 0 is the program itself, so it is skipped.
    for (qsizetype i = 1; i < commandLine.size(); ++i) {
        const QString& argument = commandLine.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Verdict::Help;
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (++plain > arguments)
                return refuse(QStringLiteral("unexpected argument \"%1\"").arg(argument));
            continue;
        }
        // A single-dash option other than -h is always refused.
        if (!argument.startsWith(QLatin1String("--")))
            return refuse(QStringLiteral("unknown option \"%1\"").arg(argument));
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // The name stops before '=', so "--port=80" gives port. A bare "--" gives an empty name,
        // which is refused unless a list holds an empty string.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        if (valued.contains(name)) {
            if (equals >= 0)
                continue;
            if (i + 1 >= commandLine.size())
                return refuse(QStringLiteral("the option --%1 needs a value").arg(name));
            // The next argument is taken as the value whatever it looks like, so "--port --help"
            // gives port the value --help and shows no usage.
            ++i;
            continue;
        }
        if (flags.contains(name)) {
            if (equals >= 0)
                return refuse(QStringLiteral("the option --%1 takes no value").arg(name));
            continue;
        }
        return refuse(QStringLiteral("unknown option \"%1\"").arg(argument));
    }
    return Verdict::Run;
}

std::optional<int> ProgramOptions::endStatus(const QStringList& commandLine) const
{
    QString error;
    switch (check(commandLine, &error)) {
    case Verdict::Run:
        return std::nullopt;
    case Verdict::Help:
        std::fputs(usage.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    case Verdict::Refused:
        break;
    }
    // A refusal prints "program: reason" and then the usage on standard error, and ends with
    // status 2.
    printLine(stderr, QStringLiteral("%1: %2").arg(program, error));
    std::fputs(usage.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    return 2;
}

std::optional<int> ProgramOptions::endStatus(int argc, char** argv) const
{
    return endStatus(commandLineOf(argc, argv));
}

QStringList commandLineOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace qor
