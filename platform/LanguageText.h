#pragma once

#include "PathNames.h"
#include "ProgramFolder.h"

#include <QString>

namespace qor {

// One language text: the section of the language file it is read from, its
// key and its built-in English default. Each program keeps a table of these;
// the English language file is generated from the tables.
struct LanguageText {
    const char* section;
    const char* key;
    const char* englishDefault;
};

// Language/<stem>.ini under the program folder.
inline QString languageFilePath(const QString& stem)
{
    return programPath(QString::fromLatin1(paths::LanguageDir) + QLatin1Char('/') + stem + QStringLiteral(".ini"));
}

} // namespace qor
