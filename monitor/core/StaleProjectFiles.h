#pragma once

#include <QString>
#include <QStringList>

namespace qor::monitor {

// The download only adds and replaces files: a project issued in place of
// another leaves the replaced project's pictures in the client project
// folder. Once the new project has been read whole, the files it does not
// use go.
//
// Removes from `folder` the regular files whose names (letter case aside)
// are not in `keep`. Only the folder's own entries are looked at: folders,
// symbolic links (whatever they point to), pipes and devices stay, as do
// hidden files (a download under way writes one); a folder that is itself a
// symbolic link is left alone. Returns the names removed.
QStringList RemoveStaleProjectFiles(const QString& folder, const QStringList& keep);

} // namespace qor::monitor
