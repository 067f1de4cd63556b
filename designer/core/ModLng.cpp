#include "ModLng.h"

#include "LanguageSelection.h"

namespace qor::designer {

namespace {

struct TextSlot {
    LanguageText text;
    QString ModLng::*variable;
};

const TextSlot kSlots[] = {
#define QOR_GPH_SLOT(key, english) { { "gph", #key, english }, &ModLng::key },
#define QOR_DEF_SLOT(key, english) { { "def", #key, english }, &ModLng::key },
    QOR_DESIGNER_GPH_TEXTS(QOR_GPH_SLOT) QOR_DESIGNER_DEF_TEXTS(QOR_DEF_SLOT)
#undef QOR_GPH_SLOT
#undef QOR_DEF_SLOT
};

const LanguageText kTable[] = {
#define QOR_GPH_ENTRY(key, english) { "gph", #key, english },
#define QOR_DEF_ENTRY(key, english) { "def", #key, english },
    QOR_DESIGNER_GPH_TEXTS(QOR_GPH_ENTRY) QOR_DESIGNER_DEF_TEXTS(QOR_DEF_ENTRY)
#undef QOR_GPH_ENTRY
#undef QOR_DEF_ENTRY
};

} // namespace

std::span<const LanguageText> designerLanguageTable()
{
    return kTable;
}

ModLng ModLng::english()
{
    ModLng texts;
    for (const TextSlot& slot : kSlots)
        texts.*slot.variable = QString::fromUtf8(slot.text.englishDefault);
    return texts;
}

void LoadLanguage(ModLng& texts, const QString& stem)
{
    const QString file = languageFilePath(stem);
    for (const TextSlot& slot : kSlots) {
        texts.*slot.variable
            = ReadLanguageText(file, slot.text.section, slot.text.key, slot.text.englishDefault, kDesignerTextBuffer);
    }
}

} // namespace qor::designer
