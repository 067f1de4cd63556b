#pragma once

#include <QMessageBox>
#include <QStringList>

#include <utility>
#include <vector>

// The texts of boxes that must not wait for a person (MB_MODELESS), shown one
// at a time in one window that holds nothing up: a text that arrives while
// another is shown waits its turn, and OK shows the next one (or closes the
// window when none is left). A peer may send texts without end: only the
// newest MaxWaiting wait, so the window never holds more than that.
class NoticeWindow : public QMessageBox
{
public:
    static constexpr int MaxWaiting = 50;

    // Shows the text now, or after those already waiting.
    static void Add(const QString& text, const QString& title);
    // The window of the program, null before the first text.
    static NoticeWindow* Instance();

    int WaitingCount() const { return int(m_waiting.size()); }

private:
    NoticeWindow();
    void Show(const QString& text, const QString& title);
    void ShowNext();

    std::vector<std::pair<QString, QString>> m_waiting; // text, title
};
