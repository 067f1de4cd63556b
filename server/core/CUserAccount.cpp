#include "CUserAccount.h"

#include "PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

namespace {

// Made once per process and kept in memory only: a digest made with it is
// worth nothing to whoever reads it elsewhere, and nothing of it outlives
// the process.
const QByteArray& processKey()
{
    static const QByteArray key = [] {
        std::array<quint32, 8> words {};
        QRandomGenerator::system()->generate(words.begin(), words.end());
        return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words);
    }();
    return key;
}

QByteArray passwordDigest(const QString& storedForm, const QString& typed)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, processKey());
    mac.addData(storedForm.toUtf8());
    mac.addData(QByteArray(1, '\0'));
    mac.addData(typed.toUtf8());
    return mac.result();
}

} // namespace

CUserAccount::CUserAccount()
    : m_tmLastDownload(DefaultDownloadTime())
{
}

QDateTime CUserAccount::DefaultDownloadTime()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0));
}

void CUserAccount::SetPassword(const QString& clearPassword)
{
    m_strPassword = qor::hashPassword(clearPassword);
}

bool CUserAccount::CheckPassword(const QString& typed) const
{
    return qor::verifyPassword(typed, m_strPassword);
}

void CUserAccount::RememberVerifiedPassword(const QString& typed)
{
    m_verifiedPassword = passwordDigest(m_strPassword, typed);
}

bool CUserAccount::IsVerifiedPassword(const QString& typed) const
{
    return !m_verifiedPassword.isEmpty()
        && qor::constantTimeEquals(passwordDigest(m_strPassword, typed), m_verifiedPassword);
}
