/*
 * Reads and writes the supervisor pair in machine scope under MonitorKey, and checks a typed pair
 * against it. checkSupervisor only computes: it returns the match and fresh hashes for any value
 * still held as clear text. storeRehashed then writes those hashes back, reading the registry
 * again first. setSupervisor stores hashes, or deletes both values when both texts are empty.
 */
#include "SupervisorSettings.h"

#include "PasswordHash.h"
#include "Registry.h"

namespace qor::monitor::settings {

namespace {

QString key()
{
    return QString::fromLatin1(MonitorKey);
}

} // namespace

SupervisorPair storedSupervisor()
{
    const Registry registry(RegistryScope::Machine);
    return { registry.stringValue(key(), QString::fromLatin1(SupervisorNameValue)),
        registry.stringValue(key(), QString::fromLatin1(SupervisorPasswordValue)) };
}

bool setSupervisor(const QString& clearName, const QString& clearPassword)
{
    Registry registry(RegistryScope::Machine);
    if (clearName.isEmpty() && clearPassword.isEmpty()) {
        registry.deleteValue(key(), QString::fromLatin1(SupervisorNameValue));
        registry.deleteValue(key(), QString::fromLatin1(SupervisorPasswordValue));
        // Success is judged by reading back: the pair counts as removed once either value is
        // missing or empty.
        return !storedSupervisor().isSet();
    }
    // The && stops at the first failed write, so the password is written only after the name
    // succeeded.
    return registry.setValue(key(), QString::fromLatin1(SupervisorNameValue), hashPassword(clearName))
        && registry.setValue(key(), QString::fromLatin1(SupervisorPasswordValue), hashPassword(clearPassword));
}

SupervisorCheck checkSupervisor(const SupervisorPair& stored, const QString& typedName, const QString& typedPassword)
{
    SupervisorCheck check;
    // An unset pair gives a non-matching check with no rehashes.
    if (!stored.isSet())
        return check;
    // Both checks always run, so the time taken does not tell which failed.
    const bool nameOk = verifyPassword(typedName, stored.name);
    const bool passwordOk = verifyPassword(typedPassword, stored.password);
    check.matched = nameOk && passwordOk;
    if (!isPasswordHash(stored.name))
        check.rehashedName = hashPassword(stored.name);
    if (!isPasswordHash(stored.password))
        check.rehashedPassword = hashPassword(stored.password);
    return check;
}

void storeRehashed(const SupervisorCheck& check)
{
    // A value changed meanwhile to a hash is left as it is.
    Registry registry(RegistryScope::Machine);
    const SupervisorPair now = storedSupervisor();
    if (!check.rehashedName.isEmpty() && !isPasswordHash(now.name))
        registry.setValue(key(), QString::fromLatin1(SupervisorNameValue), check.rehashedName);
    if (!check.rehashedPassword.isEmpty() && !isPasswordHash(now.password))
        registry.setValue(key(), QString::fromLatin1(SupervisorPasswordValue), check.rehashedPassword);
}

} // namespace qor::monitor::settings
