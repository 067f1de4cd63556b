#pragma once

#include <QString>

// How the site tools take a password without it showing on a command line or
// in a process list: the first line of a file, of standard input ("-"), or
// typed on the terminal without echo (twice, to catch a typing slip).
namespace qor::tools {

// `source` is a file name, "-" for standard input, or empty for the terminal,
// where `prompt` is shown. False, with the reason, when none can be read or
// the text is empty.
bool readPassword(const QString& source, const QString& prompt, QString* password, QString* error);

} // namespace qor::tools
