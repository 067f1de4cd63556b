#include "FrmLangSetLogic.h"

#include "LanguageSelection.h"
#include "MessageBox.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QDir>

namespace qor::designer {

QStringList FrmLangSetLogic::languageStems(const QString& folder)
{
    QStringList stems;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        if (name.size() < 4)
            continue;
        stems << name.left(name.size() - 4);
    }
    return stems;
}

FrmLangSetLogic::Start FrmLangSetLogic::FormLoad()
{
    m_items.clear();
    if (const std::optional<QString> stem = ReadLangSel(QStringLiteral("1"), kDesignerTextBuffer)) {
        LoadLanguage(m_texts, *stem);
        return Start::MainWindow;
    }
    LoadLanguage(m_texts, GetSysLangName());
    m_items = languageStems(programPath(QString::fromLatin1(paths::LanguageDir)));
    return Start::Chooser;
}

bool FrmLangSetLogic::CmdOK(const QString& text)
{
    // The name becomes part of a path: only a file name of the language
    // folder is taken.
    if (!IsPlainFileStem(text)) {
        MessageBox(QStringLiteral("Invalid language name: ") + text, m_texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    LoadLanguage(m_texts, text);
    SaveLangSel(text);
    return true;
}

} // namespace qor::designer
