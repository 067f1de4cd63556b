#pragma once

#include <QString>

namespace qor {

// True for a name that can only mean a file directly inside the folder it is
// joined to: not empty, no folder separator of either kind, not "." or "..",
// no NUL. Dots inside a name are ordinary characters ("Plan..v2.png" is
// plain). Names that come from outside (a project file, a server's download)
// pass this check before they are joined to a folder.
bool IsPlainFileName(const QString& name);

} // namespace qor
