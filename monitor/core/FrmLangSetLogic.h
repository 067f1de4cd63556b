#pragma once

#include "MonitorLanguage.h"

#include <QString>
#include <QStringList>

namespace qor::monitor {

// What the monitoring client's start-up form does; it is never shown. It
// loads the texts of the stored language selection, or of the system's
// language when none is stored, and hands over to the main window: a
// monitoring station must come up even where nobody has chosen a language.
class FrmLangSetLogic
{
public:
    enum class Start {
        MainWindow, // texts loaded: show the main window, then unload
        End // kept for callers that test for it; not given any more
    };

    explicit FrmLangSetLogic(ModLng& texts)
        : m_texts(texts)
    {
    }

    Start FormLoad();

    // The language whose texts were loaded.
    QString loadedLanguage() const { return m_loaded; }

private:
    ModLng& m_texts;
    QString m_loaded;
};

} // namespace qor::monitor
