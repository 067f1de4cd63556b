#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;
struct ClsSyslog;

// What the monitoring client's core needs of its main window; the main
// window implements it, tests put a recorder in.
class MonitorView
{
public:
    virtual ~MonitorView() = default;

    // Rebuilds the zone tree from colZones.
    virtual void LoadTreeNode() = 0;
    // The 100 ms timer that hands the queued log rows to the history window.
    virtual bool IsLogTimerEnabled() const = 0;
    virtual void EnableLogTimer() = 0;

    // The plan. These do nothing until a window is there.
    // Shows curZone from scratch at the current zoom.
    virtual void SetZone() { }
    // Repaints the icons of curZone; `flash` shows the state pictures.
    virtual void DrawZone(bool /*flash*/) { }
    virtual void ResizeControl() { }
    // The selection marks around a device, or hidden.
    virtual void ShowBorder(const std::shared_ptr<ClsDevice>& /*device*/, bool /*showflag*/) { }
    virtual void ClearOneBorder() { }
    // The zone at the 1-based position of colShowZones becomes the one shown;
    // a position the list does not hold changes nothing.
    virtual void SetCurrentZone(int /*index*/) { }
    // The same for a zone found by identity among the shown zones; false
    // (and nothing changed) for a zone that is not shown.
    virtual bool SetCurrentZone(const std::shared_ptr<ClsZone>& /*zone*/) { return false; }
    // The caption of the last-alarm label.
    virtual void SetWebFireInfo(const QString& /*text*/) { }
    // Panel 1 to 4 of the status bar.
    virtual void SetStatusText(int /*panel*/, const QString& /*text*/) { }

    // ---- What the event dispatch needs of the window and its dialogs ----
    // The dispatch timer's interval (TimerStatus).
    virtual void SetDispatchInterval(int /*ms*/) { }
    // Marks a zone in the zone tree for an alarm category (0x10 fire, 0x80
    // action or supervise, 0x100 fault).
    virtual void SetAlarmZone(int /*nStatus*/, const std::shared_ptr<ClsZone>& /*zone*/) { }
    // One line on top of the message log window, shown if it was hidden.
    virtual void WriteMessageLog(const QString& /*line*/) { }
    // The system message pop-up (its text shown, the pop-up shown if it was
    // hidden) and the one with the login button; and their closing.
    virtual void ShowSysMsg(const QString& /*text*/) { }
    virtual void HideSysMsg() { }
    virtual void ShowSysMsgLogin(const QString& /*text*/) { }
    virtual void HideSysMsgLogin() { }
    // The login dialog, modal: `done` gets whether it was cancelled, after
    // the dialog has stored the new login in strCurServer, strCurUser and
    // strCurPasswd. Without a window there is nobody to ask: cancelled.
    virtual void ShowLogin(std::function<void(bool /*cancelled*/)> done) { done(true); }
    // Closes the login dialog if it is open.
    virtual void CloseLogin() { }
    // The category lamps arranged for the project type (0: fire, action,
    // fault, disable; 1: fire, plant in the action lamp's place, fault,
    // disable, supervise).
    virtual void ArrangeAlarmLamps(int /*projectType*/) { }
    // The project file has been read again: `loaded` when it took the place
    // of the project on show, `zonesShown` the plans shown now.
    virtual void ProjectReloaded(bool /*loaded*/, int /*zonesShown*/) { }
    // The exit was agreed and waits for the dispatch pass; closing the main
    // window ends the program.
    virtual bool IsExitRequested() const { return false; }
    virtual void CloseMainWindow() { }
    // The log rows of a history query: the 100 ms timer off, and the history
    // window (visible or not) that takes one row.
    virtual void DisableLogTimer() { }
    virtual bool IsHistoryVisible() const { return false; }
    virtual void AddHistoryLog(const ClsSyslog& /*row*/) { }
};

} // namespace qor::monitor
