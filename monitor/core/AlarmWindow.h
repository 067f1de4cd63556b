#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;

// The category lamps of the main window, each with its label under it.
enum class AlarmLamp { Fire, Action, Plant, Supervise, Fault, Disable };

// What the alarm indication, the zone tree, the panel alarm handling and the
// abnormal-state list need of the main window: the zone on show, the view
// lock, the plan, the lamps and the labels. The main window implements it;
// tests record the calls.
class AlarmWindow
{
public:
    virtual ~AlarmWindow() = default;

    // The zone on show (null before any) and its 1-based position in
    // colShowZones, which paging and the automatic cycling move on from.
    virtual std::shared_ptr<ClsZone> curZone() const = 0;
    virtual void setCurZone(const std::shared_ptr<ClsZone>& zone) = 0;
    virtual int curShowZone() const = 0;
    virtual void setCurShowZone(int position) = 0;
    // The operator switched the automatic zone cycling off.
    virtual bool zoneLocked() const = 0;
    // Unticks the "Auto" box: the view stays on the zone it is shown.
    virtual void uncheckAuto() = 0;
    // Ticks it: the automatic cycling runs.
    virtual void unlockZone() = 0;
    // The alarm tick's counter (0 to 6; the paging sets it back to 0) and
    // the flash phase it hands to DrawZone.
    virtual int drawTick() const = 0;
    virtual void setDrawTick(int tick) = 0;
    virtual bool flashOn() const = 0;
    virtual void setFlashOn(bool on) = 0;
    // A device is selected on the plan.
    virtual bool hasSelectedDevice() const = 0;

    // The plan: shows curZone from scratch; repaints its icons in the flash
    // phase; hides the selected device's marks; frames a device.
    virtual void SetZone() = 0;
    virtual void DrawZone(bool flashOn) = 0;
    virtual void ClearOneBorder() = 0;
    virtual void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool show) = 0;

    // Lamps and labels (colours are OLE values 0x00BBGGRR).
    virtual void setLampColour(AlarmLamp lamp, std::int32_t colour) = 0;
    virtual void setFireInfo(const QString& text) = 0;
    virtual void setFireInfoColour(std::int32_t colour) = 0;
    // Panel 3 (the zone chosen in the tree) and 4 (the last alarm) of the
    // status bar.
    virtual void setStatusText(int panel, const QString& text) = 0;

    // A line in the message log window.
    virtual void writeMessageLog(const QString& line) = 0;
    // The plan area laid out again after a panel reset.
    virtual void relayout() = 0;
};

} // namespace qor::monitor
