#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace qor::monitor {

class ClsDevice;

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

// What the main window's controller needs of its window and of the dialogs
// the window opens. The window implements it; tests put a recorder in.
// Modal dialogs report back through a continuation, so nothing waits.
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
    // Ends the program: every window and timer goes.
    virtual void EndProgram() = 0;

    // The login dialog, modal; `done` gets whether it was cancelled.
    virtual void ShowLogin(std::function<void(bool cancelled)> done) = 0;
    // The operator re-confirmation dialog, modal, for the controller's gate
    // (which it tells of the entry); `done` gets whether it was accepted.
    virtual void AskConfirmation(std::function<void(bool accepted)> done) = 0;
    // The panel operations and print options window, modeless.
    virtual void ShowCntOpt() = 0;
    // The abnormal-state lists, modeless; on the 1-based tab, or as it is
    // when tab is 0.
    virtual void ShowExceptionInfo(int tab) = 0;
    // The device property window.
    virtual bool IsPropertyVisible() const = 0;
    virtual void SetPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show) = 0;
    // One line in the message log window.
    virtual void WriteMessageLog(const QString& text) = 0;
    // The hover tip: filled and placed beside the device's rectangle (plan
    // pixels at the current zoom), or hidden.
    virtual void ShowDeviceTip(const DeviceTipText& text, const QRect& device) = 0;
    virtual void HideDeviceTip() = 0;
};

} // namespace qor::monitor
