#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Profile (INI) files as the desktop programs and the server read them:
// section and key names match without regard to letter case, a value is one
// line with blanks around it removed and one pair of enclosing quotes taken
// off, and a missing file, section or key gives the default. Files are UTF-8.
// Only a regular file is read: anything else (a FIFO, a device) reads as
// missing and is never written over.
namespace qor {

// One profile file read once, for a load that reads many keys of it (a
// language file): every lookup after is served from what was read, so a
// load costs one pass over the file however many keys it reads.
class ProfileFile
{
public:
    explicit ProfileFile(const QString& fileName);

    // The value of the key in the first section of that name that has it.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // As GetPrivateProfileString and GetPrivateProfileInt below.
    QString GetString(const QString& section, const QString& key, const QString& defaultValue, int bufferSize) const;
    int GetInt(const QString& section, const QString& key, int defaultValue) const;

private:
    // Section and key names case-folded; the first value of a key counts.
    QHash<QString, QHash<QString, QString>> m_sections;
};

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
