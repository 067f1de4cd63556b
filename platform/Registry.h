#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qor {

enum class RegistryScope { Machine, User };

// Stand-in for the system registry: keys form a tree, names of keys and
// values match without regard to letter case, a value is a string, a 32-bit
// number or bytes. Each scope lives in one JSON file in the folder named by
// QORFIRE_REGISTRY_DIR, else in the user's configuration folder under
// "QorFire". Every call reads the file and every change rewrites it
// atomically, so several processes see one another's changes.
// Key paths are written with '\' or '/' between the parts.
class Registry
{
public:
    explicit Registry(RegistryScope scope);

    bool createKey(const QString& keyPath);
    bool keyExists(const QString& keyPath) const;
    // Deletes the key with all its subkeys and values. Deleting a missing key
    // succeeds.
    bool deleteKey(const QString& keyPath);

    // Creates the key when needed. A value is stored by its QVariant type:
    // int or uint as a number, QByteArray as bytes, anything else as text.
    // The empty name is the key's default value.
    bool setValue(const QString& keyPath, const QString& name, const QVariant& value);
    std::optional<QVariant> value(const QString& keyPath, const QString& name) const;
    QString stringValue(const QString& keyPath, const QString& name, const QString& defaultValue = {}) const;
    bool deleteValue(const QString& keyPath, const QString& name);

    QStringList subKeys(const QString& keyPath) const;
    QStringList valueNames(const QString& keyPath) const;

    // The file of a scope, from QORFIRE_REGISTRY_DIR or the default folder.
    static QString storageFile(RegistryScope scope);

private:
    RegistryScope m_scope;
};

} // namespace qor
