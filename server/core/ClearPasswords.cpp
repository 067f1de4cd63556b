#include "ClearPasswords.h"

#include "CFireServerInfo.h"
#include "CUserAccount.h"
#include "PasswordCheck.h"
#include "PasswordHash.h"

ClearPasswords::ClearPasswords(CFireServerInfo& info, std::function<void()> allHashed, QObject* parent)
    : QObject(parent)
    , m_info(info)
    , m_allHashed(std::move(allHashed))
{
}

bool ClearPasswords::IsClear(const CUserAccount& account)
{
    return !qor::isPasswordHash(account.m_strPassword);
}

void ClearPasswords::Start()
{
    const auto note = [this](QString& field) {
        if (!qor::isPasswordHash(field) && !m_fields.count(&field))
            m_fields[&field].clear = field;
    };
    for (const auto& account : m_info.m_arrUsers)
        note(account->m_strPassword);
    note(m_info.m_strAdminPassword);
    RunNext();
}

bool ClearPasswords::Holds(const QString* field) const
{
    if (field == &m_info.m_strAdminPassword)
        return true;
    for (const auto& account : m_info.m_arrUsers) {
        if (&account->m_strPassword == field)
            return true;
    }
    return false;
}

void ClearPasswords::HashFirst(const CUserAccount& account, std::function<void(const QString&)> done)
{
    QString* field = const_cast<QString*>(&account.m_strPassword);
    auto found = m_fields.find(field);
    // A field set anew meanwhile is another clear text: its hash is made
    // anew, and the one running for the old text is not taken.
    if (found == m_fields.end()) {
        found = m_fields.emplace(field, Field { account.m_strPassword, 0, {} }).first;
    } else if (found->second.clear != account.m_strPassword) {
        found->second.clear = account.m_strPassword;
        found->second.running = 0;
    }
    found->second.waiting.push_back(std::move(done));
    if (!found->second.running)
        Run(field, found->second);
}

void ClearPasswords::Run(QString* field, Field& entry)
{
    entry.running = ++m_nLastRun;
    qor::hashLater(this, [this, field, run = entry.running, clear = entry.clear]() -> std::function<void()> {
        const QString hash = qor::hashPassword(clear);
        return [this, field, run, hash] { Hashed(field, run, hash); };
    });
}

void ClearPasswords::Hashed(QString* field, quint64 run, const QString& hash)
{
    const auto found = m_fields.find(field);
    if (found == m_fields.end() || found->second.running != run)
        return;
    Field entry = std::move(found->second);
    m_fields.erase(found);
    const bool held = Holds(field);
    // The field may have been changed (a new password set) or the account
    // removed while the hash was made: only the clear text hashed is
    // replaced.
    if (held && *field == entry.clear) {
        *field = hash;
        m_bChanged = true;
    }
    for (const auto& done : entry.waiting)
        done(held ? *field : QString());
    RunNext();
}

void ClearPasswords::RunNext()
{
    // One at a time in the background; a login's own hash runs beside it.
    for (const auto& [field, entry] : m_fields) {
        if (entry.running)
            return;
    }
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        if (Holds(it->first) && *it->first == it->second.clear) {
            Run(it->first, it->second);
            return;
        }
        // Gone or set anew meanwhile, and no login waits for it (one that
        // waits has its hash running).
        it = m_fields.erase(it);
    }
    if (m_bChanged) {
        m_bChanged = false;
        if (m_allHashed)
            m_allHashed();
    }
}
