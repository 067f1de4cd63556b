#pragma once

#include <QString>

#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;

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
};

} // namespace qor::monitor
