#pragma once

#include <QDateTime>
#include <QString>

// A user account of the server: the part stored in the configuration file.
class CUserAccount
{
public:
    static constexpr int MaxNameLength = 15;
    static constexpr int MaxPasswordLength = 15;

    CUserAccount();

    // Compared exactly (letter case counts) at login.
    QString m_strName;
    // The stored form: a salted hash. Clear text only between reading an
    // older file and the save that follows it.
    QString m_strPassword;
    // The client kind the account admits: "Local", "Remote", "QorAPI" or
    // "QorOPC" (see AccountRules.h); a login is admitted only when the
    // client's kind equals it exactly.
    QString m_strUserType;
    // When the last project file was completely sent; invalid when the file
    // held an invalid time.
    QDateTime m_tmLastDownload;
    // 0 Monitor, any other value Monitor && Control.
    int m_nPrivilege = 0;

    // The last-download time of a new account, and after a logout.
    static QDateTime DefaultDownloadTime();

    bool HasControlRight() const { return m_nPrivilege != 0; }
    // Stores the hash of a clear password.
    void SetPassword(const QString& clearPassword);
    // True when the typed password is this account's (constant-time check).
    bool CheckPassword(const QString& typed) const;
};
