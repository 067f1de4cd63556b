#pragma once

#include <QString>

// Settings of the server kept in the registry stand-in (machine scope, key
// SOFTWARE\QorFire\Server):
//   DefaultAdminPassword  the administrator password before any configuration
//                         file exists; a password hash (a clear text typed in
//                         is replaced by its hash); missing = "admin"
//   MasterPassword        a second password every password prompt accepts;
//                         a password hash; missing or empty = no master password
namespace qor::settings {

inline constexpr char ServerKey[] = "SOFTWARE\\QorFire\\Server";
inline constexpr char DefaultAdminPasswordName[] = "DefaultAdminPassword";
inline constexpr char MasterPasswordName[] = "MasterPassword";
inline constexpr char BuiltInAdminPassword[] = "admin";

// The stored form (a hash) of the default administrator password: the
// built-in one's costs no hashing.
QString defaultAdminPassword();

// The stored form of the master password, empty when there is none. A clear
// text found in the setting still counts and is replaced by its hash.
QString masterPassword();

// Stores the hash of a new master password; an empty text switches it off.
bool setMasterPassword(const QString& clearPassword);

} // namespace qor::settings
