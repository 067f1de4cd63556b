#pragma once

#include <QString>

namespace qor::monitor {

// What the main window's controller needs of its widgets: each call says
// what changed, and the window shows it as the controller now holds it. The
// window implements it; tests put a recorder in. What the controller has
// the window's parts do (dialogs, timers' work, the end of the program)
// goes through MonitorView.
class FrmMainView
{
public:
    virtual ~FrmMainView() = default;

    // The plan buffer, canvas size, scroll bars or selection marks changed:
    // show them as the controller now holds them.
    virtual void PlanChanged() = 0;
    // The panes (tree width, splitter band, plan area, fold picture) changed.
    virtual void PanesChanged() = 0;
    // The captions, the check box's value and the menus' items changed.
    virtual void ControlsChanged() = 0;
    // Panel 1 to 4 of the status bar.
    virtual void SetStatusText(int panel, const QString& text) = 0;
    virtual void PopupDeviceMenu() = 0;
    virtual void PopupZoneMenu() = 0;
    // The window's pointer: the four-headed move pointer while the plan is
    // dragged, else the arrow.
    virtual void SetMovePointer(bool moving) = 0;
    // Shown covering the screen.
    virtual void ShowMaximized() = 0;
    // Closes the window (the close request runs, and with it the end of the
    // program when it goes ahead).
    virtual void CloseWindow() = 0;
};

} // namespace qor::monitor
