#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qor {

// The options a program takes, so that `--help` (or `-h`) answers with its
// usage and anything else it does not know ends it before it does anything.
//
//   --name VALUE, --name=VALUE   an option of `valued`
//   --name                       an option of `flags`
//   ARGUMENT                     up to `arguments` plain ones (a lone "-" is one)
struct ProgramOptions {
    QString program;
    // The usage lines, each beginning with "usage: " or blanks.
    QString usage;
    QStringList valued;
    QStringList flags;
    int arguments = 0;

    enum class Verdict { Run, Help, Refused };

    // commandLine: the program's arguments, the program itself first. The
    // reason for a refusal goes to *error.
    Verdict check(const QStringList& commandLine, QString* error = nullptr) const;

    // check() with its answer printed: the usage on standard output after
    // --help (status 0), the reason and the usage on standard error after a
    // refusal (status 2). Nothing when the program is to run on.
    std::optional<int> endStatus(const QStringList& commandLine) const;

    // The same on main's own arguments, before the application object is
    // made: a windowed program answers --help or refuses its command line
    // without a display, and with a display nobody serves.
    std::optional<int> endStatus(int argc, char** argv) const;
};

// main's arguments as the application object reads them.
QStringList commandLineOf(int argc, char** argv);

} // namespace qor
