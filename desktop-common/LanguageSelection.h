#pragma once

#include "LanguageText.h"
#include "Profile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

// The language selection shared by the desktop programs: which language file
// a program reads its texts from (LangSet.ini in the program folder) and the
// name of the system's language as the language files are named.
namespace qor {

// Name of the language of a Windows locale identifier, taken as a whole with
// its sort bits: one of the 104 names of the language table, or "English"
// for an identifier without a row.
QString LangNameForLcid(std::uint32_t lcid);

// The Windows locale identifier of a Qt locale (language, script and
// territory), 0 when the language has none. A territory without an
// identifier of its own gets the language's default one.
std::uint32_t LcidForLocale(const QLocale& locale);

// The system's default locale identifier: from QLocale::system(), unless a
// test has put one in its place.
std::uint32_t SystemDefaultLcid();
void setSystemDefaultLcidForTesting(std::optional<std::uint32_t> lcid);

// The name of the system's language (LangNameForLcid of SystemDefaultLcid).
QString GetSysLangName();

// True when LangSet.ini exists in the program folder as an ordinary file.
bool LangSetExists();

// The stored selection, read the way the desktop programs read it at start:
// nothing when LangSet.ini is absent; else key "Sel" of section "Language"
// (at most bufferSize - 1 bytes), with `missingDefault` when the key is
// missing, and the system's language when the value is empty.
std::optional<QString> ReadLangSel(const QString& missingDefault, int bufferSize = 256);

// Stores the stem as the selection in LangSet.ini. The result of the write is
// returned for callers that care; the programs' choosers do not.
bool SaveLangSel(const QString& stem);

// One text of a language file: the value of the key in the section, or the
// English default, at most bufferSize - 1 bytes.
QString ReadLanguageText(
    const QString& languageFile, const char* section, const char* key, const char* englishDefault, int bufferSize);

// The choices of a language chooser: the folder's ordinary files, in name
// order without regard to letter case, less their last four characters.
QStringList LanguageFolderStems(const QString& folder);

// The same from a language file read already.
QString ReadLanguageText(
    const ProfileFile& language, const char* section, const char* key, const char* englishDefault, int bufferSize);

// A program's texts: each row of `table` read into the variable of the
// same row of `variables` (members of the program's text object). The file
// is read once for all of them.
template <typename Texts>
void ReadLanguageTexts(Texts& texts, std::span<const LanguageText> table, std::span<QString Texts::*const> variables,
    const QString& languageFile, int bufferSize)
{
    const ProfileFile language(languageFile);
    for (std::size_t i = 0; i < table.size() && i < variables.size(); ++i) {
        const LanguageText& t = table[i];
        texts.*variables[i] = ReadLanguageText(language, t.section, t.key, t.englishDefault, bufferSize);
    }
}

// The same texts, each its English default.
template <typename Texts>
void SetEnglishTexts(Texts& texts, std::span<const LanguageText> table, std::span<QString Texts::*const> variables)
{
    for (std::size_t i = 0; i < table.size() && i < variables.size(); ++i)
        texts.*variables[i] = QString::fromUtf8(table[i].englishDefault);
}

// A stem that may name a file in the language folder: not empty, no path
// separator, no "..", no NUL.
bool IsPlainFileStem(const QString& stem);

} // namespace qor
