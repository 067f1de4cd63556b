/*
 * Builds the operator re-confirmation dialog over a FrmConfirmLogic, and through Asker makes the
 * function a ConfirmGate uses to ask. Confirm passes the entered name and password to the logic
 * with a completion callback, and the dialog accepts only when that callback reports acceptance.
 * Cancel tells the logic through CmdCancel. The close box and Escape go through the reject
 * override, which calls Closing. Asker creates each dialog afresh, deleted on close, and maps its
 * end to true or false for the gate.
 */
#include "FrmConfirm.h"

#include "DialogOpener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace qor::monitor {

FrmConfirm::FrmConfirm(const MonitorState& state, const ModLng& texts, ConfirmGate& gate, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts, gate)
{
    setWindowTitle(m_logic.caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Label2 = new QLabel(m_logic.userCaption(), this);
    Label3 = new QLabel(m_logic.passwordCaption(), this);
    TextUser = new QLineEdit(m_logic.initialUser(), this);
    TextPasswd = new QLineEdit(this);
    TextPasswd->setEchoMode(QLineEdit::Password);
    TextUser->setMinimumWidth(180);
    CmdLogin = new QPushButton(m_logic.confirmCaption(), this);
    CmdLogin->setDefault(true);
    CmdCancel = new QPushButton(m_logic.cancelCaption(), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(TextUser, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(TextPasswd, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdLogin);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdLogin, &QPushButton::clicked, this, [this] {
        // Disabled while the entry is being checked, so a second click cannot start a second
        // check; the answer re-enables it.
        CmdLogin->setEnabled(false);
        // If the dialog is deleted before the answer comes, self becomes null and the callback
        // does nothing.
        QPointer<FrmConfirm> self(this);
        m_logic.CmdLogin(TextUser->text(), TextPasswd->text(), [self](bool accepted) {
            if (!self)
                return;
            self->CmdLogin->setEnabled(true);
            if (accepted)
                self->accept();
        });
    });
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        m_logic.CmdCancel();
        // Calls the base reject directly, so Closing is not called as well after CmdCancel.
        QDialog::reject();
    });
    // Focus on the password: the user name is usually the logged-in one.
    if (!TextUser->text().isEmpty())
        TextPasswd->setFocus();
}

void FrmConfirm::reject()
{
    // Tells the logic before the dialog ends.
    m_logic.Closing();
    QDialog::reject();
}

ConfirmGate::Ask FrmConfirm::Asker(
    QWidget* owner, DialogOpener& opener, const MonitorState& state, const ModLng& texts, ConfirmGate& gate)
{
    // If the owner is deleted before the gate asks, the dialog is created without a parent.
    QPointer<QWidget> ownerRef(owner);
    return [ownerRef, &opener, &state, &texts, &gate](std::function<void(bool)> done) {
        auto* dialog = new FrmConfirm(state, texts, gate, ownerRef.data());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Blocks input to every other window until answered.
        dialog->setWindowModality(Qt::ApplicationModal);
        // finished fires for accept and reject alike, so done runs once with true only for
        // Accepted.
        connect(dialog, &QDialog::finished, dialog, [done](int code) { done(code == QDialog::Accepted); });
        // A declined dialog was never shown, so it emits no finished; it is deleted here and the
        // refusal reported directly.
        if (!opener.open(*dialog)) {
            delete dialog;
            done(false);
        }
    };
}

} // namespace qor::monitor
