#pragma once

#include "FrmMainView.h"
#include "QuietMonitorView.h"
#include "StatusText.h"

#include <QStringList>

#include <functional>
#include <memory>

// The main window's side of the controller, recorded: its widgets and what
// its parts were asked to do, and the answers the test chose for the
// dialogs.
class FakeFrmMainView : public qor::monitor::FrmMainView, public QuietMonitorView
{
public:
    QStringList calls; // the names of the calls, in order
    int planChanges = 0;
    QString status[5];
    qor::monitor::DeviceTipText tip;
    QRect tipDevice;
    QStringList messageLog;
    int exceptionTab = -1;
    std::shared_ptr<qor::monitor::ClsDevice> propertyDevice;
    bool propertyVisible = false;
    int alarmLabelRefreshes = 0;
    int soundStops = 0;
    bool partTimersOn = false;

    // The login dialog: cancelled or not; what it stores before it returns.
    bool loginCancelled = false;
    std::function<void()> onLogin;
    // The re-confirmation dialog's entry: the test tells the gate of it.
    std::function<void()> onConfirm;

    // ---- The widgets ----------------------------------------------------
    void PlanChanged() override { ++planChanges; }
    void PanesChanged() override { calls << "PanesChanged"; }
    void ControlsChanged() override { }
    // The whole text, as a pane with room shows it: the short forms are the
    // status bar's, checked with it.
    void SetStatusText(int panel, const QString& text) override { status[panel] = qor::monitor::WholeForm(text); }
    void PopupDeviceMenu() override { calls << "PopupDeviceMenu"; }
    void PopupZoneMenu() override { calls << "PopupZoneMenu"; }
    void SetMovePointer(bool moving) override { calls << (moving ? "MovePointer" : "ArrowPointer"); }
    void ShowMaximized() override { calls << "ShowMaximized"; }
    void CloseWindow() override { calls << "CloseWindow"; }

    // ---- The parts ------------------------------------------------------
    void RefreshAlarmLabels() override { ++alarmLabelRefreshes; }
    void StopSound() override { ++soundStops; }
    void StartTimers() override { partTimersOn = true; }
    void StopTimers() override { partTimersOn = false; }
    void EndProgram() override { calls << "EndProgram"; }
    void ShowLogin(std::function<void(bool cancelled)> done) override
    {
        calls << "ShowLogin";
        if (onLogin)
            onLogin();
        done(loginCancelled);
    }
    void AskConfirmation(std::function<void(bool accepted)> done) override
    {
        calls << "ShowConfirm";
        if (onConfirm)
            onConfirm();
        done(true);
    }
    void ShowCntOpt() override { calls << "ShowCntOpt"; }
    void ShowExceptionInfo(int tab) override
    {
        calls << "ShowExceptionInfo";
        exceptionTab = tab;
    }
    bool IsPropertyVisible() const override { return propertyVisible; }
    void SetPropertyDevice(const std::shared_ptr<qor::monitor::ClsDevice>& device, bool show) override
    {
        calls << (show ? "ShowProperty" : "SetPropertyDevice");
        propertyDevice = device;
    }
    void WriteMessageLog(const QString& text) override { messageLog << text; }
    void ShowDeviceTip(const qor::monitor::DeviceTipText& text, const QRect& device) override
    {
        calls << "ShowDeviceTip";
        tip = text;
        tipDevice = device;
    }
    void HideDeviceTip() override { calls << "HideDeviceTip"; }
};
