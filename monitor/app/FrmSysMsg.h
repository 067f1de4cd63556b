#pragma once

#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

namespace qor::monitor {

class MonitorState;
struct ModLng;

// The system message pop-up: one centred line on a red panel, borderless.
// It offers no way to close it; the code that showed it closes it.
class FrmSysMsg : public QWidget
{
    Q_OBJECT
public:
    explicit FrmSysMsg(QWidget* parent = nullptr);

    void setMessage(const QString& text);

    QFrame* Frame1 = nullptr;
    QLabel* msg = nullptr;

protected:
    // The panel's layout; the login variant adds its button to it.
    QGridLayout* m_grid = nullptr;
};

// The same pop-up with a Login button, which asks the client to log in
// again and closes the pop-up.
class FrmSysMsgLogin : public FrmSysMsg
{
    Q_OBJECT
public:
    FrmSysMsgLogin(MonitorState& state, const ModLng& texts, QWidget* parent = nullptr);

    QPushButton* CmdRelogin = nullptr;
};

} // namespace qor::monitor
