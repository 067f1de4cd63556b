/*
 * Backs the icon-size dialog: it shows nDevSize, and on OK parses the text, rounds it and stores
 * it only when it lies from 4 to 64.
 */
#include "FrmCustomLogic.h"

#include "MessageBox.h"
#include "ModPublic.h"

#include <cmath>

namespace qor::designer {

QString FrmCustomLogic::initialText() const
{
    return QString::number(m_state.nDevSize);
}

bool FrmCustomLogic::CmdOK(const QString& text)
{
    const unsigned info = MB_OK | MB_ICONINFORMATION;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        MessageBox(m_texts.mc_strInputNum, m_texts.gc_StrMsgTitle, info);
        return false;
    }
    // Rounding follows the current mode, by default to nearest with halves to even: 64.5 becomes
    // 64 and is taken, 3.5 becomes 4.
    const double size = std::nearbyint(value);
    if (size >= 65) {
        MessageBox(m_texts.mc_StrMaxSize, m_texts.gc_StrMsgTitle, info);
        return false;
    }
    if (size <= 3) {
        MessageBox(m_texts.mc_strminsize, m_texts.gc_StrMsgTitle, info);
        return false;
    }
    m_state.nDevSize = std::int16_t(size);
    return true;
}

} // namespace qor::designer
