#include "ServerSettings.h"

#include "PasswordHash.h"
#include "Registry.h"

namespace qor::settings {

namespace {

// The built-in administrator password's stored form. The password is no
// secret (every installation starts with it), so a salt of its own would
// protect nothing, while hashing it at every start of every program that
// reads the configuration costs half a second of processor each time.
constexpr char BuiltInAdminPasswordHash[]
    = "$pbkdf2-sha256$100000$tBzldKTYUI255IOjOXqmNQ==$/wIz8F7/S2MZPAgwfGQ/1wCc2ZHlOnE4i7bvvoHsGBk=";

// The setting's stored form: a clear text typed into it by hand is replaced
// by its hash, so it is hashed once, not at every read.
QString hashedSetting(const char* name)
{
    Registry registry(RegistryScope::Machine);
    const QString stored = registry.stringValue(QString::fromLatin1(ServerKey), QString::fromLatin1(name));
    if (stored.isEmpty() || isPasswordHash(stored))
        return stored;
    const QString hashed = hashPassword(stored);
    registry.setValue(QString::fromLatin1(ServerKey), QString::fromLatin1(name), hashed);
    return hashed;
}

} // namespace

QString defaultAdminPassword()
{
    const QString setting = hashedSetting(DefaultAdminPasswordName);
    return setting.isEmpty() ? QString::fromLatin1(BuiltInAdminPasswordHash) : setting;
}

QString masterPassword()
{
    return hashedSetting(MasterPasswordName);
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
