#pragma once

#include <QDialog>

#include <optional>

class CFireServerInfo;
class CUserAccount;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Edits one account: adds a new one (no account given) or changes one.
// The stored password is a hash, so an edit starts with an empty password
// field and leaves the password as it is unless something is typed there.
class CUserDefineDlg : public QDialog
{
    Q_OBJECT
public:
    CUserDefineDlg(const CFireServerInfo& info, const CUserAccount* edited, QWidget* parent = nullptr);

    QString Name() const;
    // The new password; none when an edit left the field untouched.
    std::optional<QString> Password() const;
    // The account kind of the chosen type ("Local", "Remote", "QorAPI", "QorOPC").
    QString Kind() const;
    int Privilege() const;

    void accept() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QRadioButton* MonitorRadio() const { return m_monitor; }
    QRadioButton* ControlRadio() const { return m_control; }
    QComboBox* TypeCombo() const { return m_type; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    const CFireServerInfo& m_info;
    const CUserAccount* m_edited;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QRadioButton* m_monitor;
    QRadioButton* m_control;
    QComboBox* m_type;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
