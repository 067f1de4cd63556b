#include "FileOperation.h"

#include "MessageBox.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace qor::designer {

namespace {

// The desktop trash in the user's data folder, when it can be used for this
// entry: it must exist (or be made) and lie on the entry's file system, where
// a move into it is a rename. Anything else is deleted instead: a trash that
// cannot be set up must not send the entry somewhere unexpected.
bool homeTrashTakes(const QString& path)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || QDir::isRelativePath(data))
        return false;
    const QString trash = data + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    const QFileInfo files(trash + QStringLiteral("/files"));
    if (!files.isDir() || !files.isWritable())
        return false;
    const QStorageInfo home(QDir::home());
    return QStorageInfo(path) == home && QStorageInfo(trash) == home;
}

bool removeEntry(const QFileInfo& entry)
{
    const QString path = entry.absoluteFilePath();
    if (homeTrashTakes(path) && QFile::moveToTrash(path))
        return true;
    // A link (to a file or a folder) goes as the link itself.
    if (entry.isSymLink() || !entry.isDir())
        return QFile::remove(path) || std::remove(QFile::encodeName(path).constData()) == 0;
    // QDir::removeRecursively removes links inside without following them.
    return QDir(path).removeRecursively();
}

} // namespace

bool RemoveToTrash(const QString& path)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return true;
    return removeEntry(entry);
}

void MakeDirPath(const QString& path)
{
    if (path.isEmpty())
        return;
    QDir().mkpath(path);
}

bool DelFolderFiles(const QString& folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    const QString target = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QFileInfo(programFolder()).absoluteFilePath());
    if (QDir(target).isRoot() || !QFileInfo(home).isDir())
        return false;
    // Strictly below the program folder...
    const QString relative = QDir(home).relativeFilePath(target);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String(".."))
        || QDir::isAbsolutePath(relative))
        return false;
    // ...and reached without a symbolic link on the way.
    QString step = home;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        step += QLatin1Char('/') + part;
        const QFileInfo info(step);
        if (info.isSymLink() || !info.isDir())
            return false;
    }

    QDir dir(target);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool ok = true;
    for (const QFileInfo& entry : entries)
        ok = removeEntry(entry) && ok;
    return ok && dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool CopyOneFile(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (source.isEmpty() || target.isEmpty() || !from.isFile())
        return false;
    const QFileInfo to(target);
    if (to.exists()) {
        if (to.isDir())
            return false;
        if (QFileInfo(from.canonicalFilePath()) == QFileInfo(to.canonicalFilePath()))
            return false;
        const QString text = QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?")
                                 .arg(QDir::toNativeSeparators(to.absoluteFilePath()));
        if (MessageBox(text, QStringLiteral("Information"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    MakeDirPath(to.absolutePath());

    // Copy beside the target, then put it in place in one step: a reader
    // never sees half a file and a failed copy leaves the old target.
    QString partial;
    {
        QTemporaryFile tmp(to.absolutePath() + QStringLiteral("/.copy-XXXXXX"));
        if (!tmp.open())
            return false;
        partial = tmp.fileName();
        tmp.setAutoRemove(false);
    }
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        return false;
    }
    QFile copy(partial);
    const bool timed
        = copy.open(QIODevice::ReadWrite) && copy.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    copy.close();
    if (!timed
        || std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(to.absoluteFilePath()).constData())
            != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace qor::designer
