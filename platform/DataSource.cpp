/*
 * Builds a DataSource from one of two places. fromRegistry reads the machine-scope values under
 * RegistryKey and keeps each default whose value is missing or empty. fromPostgresText parses a
 * space-separated line of key=value pairs into a QPSQL source.
 */
#include "DataSource.h"

#include "PathNames.h"
#include "ProgramFolder.h"
#include "Registry.h"

namespace qor {

DataSource DataSource::fromRegistry()
{
    DataSource source;
    const Registry registry(RegistryScope::Machine);
    const QString key = QString::fromLatin1(RegistryKey);
    const auto text = [&](const char* name, QString& field) {
        const QString value = registry.stringValue(key, QString::fromLatin1(name));
        if (!value.isEmpty())
            field = value;
    };
    text("Driver", source.driver);
    text("Database", source.databaseName);
    text("Server", source.host);
    text("UID", source.user);
    text("PWD", source.password);
    QString port;
    text("Port", port);
    bool ok = false;
    const int number = port.toInt(&ok);
    // Only 1 to 65535 is taken: "5432" sets the port, while "0", "70000" or "abc" leave it at -1.
    if (ok && number > 0 && number < 65536)
        source.port = number;
    // Driver is read before this check, so a registry driver of "qsqlite" with an empty Database
    // also gets the program folder's file.
    if (source.databaseName.isEmpty() && source.isSqlite())
        source.databaseName = programPath(QString::fromLatin1(paths::Database));
    return source;
}

DataSource DataSource::fromPostgresText(const QString& text)
{
    DataSource source;
    source.driver = QStringLiteral("QPSQL");
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        // Everything after the first '=' is the value, so password=a=b gives a=b; keys it does not
        // know are skipped.
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            source.host = value;
        else if (key == QLatin1String("port"))
            source.port = value.toInt();
        else if (key == QLatin1String("user"))
            source.user = value;
        else if (key == QLatin1String("password"))
            source.password = value;
        else if (key == QLatin1String("dbname"))
            source.databaseName = value;
    }
    return source;
}

} // namespace qor
