#pragma once

#include "FrmLoginLogic.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::monitor {

class DialogOpener;

// The login dialog: server, user name and password. Open it with open()
// (modal, without a nested event loop) or through Ask().
class FrmLogin : public QDialog
{
    Q_OBJECT
public:
    // How the dialog ended: Login took the values; Cancel asks the caller
    // to end (at start-up, the program); Closed (the window box) stores
    // nothing and the caller goes on with the values it had.
    enum class Result { Login, Cancel, Closed };

    FrmLogin(MonitorState& state, const ModLng& texts, QWidget* parent = nullptr);

    Result outcome() const { return m_result; }

    // A new dialog modal over `owner`, put before the operator by `opener`;
    // `done` is called once it has closed. When nobody can answer it, it
    // ends as Closed at once. The dialog shown, or null.
    static FrmLogin* Ask(QWidget* owner, DialogOpener& opener, MonitorState& state, const ModLng& texts,
        std::function<void(Result)> done);

    void reject() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextServer = nullptr;
    QLineEdit* TextUser = nullptr;
    QLineEdit* TextPasswd = nullptr;
    QPushButton* CmdLogin = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    FrmLoginLogic m_logic;
    Result m_result = Result::Closed;
};

} // namespace qor::monitor
