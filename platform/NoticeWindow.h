#pragma once

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QTextEdit;

// The texts of boxes that must not wait for a person (MB_MODELESS), shown one
// at a time in one window that holds nothing up: a text that arrives while
// another is shown waits its turn, and OK (or the close box, or Escape) shows
// the next one, or closes the window when none is left.
//
// The texts come from a peer, of any length the wire carries: the window
// stays on the screen whatever it is sent (a text too long for it scrolls,
// a word wider than it is broken), only the first MaxShownLength characters
// of a text are kept (laying out a megabyte would hold the program for
// seconds), and only the newest MaxWaiting texts wait.
class NoticeWindow : public QDialog
{
public:
    static constexpr int MaxWaiting = 50;
    static constexpr qsizetype MaxShownLength = 10000;

    // Shows the text now, or after those already waiting.
    static void Add(const QString& text, const QString& title);
    // The window of the program, null before the first text.
    static NoticeWindow* Instance();

    int WaitingCount() const { return int(m_waiting.size()); }
    // The text shown, as kept.
    QString Text() const;

    QTextEdit* TextArea() const { return m_text; }
    QLabel* WaitingLabel() const { return m_count; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

private:
    NoticeWindow();
    void Show(const QString& text, const QString& title);
    void ShowNext();
    void ShowCount();
    // The text area as large as the text needs, within half the screen's
    // width and a third of its height.
    void FitToText();

    QTextEdit* m_text;
    QLabel* m_count;
    QDialogButtonBox* m_buttons;
    std::vector<std::pair<QString, QString>> m_waiting; // text, title
};
