#pragma once

#include <QString>

// Profile (INI) files as the desktop programs and the server read them:
// section and key names match without regard to letter case, a value is one
// line with blanks around it removed and one pair of enclosing quotes taken
// off, and a missing file, section or key gives the default. Files are UTF-8.
namespace qor {

// The value (or the default), as a buffer of bufferSize bytes would hold it:
// cut to bufferSize - 1 bytes without splitting a UTF-8 character.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& fileName);

// The value read as a decimal integer (leading digits, optional sign), or the
// default when the key is missing or holds no digits.
int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& fileName);

// Creates the file, the section or the key as needed and replaces an older
// value; the rest of the file is kept as it was. The file is replaced
// atomically. Returns false when it cannot be written.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

// Removes one key, or a whole section with its keys.
bool DeleteProfileKey(const QString& section, const QString& key, const QString& fileName);
bool DeleteProfileSection(const QString& section, const QString& fileName);

} // namespace qor
