/*
 * Edits one user account. With a null account it starts blank for adding; otherwise it loads the
 * name, type and privilege of that account. OK runs checkUserInput and keeps the dialog open while
 * there is a message. The caller then reads Name, Password, Kind and Privilege. The password field
 * is never filled in, and Password() uses whether the field was modified to tell an untouched
 * password from a new one.
 */
#include "CUserDefineDlg.h"

#include "CFireServerInfo.h"
#include "CUserAccount.h"
#include "DialogLayout.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "ServerDialogValidation.h"
#include "ServerLanguage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CUserDefineDlg::CUserDefineDlg(const CFireServerInfo& info, const CUserAccount* edited, QWidget* parent)
    : QDialog(parent)
    , m_info(info)
    , m_edited(edited)
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_monitor(new QRadioButton(mc_StrMonitor, this))
    , m_control(new QRadioButton(mc_StrMonAndContrl, this))
    , m_type(new QComboBox(this))
    , m_ok(new QPushButton(gc_StrOK, this))
    , m_cancel(new QPushButton(gc_StrCancel, this))
{
    setObjectName(QStringLiteral("CUserDefineDlg"));
    setWindowTitle(mc_StrUserDef);
    m_name->setMaxLength(CUserAccount::MaxNameLength);
    m_password->setMaxLength(CUserAccount::MaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_type->addItems(qor::userTypeTexts());
    auto* privilege = new QButtonGroup(this);
    // Group ids 0 and 1 match the values Privilege() returns, and the group makes the two radio
    // buttons exclusive.
    privilege->addButton(m_monitor, 0);
    privilege->addButton(m_control, 1);
    if (edited) {
        m_name->setText(edited->m_strName);
        // userTypeIndexFor gives -1 for a stored type it cannot match, which leaves the type
        // unselected.
        m_type->setCurrentIndex(qor::userTypeIndexFor(edited->m_strUserType));
        (edited->HasControlRight() ? m_control : m_monitor)->setChecked(true);
    } else {
        // A new account starts with no type and with monitor-only privilege.
        m_type->setCurrentIndex(-1);
        m_monitor->setChecked(true);
    }
    m_ok->setDefault(true);

    auto* group = new QGroupBox(mc_StrPrivilege, this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_monitor);
    groupLayout->addWidget(m_control);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(qor::fieldRows({ { new QLabel(mc_StrUserName, this), m_name },
        { new QLabel(mc_StrPWD, this), m_password }, { new QLabel(mc_StrType, this), m_type } }));
    layout->addWidget(group);
    layout->addLayout(qor::buttonRow({ m_ok, m_cancel }));
    connect(m_ok, &QPushButton::clicked, this, &CUserDefineDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(qor::dialogUnitsToPixels(*this, 180, 130));
}

QString CUserDefineDlg::Name() const
{
    return m_name->text();
}

std::optional<QString> CUserDefineDlg::Password() const
{
    // isModified() is set only by user edits. An edit with an untouched field therefore returns
    // none, while an add always returns the text, even when it is empty.
    if (m_edited && !m_password->isModified())
        return std::nullopt;
    return m_password->text();
}

QString CUserDefineDlg::Kind() const
{
    // Position -1, or any position out of range, gives an empty kind.
    return qor::userKindAt(m_type->currentIndex());
}

int CUserDefineDlg::Privilege() const
{
    return m_control->isChecked() ? 1 : 0;
}

void CUserDefineDlg::accept()
{
    const QString message = qor::checkUserInput(m_info, Name(), m_type->currentIndex(), m_edited);
    if (!message.isEmpty()) {
        qor::MessageBox(message, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONWARNING, this);
        return;
    }
    QDialog::accept();
}
