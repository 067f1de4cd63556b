#pragma once

#include "ProgramOptions.h"

#include <optional>

namespace bench {

// A benchmark's command line, checked before it measures anything: --help
// prints the usage (status 0), and an option it does not know ends it with
// status 2, since a mistyped option would leave its default in force and the
// figures printed would be of another run than the one asked for.
// usage: "usage: NAME [OPTIONS]", the program's name its second word.
inline std::optional<int> commandLineEnd(
    int argc, char** argv, const char* usage, const QStringList& valued = {}, const QStringList& flags = {})
{
    const QString text = QString::fromLatin1(usage);
    const qor::ProgramOptions options { text.section(QLatin1Char(' '), 1, 1), text, valued, flags, 0 };
    return options.endStatus(argc, argv);
}

} // namespace bench
