#include "FrmLangSetLogic.h"

#include "LanguageSelection.h"
#include "MessageBox.h"
#include "PathNames.h"
#include "ProgramFolder.h"

namespace qor::designer {

FrmLangSetLogic::Start FrmLangSetLogic::FormLoad()
{
    m_items.clear();
    if (const std::optional<QString> stem = ReadLangSel(QStringLiteral("1"), kDesignerTextBuffer)) {
        LoadLanguage(m_texts, *stem);
        return Start::MainWindow;
    }
    LoadLanguage(m_texts, GetSysLangName());
    m_items = LanguageFolderStems(programPath(QString::fromLatin1(paths::LanguageDir)));
    return Start::Chooser;
}

bool FrmLangSetLogic::CmdOK(const QString& text)
{
    // The name becomes part of a path: only a file name of the language
    // folder is taken.
    if (!IsPlainFileStem(text)) {
        MessageBox(m_texts.mc_StrBadLangName.arg(text), m_texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    LoadLanguage(m_texts, text);
    SaveLangSel(text);
    return true;
}

} // namespace qor::designer
