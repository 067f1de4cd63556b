/*
 * Turns a check for a running server into the text a configuration-writing tool refuses with.
 * runningInstance gives the server's process number, and zero means no server runs and the text is
 * empty.
 */
#include "RunningServer.h"

#include "ServerRegistration.h"
#include "SingleInstance.h"

namespace qor::tools {

QString refusalWhileServerRuns(const QString& file)
{
    const qint64 server = qor::runningInstance(QString::fromLatin1(qor::ServerAppName));
    if (server == 0)
        return {};
    return QStringLiteral("QorFireServer runs (process %1) and writes %2 from what it holds when it ends, which "
                          "would undo this change: nothing is changed. End the server (Ctrl-C or SIGTERM), run "
                          "this again, then start the server")
        .arg(server)
        .arg(file);
}

} // namespace qor::tools
