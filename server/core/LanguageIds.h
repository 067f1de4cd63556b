#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// The names under which the language files are looked for, keyed by the
// 16-bit language identifiers of the locales the programs know.
namespace qor {

// English for 0x0409 and for every identifier without a row.
QString LanguageNameFromLangId(std::uint16_t langId);

// The identifier of a locale: the row of the same language, script and
// territory; else the first row of the same language; else 0x0409.
std::uint16_t langIdFromLocale(const QLocale& locale);

// The identifier of the system's locale (LANG, LC_ALL, ...).
std::uint16_t systemDefaultLangId();

} // namespace qor
