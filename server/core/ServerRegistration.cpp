/*
 * Writes and removes the server's application-id keys and its start-up entries, recognises the
 * command-line registration switches, and checks whether the defining tool runs.
 * handleRegistrationSwitch finds a switch through findRegistrationSwitch, then calls
 * registerServer or unregisterServer. The start-up functions name the Run value after the current
 * caption text, so a clear after a language change looks under the new name.
 */
#include "ServerRegistration.h"

#include "Autostart.h"
#include "Registry.h"
#include "ServerLanguage.h"
#include "SingleInstance.h"

namespace qor {

namespace {

QString appIdKey()
{
    return QString::fromLatin1(AppIdKey) + QLatin1Char('\\') + QString::fromLatin1(ServerAppId);
}

QString exeKey()
{
    return QString::fromLatin1(AppIdKey) + QLatin1Char('\\') + QString::fromLatin1(ServerAppName)
        + QStringLiteral(".EXE");
}

} // namespace

RegistrationSwitch findRegistrationSwitch(const QStringList& arguments)
{
    // The line after the program, searched from each "-" or "/" for a
    // switch that is all the rest of the line.
    const QString line = arguments.mid(1).join(QLatin1Char(' '));
    // Each "-" or "/" is tried in turn, and the rest must equal a switch exactly. So "/RegServer"
    // matches but "/RegServer x" does not. In "a/b /UnregServer" the first slash fails and the
    // second matches.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('-') && line[i] != QLatin1Char('/'))
            continue;
        const QStringView rest = QStringView(line).mid(i + 1);
        if (rest.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0)
            return RegistrationSwitch::UnregServer;
        if (rest.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0)
            return RegistrationSwitch::RegServer;
    }
    return RegistrationSwitch::None;
}

bool registerServer()
{
    Registry registry(RegistryScope::Machine);
    // The && stops at the first failed write, so the exe key is not written when the AppID key
    // fails.
    return registry.setValue(appIdKey(), QString(), QString::fromLatin1(ServerAppName))
        && registry.setValue(exeKey(), QStringLiteral("AppID"), QString::fromLatin1(ServerAppId));
}

bool unregisterServer()
{
    Registry registry(RegistryScope::Machine);
    // Both deletions run before the results are combined, so a failure on the first still tries
    // the second.
    const bool a = registry.deleteKey(appIdKey());
    const bool b = registry.deleteKey(exeKey());
    return a && b;
}

bool handleRegistrationSwitch(const QStringList& arguments, bool* written)
{
    switch (findRegistrationSwitch(arguments)) {
    case RegistrationSwitch::RegServer: {
        const bool ok = registerServer();
        if (written)
            *written = ok;
        // True means a switch was handled, whatever the write's outcome. The outcome goes only
        // through written, which may be null.
        return true;
    }
    case RegistrationSwitch::UnregServer: {
        const bool ok = unregisterServer();
        if (written)
            *written = ok;
        return true;
    }
    case RegistrationSwitch::None:
        break;
    }
    return false;
}

bool writeStartupValue(const QString& programFile, const QString& autostartFolder)
{
    const bool registry
        = Registry(RegistryScope::Machine).setValue(QString::fromLatin1(RunKey), gc_StrFrmCaption, programFile);
    const bool desktop
        = writeAutostartEntry(QString::fromLatin1(ServerAppName), gc_StrFrmCaption, programFile, autostartFolder);
    return registry && desktop;
}

bool clearStartupValue(const QString& autostartFolder)
{
    Registry registry(RegistryScope::Machine);
    registry.deleteValue(QString::fromLatin1(RunKey), gc_StrFrmCaption);
    // Success is judged by reading the value back, not by the delete's result, so a value that was
    // already absent counts as cleared.
    const bool registryGone = !registry.value(QString::fromLatin1(RunKey), gc_StrFrmCaption).has_value();
    const bool desktopGone = removeAutostartEntry(QString::fromLatin1(ServerAppName), autostartFolder);
    return registryGone && desktopGone;
}

bool isDefiningToolRunning()
{
    // The check by caption text is skipped when that loaded text is empty; the fixed title is
    // checked in every case.
    return (!gc_StrFoundDef.isEmpty() && localServerExists(gc_StrFoundDef))
        || localServerExists(QString::fromLatin1(DefiningToolTitle));
}

} // namespace qor
