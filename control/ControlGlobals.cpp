#include "ControlGlobals.h"

#include "IQorFireApiCtl.h"
#include "PathNames.h"

#include <QDir>

namespace {
QString readWorkDir()
{
    // Read once, as the library is loaded: a host that changes its folder
    // later still finds the project where it was downloaded.
    return QDir::currentPath();
}
} // namespace

QString g_strWorkDir = readWorkDir();

namespace qor::fireapi {

QString clientProjectFolder()
{
    if (g_strWorkDir.isEmpty())
        return {};
    return QDir(g_strWorkDir).filePath(QString::fromLatin1(qor::paths::ProjectClient));
}

const QString& messageTitle()
{
    static const QString title = QString::fromLatin1(ProjectName);
    return title;
}

} // namespace qor::fireapi
