/*
 * Makes folders, copies one file into place and builds the picture filter for file dialogs.
 * CopyOneFile writes a temporary file beside the target and gives it the source's modification
 * time. It then renames that file onto the target, asking the user first when the target already
 * exists.
 */
#include "FileOperation.h"

#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <cstdio>

namespace qor::designer {

void MakeDirPath(const QString& path)
{
    if (path.isEmpty())
        return;
    QDir().mkpath(path);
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
        // Canonical paths are compared, so a file given under another spelling of its own path is
        // refused before the user is asked.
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
        // The temporary file is made in the target's folder, so the final rename stays within one
        // folder.
        QTemporaryFile tmp(to.absolutePath() + QStringLiteral("/.copy-XXXXXX"));
        if (!tmp.open())
            return false;
        partial = tmp.fileName();
        // Creating the file reserves a free name, and turning off auto-removal keeps it after tmp
        // closes. It is deleted next because QFile::copy does not overwrite an existing file.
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
        // On any failure the partial file is removed and an existing target is left as it was.
        QFile::remove(partial);
        return false;
    }
    return true;
}

QString PictureFileFilter(const QString& allPictures)
{
    QStringList patterns;
    for (const QByteArray& kind : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(kind).toLower();
    patterns.removeDuplicates();
    return allPictures + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace qor::designer
