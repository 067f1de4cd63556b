#pragma once

#include "CFacpLink.h"
#include "CUserAccount.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class RealTimeLog;

// The server's own configuration: the panel links, the user accounts and the
// administrator password, stored in Project/FireServerInfo.cfg.
//
// File layout (little-endian, no header, tag, version or check sum):
//   int32 link count n; n links of int32 address, panel type, serial port,
//   started (0/1; read: not 0);
//   int32 account count m; m accounts of int32 time status (0 valid),
//   double OLE date (days since 1899-12-30, time as fraction), int32
//   privilege, text name, text password, text user type;
//   text administrator password.
// A text is its byte length (1 byte below 255; else 0xFF and 16 bits below
// 0xFFFE; else 0xFF 0xFFFF and 32 bits) and its UTF-8 bytes; the UTF-16 form
// behind 0xFF 0xFFFE is read too. The password fields hold salted hashes.
class CFireServerInfo
{
public:
    CFireServerInfo();
    ~CFireServerInfo();
    CFireServerInfo(const CFireServerInfo&) = delete;
    CFireServerInfo& operator=(const CFireServerInfo&) = delete;

    // Never stored: port 1, address 1, type 25, stopped. Its address goes
    // into notices that concern no panel.
    CFacpLink m_defaultLink;
    std::vector<std::unique_ptr<CFacpLink>> m_arrLinks;
    std::vector<std::unique_ptr<CUserAccount>> m_arrUsers;
    // Stored form (a hash). Before any file exists: the default
    // administrator password setting.
    QString m_strAdminPassword;
    // Stored form of the master password setting; empty = none. Never
    // written to the file.
    QString m_strMasterPassword;

    // Program folder's Project/FireServerInfo.cfg.
    static QString DefaultPath();

    enum class LoadResult {
        Loaded, // read (an empty file leaves the object as constructed)
        Missing, // cannot be opened: the first-run path builds the links
        SetAside, // did not parse: renamed aside, the object as constructed
        Unreadable, // there but cannot be opened, read or set aside: kept as
                    // it is, never saved over in this run
    };
    // Reads the file. A file that does not parse is renamed aside (never
    // overwritten) and reported in the real-time log; one that cannot be
    // opened or read (or renamed) is reported and kept: saving to its path
    // is refused for the rest of the run, so its links and accounts are not
    // lost. A link whose port or address lies outside 0-255 is refused
    // (left out and reported), never wrapped onto another port or panel.
    // Passwords found in clear text are kept as they are here: hashing is
    // slow on purpose, and the server hashes them once it serves
    // (ClearPasswords).
    LoadResult LoadServerInfo(const QString& path = DefaultPath(), RealTimeLog* log = nullptr);

    // Writes the file atomically with mode 0600, making its folder first
    // (a new program folder has none). False, with the sentence that says
    // why in *failure, when it is not written; the object in memory stays
    // as it is. The caller tells it where its user sees it.
    bool SaveServerInfo(const QString& path = DefaultPath(), QString* failure = nullptr) const;

    // The file's bytes for this object.
    QByteArray Serialize() const;
    // Replaces links, accounts and administrator password with those of the
    // bytes, all or nothing. False (with the reason) when the bytes do not
    // fit the layout: a count or length beyond the bytes that remain, a
    // negative count, an impossible date or bytes left over.
    // Links whose port or address lies outside 0-255 are left out, each
    // with a line in `refused`.
    bool Deserialize(const QByteArray& bytes, QString* error = nullptr, QStringList* refused = nullptr);
    // Why the file at the path is not saved over (it could not be read at
    // start), or empty.
    QString KeptFileReason(const QString& path) const;

    // Accounts.
    CUserAccount* FindUser(const QString& name) const;
    CUserAccount* AddUser(const QString& name, const QString& clearPassword, const QString& kind, int privilege);
    // Replaces name, type and privilege; the password only when one is given.
    void EditUser(CUserAccount* account, const QString& name, const std::optional<QString>& clearPassword,
        const QString& kind, int privilege);
    bool DeleteUser(const CUserAccount* account);

    // True for the administrator password or the master password.
    bool CheckAdminPassword(const QString& typed) const;
    // The stored forms a password prompt accepts: the administrator's, and
    // the master password when there is one.
    QStringList AdminPasswordForms() const;
    void SetAdminPassword(const QString& clearPassword);

    // The name a file is set aside under.
    static QString SetAsidePath(const QString& path);

private:
    void keepFile(const QString& path, const QString& why, RealTimeLog* log);
    QString m_strKeptPath;
    QString m_strKeptReason;
};
