#include "FrmMsgBoxLogic.h"

namespace qor::monitor {

namespace {
const QString LineBreak = QStringLiteral("\r\n");
}

void FrmMsgBoxLogic::SetMsgBoxText(const QString& str)
{
    QString line = str;
    line.remove(QChar(0));
    line.remove(QLatin1Char('\t'));
    // Into an empty text the line is the whole text (an empty line before
    // it leaves nothing behind).
    if (m_text.isEmpty()) {
        m_lines.clear();
        m_text = line;
    } else {
        m_text = line + LineBreak + m_text;
    }
    m_lines.prepend(line);
    // A line may hold line breaks of its own: the oldest is cut by its
    // length, not at the last break.
    while (m_lines.size() > MaxLines) {
        m_text.chop(m_lines.constLast().size() + LineBreak.size());
        m_lines.removeLast();
    }
}

void FrmMsgBoxLogic::Clear()
{
    m_text.clear();
    m_lines.clear();
}

} // namespace qor::monitor
