#pragma once

#include "FrmMsgBoxLogic.h"
#include "MonitorLanguage.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace qor::monitor {

// The message log window: the client's one-line reports, newest first.
// Close discards the window and its text; the next line makes both afresh.
class FrmMsgBox : public QDialog
{
    Q_OBJECT
public:
    explicit FrmMsgBox(const ModLng& texts, QWidget* parent = nullptr);

    // Adds a line; shows the window when it is hidden, without taking the
    // focus from the operator's window.
    void SetMsgBoxText(const QString& str);
    QString text() const { return m_logic.text(); }

    // The main window's way to write a line: makes the window (owned by
    // `owner`, deleted when closed) when there is none.
    static FrmMsgBox* Write(QPointer<FrmMsgBox>& box, QWidget* owner, const ModLng& texts, const QString& str);

    QPlainTextEdit* TextBox = nullptr;
    QPushButton* CmdClear = nullptr;
    QPushButton* CmdClose = nullptr;
    QFrame* Frame1 = nullptr;

private:
    void showText();

    FrmMsgBoxLogic m_logic;
};

} // namespace qor::monitor
