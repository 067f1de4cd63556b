/*
 * Turns the command line into options. With none of --server, --user and --password-file present,
 * the result carries no login. Otherwise all three must be present, each with a value, and the
 * password is the first line of the named file. On any failure the result is empty and, when error
 * is non-null, it holds the reason.
 */
#include "QorMonitorOptions.h"

#include "ProgramFolder.h"

#include <QFile>

namespace qor::monitor {

namespace {

// Matches only the exact "--name" or "--name=..." form, so "--servers" or "--server-x" do not
// count.
bool given(const QStringList& arguments, const QString& name)
{
    const QString option = QStringLiteral("--") + name;
    for (const QString& a : arguments) {
        if (a == option || a.startsWith(option + QLatin1Char('=')))
            return true;
    }
    return false;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QorMonitorOptions> QorMonitorOptions::parse(const QStringList& arguments, QString* error)
{
    QorMonitorOptions options;
    const bool server = given(arguments, QStringLiteral("server"));
    const bool user = given(arguments, QStringLiteral("user"));
    const bool passwordFile = given(arguments, QStringLiteral("password-file"));
    // Giving none of the login options is no error: the result simply has no login.
    if (!server && !user && !passwordFile)
        return options;
    UnattendedLogin login;
    login.server = optionValue(arguments, QStringLiteral("server"));
    login.user = optionValue(arguments, QStringLiteral("user"));
    const QString file = optionValue(arguments, QStringLiteral("password-file"));
    if (!server || !user || !passwordFile || login.server.isEmpty() || login.user.isEmpty() || file.isEmpty()) {
        setError(error, QStringLiteral("--server, --user and --password-file go together, each with a value"));
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read the password file %1: %2").arg(file, f.errorString()));
        return std::nullopt;
    }
    // The first line is the password; its line end is not part of it.
    QByteArray line = f.readLine();
    // A CRLF ending is removed whole, so "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    login.password = QString::fromUtf8(line);
    options.login = login;
    return options;
}

} // namespace qor::monitor
