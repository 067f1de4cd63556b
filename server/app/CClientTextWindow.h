#pragma once

#include "ClientTextQueue.h"

#include <QDialog>

class QLabel;
class QPushButton;

// Shows the texts clients send, one at a time, without stopping the server:
// a text that arrives while another is shown waits in the queue (bounded per
// account, see ClientTextQueue), and OK shows the next one (or closes the
// window when none is left).
class CClientTextWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CClientTextWindow(QWidget* parent = nullptr);

    // The queue's answer; the line queued last is LastLine.
    ClientTextQueue::Added AddText(const QString& account, const QString& text);
    QString LastLine() const { return m_queue.Back(); }
    // OK: the next text, or hide when the queue is empty.
    void ShowNext();
    // The close box and Escape acknowledge the text shown, like OK.
    void reject() override { ShowNext(); }

    QString CurrentText() const;
    // Lines waiting behind the one shown.
    int WaitingCount() const { return m_queue.IsEmpty() ? 0 : m_queue.Count() - 1; }

    QLabel* TextLabel() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void UpdateCount();

    QLabel* m_text;
    QLabel* m_count;
    QPushButton* m_ok;
    // The line shown is its front.
    ClientTextQueue m_queue;
};
