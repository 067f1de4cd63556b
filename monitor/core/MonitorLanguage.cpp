/*
 * Builds the text table and a matching array of member pointers from the same X-macro lists, so
 * row n of each names the same ModLng variable. english and LoadLanguage hand both arrays to the
 * shared language helpers.
 */
#include "MonitorLanguage.h"

#include "LanguageSelection.h"

namespace qor::monitor {

namespace {

const LanguageText kTable[] = {
#define QOR_MONITOR_ENTRY(key, english) { "Monitor", #key, english },
#define QOR_DEF_ENTRY(key, english) { "def", #key, english },
    QOR_MONITOR_TEXTS(QOR_MONITOR_ENTRY) QOR_MONITOR_DEF_TEXTS(QOR_DEF_ENTRY)
#undef QOR_MONITOR_ENTRY
#undef QOR_DEF_ENTRY
};

// The variable of each row of the table, in the same order.
QString ModLng::*const kVariables[] = {
#define QOR_MONITOR_VARIABLE(key, english) &ModLng::key,
    QOR_MONITOR_TEXTS(QOR_MONITOR_VARIABLE) QOR_MONITOR_DEF_TEXTS(QOR_MONITOR_VARIABLE)
#undef QOR_MONITOR_VARIABLE
};

// Both arrays expand the same two lists in the same order, so equal sizes catch a list that was
// changed for one table only.
static_assert(std::size(kTable) == std::size(kVariables));

} // namespace

std::span<const LanguageText> monitorLanguageTable()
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
    ReadLanguageTexts<ModLng>(texts, kTable, kVariables, languageFilePath(stem), kMonitorTextBuffer);
}

} // namespace qor::monitor
