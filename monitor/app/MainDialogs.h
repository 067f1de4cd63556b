#pragma once

#include "ConfirmGate.h"
#include "FrmCntOpt.h"
#include "FrmDevice.h"
#include "FrmHistory.h"
#include "FrmLogin.h"
#include "FrmMsgBox.h"
#include "FrmProperty.h"
#include "FrmSysMsg.h"
#include "MonitorView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qor::monitor {

class AlarmSounds;
class ClsDevice;
class DialogOpener;
class DisableList;
struct ClsSyslog;
class FrmMain;

// The main window's dialogs and pop-ups: the login, the re-confirmation,
// the panel operations, the device property window, the message log, the
// hover tip, the history window with the log rows it is sent, and the system
// message pop-ups. Each modeless window is made when first needed, owned by
// the main window, at most one of each; they go before the main window does.
// It is the main window as the panel operations window sees it.
class MainDialogs : public QObject, private FrmCntOptLogic::Host
{
public:
    // The panel operations window keeps `disables`, the disable list. The
    // login and the re-confirmation are put before the operator by `opener`.
    MainDialogs(FrmMain& window, AlarmSounds& sounds, DisableList& disables, DialogOpener& opener);
    ~MainDialogs() override;

    // The login dialog, modal: `done` gets whether it was cancelled; Cancel
    // also closes the main window, at start-up or when asked to log in again.
    void showLogin(std::function<void(bool cancelled)> done);
    // The operator re-confirmation dialog over the main window.
    void askConfirmation(std::function<void(bool accepted)> done);
    void showCntOpt();
    bool isPropertyVisible() const;
    void setPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show);
    // One line on top of the message log window; a new one opens at the
    // bottom of the plan.
    void writeMessageLog(const QString& line);
    // The hover tip beside the device's rectangle on the plan, or hidden.
    void showDeviceTip(const DeviceTipText& text, const QRect& device);
    void hideDeviceTip();
    // The system message pop-ups (plain, and with the login button): shown
    // with their text, or hidden.
    void showSysMsg(const QString& text);
    void hideSysMsg();
    void showSysMsgLogin(const QString& text);
    void hideSysMsgLogin();
    // Closes the login dialog if it is open.
    void closeLogin();
    // The history window and the log rows it takes.
    bool isHistoryVisible() const;
    void addHistoryLog(const ClsSyslog& row);

    FrmCntOpt* cntOpt() const { return m_cntOpt; }
    FrmHistory* history() const { return m_history; }
    FrmProperty* property() const { return m_property; }
    FrmMsgBox* msgBox() const { return m_msgBox; }
    FrmDevice* deviceTip() const { return m_tip; }
    FrmSysMsg* sysMsg() const { return m_sysMsg; }
    FrmSysMsgLogin* sysMsgLogin() const { return m_sysMsgLogin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCurrentPanel(std::uint8_t panel) override;
    void silenceClient() override;
    void showHistory() override;
    bool realTimePrinterPresent() const override;
    FrmDevice* tip();
    void showBanner(FrmSysMsg* popup, const QString& text);

    FrmMain& m_window;
    AlarmSounds& m_sounds;
    DisableList& m_disables;
    DialogOpener& m_opener;
    ConfirmGate& m_gate;
    QPointer<FrmLogin> m_login;
    QPointer<FrmCntOpt> m_cntOpt;
    QPointer<FrmHistory> m_history;
    QPointer<FrmProperty> m_property;
    QPointer<FrmMsgBox> m_msgBox;
    QPointer<FrmDevice> m_tip;
    QPointer<FrmSysMsg> m_sysMsg;
    QPointer<FrmSysMsgLogin> m_sysMsgLogin;
};

} // namespace qor::monitor
