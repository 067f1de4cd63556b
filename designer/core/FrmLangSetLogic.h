#pragma once

#include "ModLng.h"

#include <QString>
#include <QStringList>

namespace qor::designer {

// What the designer's start-up window (the language chooser) does, apart
// from showing itself: it loads the texts from the stored selection, or
// offers the files of the language folder when there is none.
class FrmLangSetLogic
{
public:
    enum class Start {
        MainWindow, // a selection is stored: texts loaded, go on to the main window
        Chooser // no selection: the chooser is to be shown
    };

    explicit FrmLangSetLogic(ModLng& texts)
        : m_texts(texts)
    {
    }

    // Runs when the designer starts. With LangSet.ini the stored stem is
    // loaded; without it the system's language is loaded and the stems of the
    // language folder are listed.
    Start FormLoad();

    // The language folder's ordinary files, in name order, less their last
    // four characters; the chooser's text starts as the first of them.
    const QStringList& items() const { return m_items; }
    QString initialText() const { return m_items.isEmpty() ? QString() : m_items.first(); }

    // OK with the chooser's text (an item or a typed name): a plain file stem
    // is loaded and stored and true returned; anything else is refused with a
    // message and false, and the chooser stays.
    bool CmdOK(const QString& text);
    // Cancel: nothing is stored; the texts stay those of the system's language.
    void CmdCancel() { }

    ModLng& texts() const { return m_texts; }

private:
    ModLng& m_texts;
    QStringList m_items;
};

} // namespace qor::designer
