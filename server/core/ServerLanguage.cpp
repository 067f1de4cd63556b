/*
 * Defines one global string per entry of the server's text list, each starting at its English
 * default. It ties each global to its section and key through a table built from the same list.
 * Loading and resetting each walk that table once, writing every global from the language file or
 * back to its default. The language name comes from a settings file when one exists, otherwise
 * from the system language.
 */
#include "ServerLanguage.h"

#include "LanguageIds.h"
#include "PathNames.h"
#include "Profile.h"
#include "ProgramFolder.h"

#include <QFile>

#define QOR_DEFINE_SERVER_TEXT(section, key, english) QString key = QStringLiteral(english);
QOR_SERVER_LANGUAGE_TEXTS(QOR_DEFINE_SERVER_TEXT)
#undef QOR_DEFINE_SERVER_TEXT

namespace {

struct TextSlot {
    qor::LanguageText text;
    QString* value;
};

const std::vector<TextSlot>& textTable()
{
// Section and key become strings through stringizing, and the address of the global of the same
// name is stored. The table therefore cannot drift from the globals.
#define QOR_SERVER_TEXT_SLOT(section, key, english) { { #section, #key, english }, &key },
    static const std::vector<TextSlot> table = { QOR_SERVER_LANGUAGE_TEXTS(QOR_SERVER_TEXT_SLOT) };
#undef QOR_SERVER_TEXT_SLOT
    return table;
}

} // namespace

namespace qor {

const std::vector<LanguageText>& serverLanguageTexts()
{
    // Copies only the text descriptions out of the slot table, once. The returned reference stays
    // valid for the program's life.
    static const std::vector<LanguageText> table = [] {
        std::vector<LanguageText> texts;
        for (const TextSlot& slot : textTable())
            texts.push_back(slot.text);
        return texts;
    }();
    return table;
}

QString serverLanguageName()
{
    const QString langSet = programPath(QString::fromLatin1(paths::LangSet));
    if (QFile::exists(langSet)) {
        return GetPrivateProfileString(
            QStringLiteral("Language"), QStringLiteral("Sel"), QStringLiteral("English"), LanguageTextBuffer, langSet);
    }
    // Reached only when the settings file is absent; a present file without the key gives
    // "English" instead.
    return LanguageNameFromLangId(systemDefaultLangId());
}

void loadServerLanguage()
{
    LoadLanguageStrings(languageFilePath(serverLanguageName()));
}

} // namespace qor

void LoadLanguageStrings(const QString& languageFile)
{
    // One pass over the file for all the texts.
    const qor::ProfileFile language(languageFile);
    for (const TextSlot& slot : textTable()) {
        *slot.value = language.GetString(QString::fromLatin1(slot.text.section), QString::fromLatin1(slot.text.key),
            QString::fromUtf8(slot.text.englishDefault), qor::LanguageTextBuffer);
    }
}

void ResetLanguageStrings()
{
    for (const TextSlot& slot : textTable())
        *slot.value = QString::fromUtf8(slot.text.englishDefault);
}
