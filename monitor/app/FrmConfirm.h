#pragma once

#include "ConfirmGate.h"
#include "FrmConfirmLogic.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::monitor {

// The operator re-confirmation dialog: a user name and a password. It ends
// accepted only for an accepted entry; Cancel, the window box and Escape
// end it rejected.
class FrmConfirm : public QDialog
{
    Q_OBJECT
public:
    FrmConfirm(const MonitorState& state, const ModLng& texts, ConfirmGate& gate, QWidget* parent = nullptr);

    // The gate's way of asking: a new modal dialog owned by `owner`, whose
    // end is handed to the gate. Without a display nobody can answer and the
    // confirmation is refused at once, unless a test hook is set.
    static ConfirmGate::Ask Asker(QWidget* owner, const MonitorState& state, const ModLng& texts, ConfirmGate& gate);
    // Tests: runs with each dialog an Asker opens.
    static void setOpenHook(std::function<void(FrmConfirm&)> hook);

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
