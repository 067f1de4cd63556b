#pragma once

#include <QString>
#include <QStringList>

namespace qor::monitor {

// The message log's text: the newest line first, lines separated by CR LF;
// NUL and tab characters are taken out of each line. It holds at most
// MaxLines lines: a client left running for weeks keeps writing, so the
// oldest lines go first.
class FrmMsgBoxLogic
{
public:
    static constexpr int MaxLines = 3000;

    // Adds one line at the top.
    void SetMsgBoxText(const QString& str);
    void Clear();
    const QString& text() const { return m_text; }
    int lineCount() const { return int(m_lines.size()); }
    // The line added last, as it went into the text.
    QString newestLine() const { return m_lines.value(0); }

private:
    QString m_text;
    QStringList m_lines; // the same lines, newest first
};

} // namespace qor::monitor
