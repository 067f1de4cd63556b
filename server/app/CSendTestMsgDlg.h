#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The text the operator sends to every client, preset with the test text.
class CSendTestMsgDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSendTestMsgDlg(QWidget* parent = nullptr);

    QString Text() const;

    QPlainTextEdit* TextEdit() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QPlainTextEdit* m_text;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
