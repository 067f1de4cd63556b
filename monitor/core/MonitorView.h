#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;
struct ClsSyslog;

// The category lamps of the main window, each with its label under it.
enum class AlarmLamp { Fire, Action, Plant, Supervise, Fault, Disable };

// What the monitoring client's core needs of its main window: the one face
// of the main window towards the event dispatch, the connection watch, the
// project loader, the alarm indication, the zone tree, the abnormal-state
// list and the panel alarm handling. The client's composition implements
// it, each call going to the part that does it; tests put a recorder in.
// Every call is required: nothing the window must do is left to a silent
// default. The zone on show and its paging position are in MonitorState.
class MonitorView
{
public:
    virtual ~MonitorView() = default;

    // Rebuilds the zone tree from colZones.
    virtual void LoadTreeNode() = 0;
    // The 100 ms timer that hands the queued log rows to the history window.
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
    // The log rows of a history query: the 100 ms timer off, and the history
    // window (visible or not) that takes one row.
    virtual void DisableLogTimer() = 0;
    virtual bool IsHistoryVisible() const = 0;
    virtual void AddHistoryLog(const ClsSyslog& row) = 0;
};

} // namespace qor::monitor
