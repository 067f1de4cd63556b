#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

// Shows the texts clients send, one at a time, without stopping the server:
// a text that arrives while another is shown waits in the queue, and OK
// shows the next one (or closes the window when none is left).
class CClientTextWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CClientTextWindow(QWidget* parent = nullptr);

    void AddText(const QString& text);
    // OK: the next text, or hide when the queue is empty.
    void ShowNext();
    // The close box and Escape acknowledge the text shown, like OK.
    void reject() override { ShowNext(); }

    QString CurrentText() const;
    int WaitingCount() const { return int(m_waiting.size()); }

    QLabel* TextLabel() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void UpdateCount();

    QLabel* m_text;
    QLabel* m_count;
    QPushButton* m_ok;
    QStringList m_waiting;
};
