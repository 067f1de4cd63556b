#pragma once

#include "ConfirmGate.h"
#include "FrmConfirmLogic.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::monitor {

class DialogOpener;

// The operator re-confirmation dialog: a user name and a password. It ends
// accepted only for an accepted entry; Cancel, the window box and Escape
// end it rejected.
class FrmConfirm : public QDialog
{
    Q_OBJECT
public:
    FrmConfirm(const MonitorState& state, const ModLng& texts, ConfirmGate& gate, QWidget* parent = nullptr);

    // The gate's way of asking: a new modal dialog owned by `owner`, put
    // before the operator by `opener`, whose end is handed to the gate. When
    // nobody can answer it the confirmation is refused at once.
    static ConfirmGate::Ask Asker(
        QWidget* owner, DialogOpener& opener, const MonitorState& state, const ModLng& texts, ConfirmGate& gate);

    void reject() override;

    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextUser = nullptr;
    QLineEdit* TextPasswd = nullptr;
    QPushButton* CmdLogin = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    FrmConfirmLogic m_logic;
};

} // namespace qor::monitor
