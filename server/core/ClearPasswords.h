#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class CFireServerInfo;
class CUserAccount;

// The passwords a configuration file holds in clear text (accounts written
// by hand) are hashed off the event loop (qor::hashLater), one at a time
// and after the server is up: a salted hash is slow on purpose, and a site
// of many such accounts would otherwise wait tens of seconds for its client
// port. A login of such an account has its own password hashed at once and
// waits for that hash only. Each hash is stored in the configuration in
// memory as it comes (unless the field changed meanwhile); once none is
// left, `allHashed` runs (the owner saves the file).
class ClearPasswords : public QObject
{
    Q_OBJECT
public:
    ClearPasswords(CFireServerInfo& info, std::function<void()> allHashed, QObject* parent = nullptr);

    // Starts hashing every password of the configuration still in clear
    // text (the accounts' and the administrator's).
    void Start();
    // True while the account's stored password is clear text.
    static bool IsClear(const CUserAccount& account);
    // Hashes the account's password now, unless that runs already, and then
    // runs done with the account's stored form (the hash; whatever the
    // field holds when the account changed meanwhile) on the event loop,
    // never within this call. An account that is gone by then gives an
    // empty text.
    void HashFirst(const CUserAccount& account, std::function<void(const QString&)> done);
    // Hashes waiting or running.
    std::size_t Pending() const { return m_fields.size(); }

private:
    struct Field {
        QString clear;
        // The hash being made, by its number; 0 when none runs.
        quint64 running = 0;
        std::vector<std::function<void(const QString&)>> waiting;
    };
    // A field is keyed by where it lives: an account's password or the
    // administrator's. A key is used only while the configuration still
    // holds that field.
    bool Holds(const QString* field) const;
    void Run(QString* field, Field& entry);
    void Hashed(QString* field, quint64 run, const QString& hash);
    void RunNext();

    CFireServerInfo& m_info;
    std::function<void()> m_allHashed;
    std::map<QString*, Field> m_fields;
    quint64 m_nLastRun = 0;
    // A field was replaced by its hash since the last allHashed.
    bool m_bChanged = false;
};
