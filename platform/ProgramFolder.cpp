/*
 * Keeps the program folder in one function-local string. setProgramFolder fills it with a cleaned
 * absolute path; otherwise programFolder fills it on the first read. If that first read comes
 * before any application object exists, the working folder is cached for good, so
 * initProgramFolder has to run once the application object is made.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qor {

namespace {
QString& folderStore()
{
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    QString& f = folderStore();
    // The first answer is kept, so a later application object or change of working folder no
    // longer affects it.
    if (f.isEmpty()) {
        if (QCoreApplication::instance())
            f = QCoreApplication::applicationDirPath();
        else
            f = QDir::currentPath();
    }
    return f;
}

void setProgramFolder(const QString& folder)
{
    folderStore() = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString optionValue(const QStringList& arguments, const QString& name)
{
    const QString flag = QStringLiteral("--") + name;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == flag && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // The first match wins. A bare --name as the last argument has no value and is skipped.
        if (a.startsWith(flag + QLatin1Char('=')))
            return a.mid(flag.size() + 1);
    }
    return {};
}

QStringList initProgramFolder(const QStringList& arguments)
{
    QStringList rest;
    QString home;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size()) {
            home = arguments.at(++i);
            continue;
        }
        if (a.startsWith(QLatin1String("--home="))) {
            // Seven is the length of "--home=". A bare --home as the last argument takes no value
            // and stays in the returned list.
            home = a.mid(7);
            continue;
        }
        rest << a;
    }
    if (!home.isEmpty())
        setProgramFolder(home);
    else if (QCoreApplication::instance())
        setProgramFolder(QCoreApplication::applicationDirPath());
    return rest;
}

QString programPath(const QString& relative)
{
    return QDir(programFolder()).filePath(relative);
}

} // namespace qor
