#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;
struct AlarmCounts;
struct ClsSyslog;

// The category lamps of the main window, each with its label under it.
enum class AlarmLamp { Fire, Action, Plant, Supervise, Fault, Disable };

// The device's data as the hover tip shows it.
struct DeviceTipText {
    QString deviceNumber;
    QString controllerId;
    QString loopNumber;
    QString zoneNumber;
    QString location;
    QString deviceType;
    QString status;
};

// The monitoring client's main window as its parts see it: the one face of
// the main window towards the event dispatch, the connection watch, the
// project loader, the alarm indication, the zone tree, the abnormal-state
// list and the panel alarm handling; and the parts as the window's own
// controller (FrmMainLogic) sees them: its timers' work, its dialogs, the
// end of the program. The client's composition implements it, each call
// going to the part that does it; tests put a recorder in. Every call is
// required: nothing the window must do is left to a silent default. The
// zone on show and its paging position are in MonitorState.
class MonitorView
{
public:
    virtual ~MonitorView() = default;

    // Rebuilds the zone tree from colZones.
    virtual void LoadTreeNode() = 0;
    // The 100 ms timer that hands the queued log rows to the history window:
    // the control's wrapper starts it when rows come (the connection watch,
    // whose timer it is, stops it once none are left).
    virtual bool IsLogTimerEnabled() const = 0;
    virtual void EnableLogTimer() = 0;

    // The plan.
    // Shows curZone from scratch at the current zoom.
    virtual void SetZone() = 0;
    // Repaints the icons of curZone; `flash` shows the state pictures.
    virtual void DrawZone(bool flash) = 0;
    virtual void ResizeControl() = 0;
    // The selection marks around a device, or hidden.
    virtual void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool showflag) = 0;
    virtual void ClearOneBorder() = 0;
    // "Show this zone": the zone at the 1-based position of colShowZones
    // becomes the one shown and the paging position moves there; a position
    // the list does not hold changes nothing.
    virtual void SetCurrentZone(int index) = 0;
    // The same for a zone found by identity among the shown zones; false
    // (and nothing changed) for a zone that is not shown.
    virtual bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) = 0;
    // The "Auto" box: unticked, the operator keeps the view on the zone it
    // shows (the automatic zone cycling is off).
    virtual bool IsZoneLocked() const = 0;
    virtual void SetCheckAuto(bool ticked) = 0;

    // The top strip: the caption of the last-alarm label and its colour, and
    // the category lamps (colours are OLE values 0x00BBGGRR).
    virtual void SetWebFireInfo(const QString& text) = 0;
    virtual void SetFireInfoColour(std::int32_t colour) = 0;
    virtual void SetLampColour(AlarmLamp lamp, std::int32_t colour) = 0;
    // Panel 1 to 4 of the status bar.
    virtual void SetStatusText(int panel, const QString& text) = 0;
    // The status bar's warning that the alarm sounds are not heard; empty
    // when they are.
    virtual void SetSoundWarning(const QString& text) = 0;

    // ---- What the event dispatch needs of the window and its dialogs ----
    // The dispatch timer's interval (TimerStatus).
    virtual void SetDispatchInterval(int ms) = 0;
    // Marks a zone in the zone tree for an alarm category (0x10 fire, 0x80
    // action or supervise, 0x100 fault).
    virtual void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone) = 0;
    // One line on top of the message log window, shown if it was hidden.
    virtual void WriteMessageLog(const QString& line) = 0;
    // The system message pop-up (its text shown, the pop-up shown if it was
    // hidden) and the one with the login button; and their closing.
    virtual void ShowSysMsg(const QString& text) = 0;
    virtual void HideSysMsg() = 0;
    virtual void ShowSysMsgLogin(const QString& text) = 0;
    virtual void HideSysMsgLogin() = 0;
    // The login dialog, modal: `done` gets whether it was cancelled, after
    // the dialog has stored the new login in strCurServer, strCurUser and
    // strCurPasswd.
    virtual void ShowLogin(std::function<void(bool cancelled)> done) = 0;
    // Closes the login dialog if it is open.
    virtual void CloseLogin() = 0;
    // The category lamps arranged for the project type (0: fire, action,
    // fault, disable; 1: fire, plant in the action lamp's place, fault,
    // disable, supervise).
    virtual void ArrangeAlarmLamps(int projectType) = 0;
    // The project file has been read again: `loaded` when it took the place
    // of the project on show, `zonesShown` the plans shown now.
    virtual void ProjectReloaded(bool loaded, int zonesShown) = 0;
    // The exit was agreed and waits for the dispatch pass; closing the main
    // window ends the program.
    virtual bool IsExitRequested() const = 0;
    virtual void CloseMainWindow() = 0;
    // The history window (visible or not) that takes the log rows of a
    // history query, one at a time.
    virtual bool IsHistoryVisible() const = 0;
    virtual void AddHistoryLog(const ClsSyslog& row) = 0;

    // The counts of the last recount beside the lamps of the project type
    // (the alarm indication's tick).
    virtual void ShowAlarmCounts(int projectType, const AlarmCounts& counts) = 0;

    // ---- What the window's controller has its parts do -------------------
    // The parts' timers that the window runs: TimerStatus (the event
    // dispatch), TimerDraw (the alarm indication) and TimerConnect (the
    // connection watch) start, in that order, once the login is done;
    // stopped, with Timerlog, nothing of the parts runs from a timer.
    virtual void StartTimers() = 0;
    virtual void StopTimers() = 0;
    // The alarm labels in their state without alarms (start-up).
    virtual void RefreshAlarmLabels() = 0;
    // Stops any looping alarm sound (the end of the program).
    virtual void StopSound() = 0;
    // The operator re-confirmation dialog, modal, for the one gate (which it
    // tells of the entry); `done` gets whether it was accepted.
    virtual void AskConfirmation(std::function<void(bool accepted)> done) = 0;
    // The panel operations and print options window, modeless.
    virtual void ShowCntOpt() = 0;
    // The abnormal-state lists, modeless; on the 1-based tab, or as they are
    // when tab is 0.
    virtual void ShowExceptionInfo(int tab) = 0;
    // The device property window: whether it is on show; the device it
    // shows, brought up when `show`.
    virtual bool IsPropertyVisible() const = 0;
    virtual void SetPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show) = 0;
    // The hover tip: filled and placed beside the device's rectangle (plan
    // pixels at the current zoom), or hidden.
    virtual void ShowDeviceTip(const DeviceTipText& text, const QRect& device) = 0;
    virtual void HideDeviceTip() = 0;
    // The main window has closed: every window and timer goes and the
    // program ends.
    virtual void EndProgram() = 0;
};

} // namespace qor::monitor
