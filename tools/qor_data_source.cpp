// Writes the data source "QorFire" into the machine registry stand-in, so
// that the programs of this machine use a database on a server:
//   qor-data-source --server HOST [--port N] --database NAME --user NAME
//                   [--password-file FILE | --password-file -] [--driver QPSQL]
// The password is the first line of the file (or of standard input with
// "-"), else it is asked on the terminal; it never goes on the command line.
// The registry file holds it; the registry stand-in writes its files
// readable by their owner only.
#include "DataSource.h"
#include "PasswordInput.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "Registry.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "qor-data-source: %s\n", text.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("qor-data-source"),
        QStringLiteral("usage: qor-data-source --server HOST [--port N] --database NAME --user NAME\n"
                       "                       [--password-file FILE | --password-file -] [--driver QPSQL]"),
        { QStringLiteral("server"), QStringLiteral("port"), QStringLiteral("database"), QStringLiteral("user"),
            QStringLiteral("password-file"), QStringLiteral("driver") },
        {}, 0 };
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&args](const char* name) { return qor::optionValue(args, QString::fromLatin1(name)); };
    const QString driver = option("driver").isEmpty() ? QStringLiteral("QPSQL") : option("driver");
    const QString server = option("server");
    const QString database = option("database");
    const QString user = option("user");
    const QString port = option("port");
    if (server.isEmpty() || database.isEmpty() || user.isEmpty()) {
        std::fprintf(stderr,
            "usage: qor-data-source --server HOST [--port N] --database NAME --user NAME\n"
            "                       [--password-file FILE | --password-file -] [--driver QPSQL]\n");
        return 2;
    }
    bool portOk = port.isEmpty();
    if (!portOk) {
        const int number = port.toInt(&portOk);
        portOk = portOk && number > 0 && number < 65536;
    }
    if (!portOk)
        return fail(QStringLiteral("the port must be a number from 1 to 65535"));

    QString password, error;
    const QString prompt = QStringLiteral("Password of %1 on %2: ").arg(user, server);
    if (!qor::tools::readPassword(option("password-file"), prompt, &password, &error))
        return fail(error);

    const QString file = qor::Registry::storageFile(qor::RegistryScope::Machine);
    qor::Registry registry(qor::RegistryScope::Machine);
    const QString key = QString::fromLatin1(qor::DataSource::RegistryKey);
    // A value left from an earlier data source (a port) would still count.
    registry.deleteKey(key);
    const bool written = registry.setValue(key, QStringLiteral("Driver"), driver)
        && registry.setValue(key, QStringLiteral("Server"), server)
        && (port.isEmpty() || registry.setValue(key, QStringLiteral("Port"), port))
        && registry.setValue(key, QStringLiteral("Database"), database)
        && registry.setValue(key, QStringLiteral("UID"), user)
        && registry.setValue(key, QStringLiteral("PWD"), password);
    if (!written)
        return fail(QStringLiteral("cannot write the data source into %1").arg(file));
    std::printf("qor-data-source: the data source \"QorFire\" in %s names %s on %s\n", file.toUtf8().constData(),
        database.toUtf8().constData(), server.toUtf8().constData());
    return 0;
}
