#pragma once

#include "ModLng.h"

#include <QString>

namespace qor::designer {

class ModPublic;

// The icon-size dialog: a whole number of pixels from 4 to 64 for nDevSize.
class FrmCustomLogic
{
public:
    FrmCustomLogic(ModPublic& state, const ModLng& texts)
        : m_state(state)
        , m_texts(texts)
    {
    }

    QString initialText() const;
    // True when the size was taken and the dialog closes; false when it was
    // refused with a message.
    bool CmdOK(const QString& text);

    const ModLng& texts() const { return m_texts; }

private:
    ModPublic& m_state;
    const ModLng& m_texts;
};

} // namespace qor::designer
