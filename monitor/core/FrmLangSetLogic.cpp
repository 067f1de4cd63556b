/*
 * Loads the texts of the stored language choice, trimmed, or else the system language, and always
 * starts the main window.
 */
#include "FrmLangSetLogic.h"

#include "LanguageSelection.h"

namespace qor::monitor {

FrmLangSetLogic::Start FrmLangSetLogic::FormLoad()
{
    const std::optional<QString> stem = ReadLangSel(QStringLiteral("1"));
    m_loaded = stem ? stem->trimmed() : GetSysLangName();
    LoadLanguage(m_texts, m_loaded);
    return Start::MainWindow;
}

} // namespace qor::monitor
