#include "StaleProjectFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qor::monitor {

QStringList RemoveStaleProjectFiles(const QString& folder, const QStringList& keep)
{
    QStringList removed;
    const QFileInfo self(folder);
    if (folder.isEmpty() || self.isSymLink() || !self.isDir())
        return removed;
    // Without QDir::Hidden and QDir::System: hidden files, sockets, pipes and
    // devices are not listed; a symbolic link is listed, and skipped below.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (keep.contains(entry.fileName(), Qt::CaseInsensitive))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.fileName();
    }
    return removed;
}

} // namespace qor::monitor
