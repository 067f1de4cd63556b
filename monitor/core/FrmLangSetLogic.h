#pragma once

#include "MonitorLanguage.h"

#include <QString>
#include <QStringList>

namespace qor::monitor {

// What the monitoring client's start-up form does; it is never shown. With
// a stored language selection it loads the texts of that language and hands
// over to the main window. Without one it loads no texts and opens no
// window: it only sets its chooser's captions and choices, and the program
// ends.
class FrmLangSetLogic
{
public:
    enum class Start {
        MainWindow, // texts loaded: show the main window, then unload
        End // no selection stored: unload, no window is shown
    };

    explicit FrmLangSetLogic(ModLng& texts)
        : m_texts(texts)
    {
    }

    Start FormLoad();

    // The chooser's captions and choices, set when no selection is stored.
    QString caption() const { return m_caption; }
    QString okCaption() const { return m_ok; }
    QString cancelCaption() const { return m_cancel; }
    const QStringList& items() const { return m_items; }

private:
    ModLng& m_texts;
    QString m_caption;
    QString m_ok;
    QString m_cancel;
    QStringList m_items;
};

} // namespace qor::monitor
