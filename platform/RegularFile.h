#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files the programs read from their own folders (INI and language files,
// the journal, the project, the database and configuration) are read only
// when they are regular files: a FIFO or a device put in their place would
// hold the one event loop for ever, so it is refused at once instead.
//
// The check is made on the open descriptor that is then used, never on the
// path before an open: something swapped in between the two would
// otherwise be opened unchecked.
namespace qor {

enum class RegularFileRead {
    Read,    // the file is read (or open)
    Missing, // no such file
    Refused, // not a regular file, or not readable; error says why
};

// Whether a symbolic link at the path is followed. Files served to peers
// are taken only from their folder itself: a link there could name any
// file the program may read.
enum class LinkRule { Follow, Refuse };

// Reads the whole file, never waiting on one that is not a regular file.
RegularFileRead readRegularFile(const QString& path, QByteArray& data, QString* error = nullptr);

// Opens the file at path in file, never waiting on one that is not a
// regular file. mode is ReadOnly, or WriteOnly or ReadWrite with Append,
// which makes a missing file (and is never Missing); Unbuffered may be
// added. Read means open. With LinkRule::Refuse a link is Refused.
RegularFileRead openRegularFile(const QString& path, QFile& file, QIODevice::OpenMode mode, QString* error = nullptr,
    LinkRule links = LinkRule::Follow);

} // namespace qor
