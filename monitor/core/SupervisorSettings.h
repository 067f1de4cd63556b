#pragma once

#include <QString>

// The supervisor pair that the operator re-confirmation accepts besides the
// logged-in user's, kept in the registry stand-in (machine scope, key
// SOFTWARE\QorFire\Monitor):
//   SupervisorName      a password hash of the supervisor's name
//   SupervisorPassword  a password hash of the supervisor's password
// Both missing or empty by default: then the supervisor pair matches
// nothing. A clear text typed into a value by hand still counts and is
// replaced by its hash the first time it is checked.
namespace qor::monitor::settings {

inline constexpr char MonitorKey[] = "SOFTWARE\\QorFire\\Monitor";
inline constexpr char SupervisorNameValue[] = "SupervisorName";
inline constexpr char SupervisorPasswordValue[] = "SupervisorPassword";

// The two values as stored (hashes, or clear text written by hand).
struct SupervisorPair {
    QString name;
    QString password;
    bool isSet() const { return !name.isEmpty() && !password.isEmpty(); }
};

SupervisorPair storedSupervisor();

// Stores the hashes of a new pair; two empty texts remove it.
bool setSupervisor(const QString& clearName, const QString& clearPassword);

// Whether the typed pair is the supervisor's. Slow by design (two salted
// hashes): it touches no shared state, so it may run on a pool thread.
// The result's hashes are set when a stored value was clear text, for the
// caller to store back on its own thread.
struct SupervisorCheck {
    bool matched = false;
    QString rehashedName;
    QString rehashedPassword;
};
SupervisorCheck checkSupervisor(const SupervisorPair& stored, const QString& typedName, const QString& typedPassword);

// Replaces clear values by the hashes of a check.
void storeRehashed(const SupervisorCheck& check);

} // namespace qor::monitor::settings
