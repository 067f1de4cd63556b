#pragma once

#include "LanguageText.h"
#include "ServerLanguageKeys.h"

#include <QString>

#include <vector>

// The server's language texts: one global text per key, named as its key.
// Each holds its English default from program start, so no text is ever
// empty because a file or a key is missing; LoadLanguageStrings replaces
// them with the values of a language file.
#define QOR_DECLARE_SERVER_TEXT(section, key, english) extern QString key;
QOR_SERVER_LANGUAGE_TEXTS(QOR_DECLARE_SERVER_TEXT)
#undef QOR_DECLARE_SERVER_TEXT

namespace qor {

// The table of the server's keys with their sections and English defaults,
// in reading order (for instance to write the English language file).
const std::vector<LanguageText>& serverLanguageTexts();

// The longest text the loader keeps, in bytes (a buffer of 260).
inline constexpr int LanguageTextBuffer = 260;

} // namespace qor

// Reads every key of the table from the language file into its text; a key
// (or the whole file) that is missing gives the English default, so a load
// never keeps a value from a language loaded earlier.
void LoadLanguageStrings(const QString& languageFile);

// Every text back to its English default.
void ResetLanguageStrings();

namespace qor {

// The language the server reads its texts in: "Sel" of section "Language" in
// LangSet.ini (default "English") when that file exists, otherwise the name
// of the system's language (LanguageNameFromLangId).
QString serverLanguageName();

// Picks the language as above and loads its file, Language/<name>.ini.
void loadServerLanguage();

} // namespace qor
