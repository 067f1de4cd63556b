#pragma once

#include "ServerDialogValidation.h"

#include <QDialog>

class CFireServerInfo;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The password prompt. Verify mode accepts the administrator or the master
// password; change mode asks for a new password twice and hands it back.
// The check box ("Don't auto run next time") is shown only for Exit System
// and is ticked when the prompt opens.
class CPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    CPasswordDlg(const CFireServerInfo& info, qor::PasswordMode mode, bool showCheckBox, QWidget* parent = nullptr);

    // The typed password (the new one in change mode).
    QString Password() const;
    bool DontRunTicked() const;

    // OK: checks the input; a message keeps the prompt open. In verify mode
    // the check runs on a worker and the prompt ends (or says why not) when
    // it answers.
    void accept() override;
    // A verify check is running.
    bool IsChecking() const { return m_bChecking; }

    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    QCheckBox* DontRunCheck() const { return m_dontRun; }
    QLabel* PasswordLabel() const { return m_passwordLabel; }
    QLabel* ConfirmLabel() const { return m_confirmLabel; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    const CFireServerInfo& m_info;
    qor::PasswordMode m_mode;
    QLabel* m_passwordLabel;
    QLabel* m_confirmLabel;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QCheckBox* m_dontRun;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_bChecking = false;
};
