/*
 * Asks for a password in one of two modes. In Verify mode, OK checks the text against the stored
 * administrator passwords through checkPasswordLater. In Change mode, OK requires the two fields
 * to match before the dialog closes. The constructor shows the confirmation row only in Change
 * mode, and callers read Password() and DontRunTicked() after the dialog is accepted.
 */
#include "CPasswordDlg.h"

#include "CFireServerInfo.h"
#include "DialogLayout.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "PasswordCheck.h"
#include "ServerLanguage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPasswordDlg::CPasswordDlg(const CFireServerInfo& info, qor::PasswordMode mode, bool showCheckBox, QWidget* parent)
    : QDialog(parent)
    , m_info(info)
    , m_mode(mode)
    , m_passwordLabel(new QLabel(this))
    , m_confirmLabel(new QLabel(this))
    , m_password(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
    , m_dontRun(new QCheckBox(gc_StrDontRun, this))
    , m_ok(new QPushButton(gc_StrOK, this))
    , m_cancel(new QPushButton(gc_StrCancel, this))
{
    setWindowTitle(mc_StrInputPWD);
    setObjectName(QStringLiteral("CPasswordDlg"));
    const bool change = mode == qor::PasswordMode::Change;
    m_passwordLabel->setText(change ? mc_StrNewPWD : mc_StrPWD);
    // In verify mode the confirmation label is blanked and its field hidden, so the grid keeps two
    // rows but only one shows.
    m_confirmLabel->setText(change ? mc_StrConfirmPWD : QString());
    for (QLineEdit* edit : { m_password, m_confirm }) {
        edit->setEchoMode(QLineEdit::Password);
        // Both fields take at most MaxPromptPasswordLength characters, the administrator password
        // limit.
        edit->setMaxLength(qor::MaxPromptPasswordLength);
    }
    m_confirm->setVisible(change);
    m_dontRun->setChecked(true);
    m_dontRun->setVisible(showCheckBox);
    m_ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(qor::fieldRows({ { m_passwordLabel, m_password }, { m_confirmLabel, m_confirm } }));
    layout->addStretch();
    layout->addLayout(qor::buttonRow({ m_ok, m_cancel }, m_dontRun));
    connect(m_ok, &QPushButton::clicked, this, &CPasswordDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPasswordDlg::reject);
    // The change form is taller, 80 against 64 dialog units, to make room for the confirmation
    // row.
    resize(qor::dialogUnitsToPixels(*this, 200, change ? 80 : 64));
}

QString CPasswordDlg::Password() const
{
    return m_password->text();
}

bool CPasswordDlg::DontRunTicked() const
{
    return m_dontRun->isChecked();
}

void CPasswordDlg::accept()
{
    // While a verify check is pending, a second OK or Enter press is ignored rather than starting
    // another check.
    if (m_bChecking)
        return;
    if (m_mode == qor::PasswordMode::Verify) {
        // The hash is slow on purpose; the server's loop goes on serving
        // its clients and panels while a worker checks it.
        m_bChecking = true;
        m_ok->setEnabled(false);
        // The callback re-enables OK and clears the flag before acting on the result; a mismatch
        // shows a warning and leaves the prompt open for another try.
        qor::checkPasswordLater(this, m_password->text(), m_info.AdminPasswordForms(), [this](bool matched) {
            m_bChecking = false;
            m_ok->setEnabled(true);
            if (matched)
                QDialog::accept();
            else
                qor::MessageBox(mc_StrPwdNotCorrent, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONWARNING, this);
        });
        return;
    }
    const QString message = qor::checkPasswordInput(m_info, m_mode, m_password->text(), m_confirm->text());
    if (!message.isEmpty()) {
        qor::MessageBox(message, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONWARNING, this);
        return;
    }
    QDialog::accept();
}
