/*
 * Keeps a registry-like tree of keys and typed values in one JSON file per scope. Each call reads
 * the whole file with loadRoot and finds or rebuilds the node of the path. When a call changes
 * anything, it writes the whole tree back through saveRoot. Nothing is cached between calls, so
 * two Registry objects of one scope see each other's writes. Names match without regard to case:
 * each is stored under its lowercased form, with the name as first given kept for listing.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace qor {

namespace {

// A node is {"name": original name, "keys": {lower name: node}, "values":
// {lower name: {"name", "type", "data"}}}.
QStringList splitPath(const QString& keyPath)
{
    // Either slash separates parts, and empty parts are dropped: "Software//QorFire\Net\" gives
    // three parts, and an empty path names the root.
    QString p = keyPath;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QJsonObject loadRoot(const QString& file)
{
    // A missing, unreadable or non-object file reads as an empty tree, and the next write starts
    // from that.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

bool saveRoot(const QString& file, const QJsonObject& root)
{
    // It may hold a data source's password and the password hashes: for the
    // owner's eyes only, a folder and files made before included.
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The new file is made owner-only before a byte is in it.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.cancelWriting();
        return false;
    }
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return f.commit();
}

// Finds the node of a path; nullopt when a part is missing.
std::optional<QJsonObject> findNode(const QJsonObject& root, const QStringList& parts)
{
    // With no parts the root itself is returned, so keyExists("") is true even when there is no
    // file.
    QJsonObject node = root;
    for (const QString& part : parts) {
        const QJsonObject keys = node.value(QStringLiteral("keys")).toObject();
        const auto it = keys.find(part.toLower());
        if (it == keys.end())
            return std::nullopt;
        node = it->toObject();
    }
    return node;
}

// Applies change() to the node of the path, creating missing parts when
// create is set. Returns false when the path is missing and not created.
template <typename Change>
bool modifyNode(QJsonObject& node, const QStringList& parts, qsizetype index, bool create, Change change)
{
    // QJsonObject is a value, so each level edits a copy. On the way back, the changed child is
    // put into its parent's keys and the keys into the parent. A change that returns false stops
    // this at every level, so no copy is put back.
    if (index == parts.size())
        return change(node);
    QJsonObject keys = node.value(QStringLiteral("keys")).toObject();
    const QString lower = parts.at(index).toLower();
    QJsonObject child;
    if (keys.contains(lower)) {
        child = keys.value(lower).toObject();
    } else {
        if (!create)
            return false;
        // A created part keeps its name as written, and later writes never change the stored name
        // of an existing part.
        child.insert(QStringLiteral("name"), parts.at(index));
    }
    if (!modifyNode(child, parts, index + 1, create, change))
        return false;
    keys.insert(lower, child);
    node.insert(QStringLiteral("keys"), keys);
    return true;
}

QJsonObject encodeValue(const QString& name, const QVariant& v)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        o.insert(QStringLiteral("type"), QStringLiteral("dword"));
        // Any integer is stored as 32 unsigned bits: -1 becomes 4294967295 and 0x100000005 becomes
        // 5. Reading it gives back a quint32.
        o.insert(QStringLiteral("data"), static_cast<qint64>(static_cast<quint32>(v.toLongLong())));
        break;
    case QMetaType::QByteArray:
        o.insert(QStringLiteral("type"), QStringLiteral("binary"));
        o.insert(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toHex()));
        break;
    default:
        o.insert(QStringLiteral("type"), QStringLiteral("sz"));
        o.insert(QStringLiteral("data"), v.toString());
        break;
    }
    return o;
}

QVariant decodeValue(const QJsonObject& o)
{
    const QString type = o.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("dword"))
        return QVariant::fromValue(static_cast<quint32>(o.value(QStringLiteral("data")).toInteger()));
    if (type == QLatin1String("binary"))
        return QByteArray::fromHex(o.value(QStringLiteral("data")).toString().toLatin1());
    // An unknown or missing type reads as the data's text.
    return o.value(QStringLiteral("data")).toString();
}

QStringList childNames(const QJsonObject& map)
{
    QStringList names;
    // The names come in the order QJsonObject keeps its keys, which is sorted by lowercased name,
    // not by order of creation.
    for (auto it = map.begin(); it != map.end(); ++it)
        names << it->toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

Registry::Registry(RegistryScope scope)
    : m_scope(scope)
{
}

QString Registry::storageFile(RegistryScope scope)
{
    // The environment variable, when set, replaces the folder for both scopes.
    QString dir = qEnvironmentVariable("QORFIRE_REGISTRY_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QorFire");
    return QDir(dir).filePath(scope == RegistryScope::Machine ? QStringLiteral("machine.json")
                                                              : QStringLiteral("user.json"));
}

bool Registry::createKey(const QString& keyPath)
{
    const QString file = storageFile(m_scope);
    QJsonObject root = loadRoot(file);
    // With create set, the path always reaches the change, which accepts. The result is therefore
    // not needed, and the file is written even when the key already existed.
    modifyNode(root, splitPath(keyPath), 0, true, [](QJsonObject&) { return true; });
    return saveRoot(file, root);
}

bool Registry::keyExists(const QString& keyPath) const
{
    return findNode(loadRoot(storageFile(m_scope)), splitPath(keyPath)).has_value();
}

bool Registry::deleteKey(const QString& keyPath)
{
    const QStringList parts = splitPath(keyPath);
    if (parts.isEmpty())
        return false;
    const QString file = storageFile(m_scope);
    QJsonObject root = loadRoot(file);
    // The change runs on the parent, so a missing parent and a missing leaf both make found false.
    const QStringList parent = parts.mid(0, parts.size() - 1);
    const QString leaf = parts.back().toLower();
    const bool found = modifyNode(root, parent, 0, false, [&](QJsonObject& node) {
        QJsonObject keys = node.value(QStringLiteral("keys")).toObject();
        if (!keys.contains(leaf))
            return false;
        keys.remove(leaf);
        node.insert(QStringLiteral("keys"), keys);
        return true;
    });
    // When there is nothing to delete, the result is true and the file is not written. An empty
    // path is refused above.
    return found ? saveRoot(file, root) : true;
}

bool Registry::setValue(const QString& keyPath, const QString& name, const QVariant& value)
{
    const QString file = storageFile(m_scope);
    QJsonObject root = loadRoot(file);
    modifyNode(root, splitPath(keyPath), 0, true, [&](QJsonObject& node) {
        QJsonObject values = node.value(QStringLiteral("values")).toObject();
        values.insert(name.toLower(), encodeValue(name, value));
        node.insert(QStringLiteral("values"), values);
        return true;
    });
    return saveRoot(file, root);
}

std::optional<QVariant> Registry::value(const QString& keyPath, const QString& name) const
{
    const auto node = findNode(loadRoot(storageFile(m_scope)), splitPath(keyPath));
    if (!node)
        return std::nullopt;
    const QJsonObject values = node->value(QStringLiteral("values")).toObject();
    const auto it = values.find(name.toLower());
    if (it == values.end())
        return std::nullopt;
    return decodeValue(it->toObject());
}

QString Registry::stringValue(const QString& keyPath, const QString& name, const QString& defaultValue) const
{
    const auto v = value(keyPath, name);
    // A dword or binary value comes back through QVariant::toString, so a number gives its decimal
    // text.
    return v ? v->toString() : defaultValue;
}

bool Registry::deleteValue(const QString& keyPath, const QString& name)
{
    const QString file = storageFile(m_scope);
    QJsonObject root = loadRoot(file);
    const bool found = modifyNode(root, splitPath(keyPath), 0, false, [&](QJsonObject& node) {
        QJsonObject values = node.value(QStringLiteral("values")).toObject();
        if (!values.contains(name.toLower()))
            return false;
        values.remove(name.toLower());
        node.insert(QStringLiteral("values"), values);
        return true;
    });
    // Unlike deleteKey, a missing key or value gives false here.
    return found ? saveRoot(file, root) : false;
}

QStringList Registry::subKeys(const QString& keyPath) const
{
    const auto node = findNode(loadRoot(storageFile(m_scope)), splitPath(keyPath));
    return node ? childNames(node->value(QStringLiteral("keys")).toObject()) : QStringList{};
}

QStringList Registry::valueNames(const QString& keyPath) const
{
    const auto node = findNode(loadRoot(storageFile(m_scope)), splitPath(keyPath));
    return node ? childNames(node->value(QStringLiteral("values")).toObject()) : QStringList{};
}

} // namespace qor
