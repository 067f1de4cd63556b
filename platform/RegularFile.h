#pragma once

#include <QByteArray>
#include <QString>

// Files the programs read from their own folders (INI and language files,
// the journal, the project, the database and configuration) are read only
// when they are regular files: a FIFO or a device put in their place would
// hold the one event loop for ever, so it is refused at once instead.
namespace qor {

enum class RegularFileRead {
    Read,    // the bytes are in data
    Missing, // no such file
    Refused, // not a regular file, or not readable; error says why
};

// Reads the whole file, never waiting on one that is not a regular file.
RegularFileRead readRegularFile(const QString& path, QByteArray& data, QString* error = nullptr);

// True when nothing is at the path or a regular file is (a symbolic link
// counts as what it names); else false, with error saying why.
bool isRegularFileOrMissing(const QString& path, QString* error = nullptr);

} // namespace qor
