#include "ServerSettings.h"

#include "PasswordHash.h"
#include "Registry.h"

namespace qor::settings {

namespace {

QString readSetting(const char* name)
{
    return Registry(RegistryScope::Machine).stringValue(QString::fromLatin1(ServerKey), QString::fromLatin1(name));
}

} // namespace

QString defaultAdminPassword()
{
    QString setting = readSetting(DefaultAdminPasswordName);
    if (setting.isEmpty())
        setting = QString::fromLatin1(BuiltInAdminPassword);
    if (isPasswordHash(setting))
        return setting;
    // Hashing is slow on purpose; one hash of the same clear text serves
    // every configuration object of the run.
    static QString cachedSetting;
    static QString cachedHash;
    if (cachedHash.isEmpty() || cachedSetting != setting) {
        cachedHash = hashPassword(setting);
        cachedSetting = setting;
    }
    return cachedHash;
}

QString masterPassword()
{
    const QString stored = readSetting(MasterPasswordName);
    if (stored.isEmpty() || isPasswordHash(stored))
        return stored;
    // Typed into the setting by hand: keep only its hash from now on.
    const QString hashed = hashPassword(stored);
    Registry(RegistryScope::Machine)
        .setValue(QString::fromLatin1(ServerKey), QString::fromLatin1(MasterPasswordName), hashed);
    return hashed;
}

bool setMasterPassword(const QString& clearPassword)
{
    Registry registry(RegistryScope::Machine);
    if (clearPassword.isEmpty()) {
        registry.deleteValue(QString::fromLatin1(ServerKey), QString::fromLatin1(MasterPasswordName));
        return !registry.value(QString::fromLatin1(ServerKey), QString::fromLatin1(MasterPasswordName));
    }
    return registry.setValue(
        QString::fromLatin1(ServerKey), QString::fromLatin1(MasterPasswordName), hashPassword(clearPassword));
}

} // namespace qor::settings
