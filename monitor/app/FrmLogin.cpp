/*
 * Builds the login dialog over FrmLoginLogic and records in m_result how it ended. The login
 * button passes the three texts to the logic, and only when the logic accepts them does the dialog
 * close as Login. The cancel button and reject, which the close box and Escape reach, close the
 * dialog the same way but leave different results, so the caller can tell them apart. Ask makes a
 * self-deleting, application-modal instance, hands it to a DialogOpener and reports the outcome
 * through a callback once it has finished.
 */
#include "FrmLogin.h"

#include "DialogOpener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace qor::monitor {

FrmLogin::FrmLogin(MonitorState& state, const ModLng& texts, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts)
{
    setWindowTitle(m_logic.caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Label1 = new QLabel(m_logic.serverCaption(), this);
    Label2 = new QLabel(m_logic.userCaption(), this);
    Label3 = new QLabel(m_logic.passwordCaption(), this);
    TextServer = new QLineEdit(this);
    TextUser = new QLineEdit(this);
    TextPasswd = new QLineEdit(this);
    TextPasswd->setEchoMode(QLineEdit::Password);
    CmdLogin = new QPushButton(m_logic.loginCaption(), this);
    CmdLogin->setDefault(true);
    CmdCancel = new QPushButton(m_logic.cancelCaption(), this);
    for (QLineEdit* edit : { TextServer, TextUser, TextPasswd })
        edit->setMinimumWidth(200);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(TextServer, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(TextUser, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(TextPasswd, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdLogin);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(TextServer, TextUser);
    setTabOrder(TextUser, TextPasswd);
    setTabOrder(TextPasswd, CmdLogin);
    setTabOrder(CmdLogin, CmdCancel);

    connect(CmdLogin, &QPushButton::clicked, this, [this] {
        // When the logic refuses the values the dialog stays open with the entries as typed, so
        // the operator can correct them.
        if (m_logic.CmdLogin(TextServer->text(), TextUser->text(), TextPasswd->text())) {
            m_result = Result::Login;
            // The password leaves the widget before the dialog closes.
            TextPasswd->clear();
            accept();
        }
    });
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        // QDialog::reject is called directly, since the override would overwrite Cancel with
        // Closed.
        m_result = Result::Cancel;
        QDialog::reject();
    });
}

void FrmLogin::reject()
{
    // The window box or Escape: nothing is stored.
    m_result = Result::Closed;
    QDialog::reject();
}

FrmLogin* FrmLogin::Ask(
    QWidget* owner, DialogOpener& opener, MonitorState& state, const ModLng& texts, std::function<void(Result)> done)
{
    auto* dialog = new FrmLogin(state, texts, owner);
    // The dialog deletes itself after closing; the finished handler reads outcome() before that
    // deletion, and the connection ends with the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::finished, dialog, [dialog, done](int) { done(dialog->outcome()); });
    // The QPointer turns null if the dialog is deleted before Ask returns, whether by the failed
    // open below or by closing while being opened, so the caller never gets a dangling pointer.
    QPointer<FrmLogin> shown = dialog;
    // When the opener cannot put the dialog before the operator, it is deleted unseen and done
    // gets Closed here.
    if (!opener.open(*dialog)) {
        delete dialog;
        done(Result::Closed);
    }
    return shown;
}

} // namespace qor::monitor
