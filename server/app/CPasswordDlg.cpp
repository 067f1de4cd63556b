#include "CPasswordDlg.h"

#include "CFireServerInfo.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "ServerLanguage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    m_confirmLabel->setText(change ? mc_StrConfirmPWD : QString());
    for (QLineEdit* edit : { m_password, m_confirm }) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(qor::MaxPromptPasswordLength);
    }
    m_confirm->setVisible(change);
    m_dontRun->setChecked(true);
    m_dontRun->setVisible(showCheckBox);
    m_ok->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(m_passwordLabel, 0, 0);
    fields->addWidget(m_password, 0, 1);
    fields->addWidget(m_confirmLabel, 1, 0);
    fields->addWidget(m_confirm, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontRun);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CPasswordDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPasswordDlg::reject);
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
    const QString message = qor::checkPasswordInput(m_info, m_mode, m_password->text(), m_confirm->text());
    if (!message.isEmpty()) {
        qor::MessageBox(message, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONWARNING, this);
        return;
    }
    QDialog::accept();
}
