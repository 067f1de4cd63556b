#include "FrmLangSetLogic.h"

#include "LanguageSelection.h"
#include "PathNames.h"
#include "ProgramFolder.h"

namespace qor::monitor {

FrmLangSetLogic::Start FrmLangSetLogic::FormLoad()
{
    m_items.clear();
    if (const std::optional<QString> stem = ReadLangSel(QStringLiteral("1"))) {
        LoadLanguage(m_texts, *stem);
        return Start::MainWindow;
    }
    // The chooser's captions come from the shared section of the system's
    // language; the client's own texts stay as they are.
    const QString file = languageFilePath(GetSysLangName());
    const auto text = [&file](const char* key, const char* english) {
        return ReadLanguageText(file, "def", key, english, kMonitorTextBuffer);
    };
    m_caption = text("mc_StrLangSet", "Language Set");
    m_ok = text("gc_StrOK", "OK");
    m_cancel = text("gc_StrCancel", "Cancel");
    m_items = LanguageFolderStems(programPath(QString::fromLatin1(paths::LanguageDir)));
    return Start::End;
}

} // namespace qor::monitor
