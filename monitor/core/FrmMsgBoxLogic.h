#pragma once

#include <QString>

namespace qor::monitor {

// The message log's text: the newest line first, lines separated by CR LF;
// NUL and tab characters are taken out of each line. No limit on its length.
class FrmMsgBoxLogic
{
public:
    // Adds one line at the top.
    void SetMsgBoxText(const QString& str);
    void Clear() { m_text.clear(); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace qor::monitor
