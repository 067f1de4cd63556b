#include "ProjectIssue.h"

#include "FileOperation.h"
#include "PathNames.h"
#include "PlainFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace qor::designer {

namespace {

// The canonical form of a path that may not exist yet: its nearest existing
// folder made canonical, the rest appended.
QString canonicalPath(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        const QString up = info.absolutePath();
        if (up == existing)
            break;
        existing = up;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
}

bool inside(const QString& inner, const QString& outer)
{
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

int renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// Swaps two folders in one step where the file system can; elsewhere the old
// one is moved aside first and put back when the new one cannot follow.
bool swapFolders(const QString& staged, const QString& target)
{
    if (renameat2(AT_FDCWD, QFile::encodeName(staged).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
            RENAME_EXCHANGE)
        == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    const QString aside = staged + QStringLiteral(".old");
    if (renameFile(target, aside) != 0)
        return false;
    if (renameFile(staged, target) != 0) {
        renameFile(aside, target);
        return false;
    }
    return renameFile(aside, staged) == 0;
}

} // namespace

QString PreviousIssueFolder(const QString& serverFolder)
{
    return QDir::cleanPath(serverFolder) + QStringLiteral(".previous");
}

QStringList IssuedFileNames(const QString& projectFolder)
{
    QStringList names;
    // Without QDir::Hidden and QDir::System: hidden files, sockets, pipes and
    // devices stay behind, as do folders.
    for (const QString& name : QDir(projectFolder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.compare(QLatin1String("Thumbs.db"), Qt::CaseInsensitive) == 0 || !IsPlainFileName(name))
            continue;
        names << name;
    }
    return names;
}

IssueResult IssueProjectFolder(const QString& projectFolder, const QString& serverFolder, const FileCopier& copy)
{
    const QString project = QFileInfo(projectFolder).canonicalFilePath();
    if (projectFolder.isEmpty() || project.isEmpty() || !QFileInfo(project).isDir())
        return { IssueOutcome::NoProjectFile, projectFolder };
    const QString server = canonicalPath(serverFolder);
    if (project == server)
        return { IssueOutcome::SameFolder, server };
    if (inside(project, server) || inside(server, project))
        return { IssueOutcome::Nested, server };
    const QString previous = PreviousIssueFolder(server);
    if (project == previous || inside(project, previous))
        return { IssueOutcome::PreviousContent, previous };
    if (!QFileInfo(project + QLatin1Char('/') + QLatin1String(paths::ProjectFile)).isFile())
        return { IssueOutcome::NoProjectFile, project };
    const QFileInfo serverInfo(server);
    if (serverInfo.exists() && !serverInfo.isDir())
        return { IssueOutcome::PlaceFailed, server };

    // The new content is gathered beside the server folder (on the same file
    // system, so that putting it in place is a rename).
    const QString parent = serverInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return { IssueOutcome::PlaceFailed, parent };
    QTemporaryDir work(parent + QStringLiteral("/.issue-XXXXXX"));
    if (!work.isValid())
        return { IssueOutcome::PlaceFailed, parent };
    const QString staged = work.filePath(serverInfo.fileName());
    if (!QDir().mkdir(staged))
        return { IssueOutcome::PlaceFailed, staged };
    for (const QString& name : IssuedFileNames(project)) {
        const QString source = project + QLatin1Char('/') + name;
        const QString target = staged + QLatin1Char('/') + name;
        if (!(copy ? copy(source, target) : CopyOneFile(source, target)))
            return { IssueOutcome::CopyFailed, name };
    }

    if (!serverInfo.exists()) {
        if (renameFile(staged, server) != 0)
            return { IssueOutcome::PlaceFailed, server };
        return { IssueOutcome::Issued, server };
    }
    if (!swapFolders(staged, server))
        return { IssueOutcome::PlaceFailed, server };
    // The old content now sits where the new one was gathered. It takes the
    // place of the one kept before, which goes with the work folder; should
    // that fail, the old content goes with it instead.
    if (QFileInfo(previous).isDir() && !QFileInfo(previous).isSymLink())
        renameFile(previous, work.filePath(QStringLiteral("replaced")));
    if (!QFileInfo::exists(previous))
        renameFile(staged, previous);
    return { IssueOutcome::Issued, server };
}

} // namespace qor::designer
