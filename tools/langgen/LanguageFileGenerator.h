#pragma once

#include "LanguageText.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace qor::langgen {

// One program's table of language texts.
struct NamedTable {
    const char* program;
    std::span<const LanguageText> texts;
};

// Every program's table; the English language file is made from these.
std::vector<NamedTable> languageTables();

// The English language file: each section in the order it first appears,
// each key once with its English default, quoted where the profile reader
// would otherwise change the value. A key that two tables give different
// defaults in the same section is an error: `error` names it and the result
// is empty.
QByteArray generateEnglishIni(const std::vector<NamedTable>& tables, QString* error = nullptr);

} // namespace qor::langgen
