#pragma once

#include <QString>

namespace qor::tools {

// Why a tool must not write the server's configuration file now, or an
// empty text: a server running on this user's runtime folder writes the
// file from what it holds when it ends, so whatever a tool wrote meanwhile
// would be undone without a word.
QString refusalWhileServerRuns(const QString& file);

} // namespace qor::tools
