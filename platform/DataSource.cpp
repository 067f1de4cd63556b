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
    if (ok && number > 0 && number < 65536)
        source.port = number;
    if (source.databaseName.isEmpty() && source.isSqlite())
        source.databaseName = programPath(QString::fromLatin1(paths::Database));
    return source;
}

} // namespace qor
