#pragma once

#include <QByteArray>
#include <QString>

// Stored passwords: salted PBKDF2-SHA256 hashes kept in the same text fields
// that once held the clear password. A stored text that starts with the tag
// is a hash; any other text is clear text from an older file, which is still
// accepted so that the file can be written back hashed.
//
// Form: "$pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
namespace qor {

inline constexpr char PasswordHashTag[] = "$pbkdf2-sha256$";
inline constexpr int DefaultPasswordIterations = 100000;

// PBKDF2 with HMAC-SHA256 (RFC 8018): the key of keyBytes bytes; empty if
// the system's library fails. Done by the system's crypto library, which
// takes a fifth of the time of a portable one: each login check costs the
// server that much less, at the same cost to a guesser.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes);

// A new hash of the password with a fresh random salt of 16 bytes.
QString hashPassword(const QString& password, int iterations = DefaultPasswordIterations);

// True when the stored text carries the hash tag.
bool isPasswordHash(const QString& stored);

// The hash of the text: the text itself when it is already a hash.
QString storedPasswordForm(const QString& text);

// True when the typed password matches the stored text: a hash (checked by
// recomputing it) or the clear text of an older file. A malformed hash
// matches nothing. The final comparison takes the same time whatever bytes
// differ.
bool verifyPassword(const QString& typed, const QString& stored);

// The iteration count of a stored hash; 0 for clear text or a damaged hash.
int passwordHashIterations(const QString& stored);

// A well-formed hash of the given cost that no password matches (a random
// salt and key, nothing derived, so it costs nothing to make). Checking a
// password against it takes as long as against a real hash of that cost,
// so a refusal does not tell whether the account exists.
QString standInPasswordHash(int iterations = DefaultPasswordIterations);

// Compares two byte strings in a time that depends only on their lengths.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace qor
