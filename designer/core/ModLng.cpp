/*
 * Expands the designer's text lists into two parallel arrays: a row of section, key name and
 * English default per text, and the matching ModLng member. The shared language helpers use the
 * pair to fill a ModLng, either with English defaults or from the file at languageFilePath(stem).
 */
#include "ModLng.h"

#include "LanguageSelection.h"

namespace qor::designer {

namespace {

const LanguageText kTable[] = {
#define QOR_GPH_ENTRY(key, english) { "gph", #key, english },
#define QOR_DEF_ENTRY(key, english) { "def", #key, english },
    QOR_DESIGNER_GPH_TEXTS(QOR_GPH_ENTRY) QOR_DESIGNER_DEF_TEXTS(QOR_DEF_ENTRY)
#undef QOR_GPH_ENTRY
#undef QOR_DEF_ENTRY
};

// The variable of each row of the table, in the same order.
QString ModLng::*const kVariables[] = {
#define QOR_DESIGNER_VARIABLE(key, english) &ModLng::key,
    QOR_DESIGNER_GPH_TEXTS(QOR_DESIGNER_VARIABLE) QOR_DESIGNER_DEF_TEXTS(QOR_DESIGNER_VARIABLE)
#undef QOR_DESIGNER_VARIABLE
};

// Both arrays expand the same two macro lists in the same order, so row i of the table belongs to
// member i. This check catches a count mismatch at compile time.
static_assert(std::size(kTable) == std::size(kVariables));

} // namespace

std::span<const LanguageText> designerLanguageTable()
{
    return kTable;
}

ModLng ModLng::english()
{
    ModLng texts;
    SetEnglishTexts<ModLng>(texts, kTable, kVariables);
    return texts;
}

void LoadLanguage(ModLng& texts, const QString& stem)
{
    ReadLanguageTexts<ModLng>(texts, kTable, kVariables, languageFilePath(stem), kDesignerTextBuffer);
}

} // namespace qor::designer
