#pragma once

#include "CDeviceStatus.h"
#include "CSyslogItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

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

    // ---- A password verified since the program started -----------------
    // After the slow check has accepted a password, a keyed digest of it
    // (a secret key made at random for this process) lets the same password
    // be accepted again at once: a reconnecting client does not wait behind
    // other logins' checks. The digest binds the stored form, so it counts
    // no more once the password is changed. It is never stored or shown.
    void RememberVerifiedPassword(const QString& typed);
    // True only for the password remembered, against the present stored
    // form; anything else (a wrong password, none remembered) must take
    // the slow check.
    bool IsVerifiedPassword(const QString& typed) const;

    // ---- The login: never stored --------------------------------------
    // The keyed digest of the last password the slow check accepted.
    QByteArray m_verifiedPassword;
    // Id of the logged-in connection, -1 while offline.
    int m_nConnectionId = -1;
    bool m_bOnline = false;
    // Whole minutes logged in, counted by the timer.
    int m_nOnlineMinutes = 0;
    // Device stream: runs while m_bStreaming; the key of the next device
    // record to examine (records are walked in key order, so inserts never
    // move the stream).
    bool m_bStreaming = false;
    DeviceKey m_streamNextKey;
    // The stream has passed the device records and tells the group
    // isolations; m_streamNextKey is then the key of the next of them.
    bool m_bStreamingGroups = false;
    // Device records of the stream not yet examined.
    int m_nDevicesLeft = 0;
    // The stream left out normal records of a panel whose conditions were
    // not known: it goes again, whole, once no link is learning.
    bool m_bStreamLeftOut = false;
    // The stream has sent all but its end, which waits until no link is
    // learning: its end tells the client that the groups it was not told
    // are over, which only a server that knows the panels can say.
    bool m_bStreamHeld = false;
    // Project files still to send (full paths), the file being sent and how
    // far, and the bytes of all pending files still to send.
    QStringList m_pendingFiles;
    std::unique_ptr<QFile> m_pFile;
    qint64 m_nFileOffset = 0;
    qint64 m_nBytesLeft = 0;
    // Size and last-write time of the open file as it was opened: the
    // transfer and its end notice stand for that one version of the file.
    qint64 m_nFileSize = 0;
    QDateTime m_tmFileTime;
    // A file of this download could not be read and was left out: the
    // download is not complete until the next file-sync request.
    bool m_bDownloadIncomplete = false;
    // A file-sync request as the client sent it.
    struct FileSyncRequest {
        int resetDownload = 0;
        int resetAgain = 0;
        QString list;
    };
    // When the login's last file-sync request was carried out (-1: none
    // yet), and the newest one that came too soon after it and waits.
    qint64 m_nFileSyncMs = -1;
    std::optional<FileSyncRequest> m_waitingFileSync;
    // The login's "User close connection" rows are written (once a login).
    bool m_bCloseLogged = false;
    // Rows of the last log query not yet sent, oldest first.
    std::deque<CSyslogItem> m_queryRows;
    // The number of the last log query: the database's answer to an older
    // one (or to one the server dropped) fills nothing.
    quint64 m_nLogQuery = 0;
};
