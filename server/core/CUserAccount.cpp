#include "CUserAccount.h"

#include "PasswordHash.h"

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
