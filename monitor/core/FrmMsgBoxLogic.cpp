#include "FrmMsgBoxLogic.h"

namespace qor::monitor {

void FrmMsgBoxLogic::SetMsgBoxText(const QString& str)
{
    QString line = str;
    line.remove(QChar(0));
    line.remove(QLatin1Char('\t'));
    m_text = m_text.isEmpty() ? line : line + QStringLiteral("\r\n") + m_text;
}

} // namespace qor::monitor
