/*
 * Gives MonitorView a full set of overrides with empty bodies or fixed answers. Every query
 * answers false, so the logic under test sees no log timer running, no locked zone, no visible
 * history or property pane and no exit request. Both dialog calls run their continuation before
 * they return, so a test needs no event loop to reach what follows them.
 */
#pragma once

#include "MonitorView.h"

// A main window for tests that look at a few of its calls: every call does
// nothing (a login request counts as cancelled, a re-confirmation as
// refused); a test's recorder derives from it and records the calls it
// checks.
class QuietMonitorView : public qor::monitor::MonitorView
{
public:
    void LoadTreeNode() override { }
    // The log timer always reads as off, whatever EnableLogTimer was asked before.
    bool IsLogTimerEnabled() const override { return false; }
    void EnableLogTimer() override { }
    void SetZone() override { }
    void DrawZone(bool) override { }
    void ResizeControl() override { }
    void ShowBorder(const std::shared_ptr<qor::monitor::ClsDevice>&, bool) override { }
    void ClearOneBorder() override { }
    void SetCurrentZone(int) override { }
    // The overload taking a zone reports that no zone was selected, whatever zone it is given.
    bool SetCurrentZone(const std::shared_ptr<qor::monitor::ClsZone>&) override { return false; }
    bool IsZoneLocked() const override { return false; }
    void SetCheckAuto(bool) override { }
    void SetWebFireInfo(const QString&) override { }
    void SetFireInfoColour(std::int32_t) override { }
    void SetLampColour(qor::monitor::AlarmLamp, std::int32_t) override { }
    void SetStatusText(int, const QString&) override { }
    void SetSoundWarning(const QString&) override { }
    void SetDispatchInterval(int) override { }
    void SetAlarmZone(int, const std::shared_ptr<qor::monitor::ClsZone>&) override { }
    void WriteMessageLog(const QString&) override { }
    void ShowSysMsg(const QString&) override { }
    void HideSysMsg() override { }
    void ShowSysMsgLogin(const QString&) override { }
    void HideSysMsgLogin() override { }
    // The continuation runs inside ShowLogin itself, so the caller's code after the dialog has
    // already run when this call returns.
    void ShowLogin(std::function<void(bool)> done) override { done(true); }
    void CloseLogin() override { }
    void ArrangeAlarmLamps(int) override { }
    void ProjectReloaded(bool, int) override { }
    bool IsExitRequested() const override { return false; }
    void CloseMainWindow() override { }
    bool IsHistoryVisible() const override { return false; }
    void AddHistoryLog(const qor::monitor::ClsSyslog&) override { }
    void ShowAlarmCounts(int, const qor::monitor::AlarmCounts&) override { }
    void StartTimers() override { }
    void StopTimers() override { }
    void RefreshAlarmLabels() override { }
    void StopSound() override { }
    // The continuation runs at once with accepted false, so the caller sees the refusal before
    // AskConfirmation returns.
    void AskConfirmation(std::function<void(bool)> done) override { done(false); }
    void ShowCntOpt() override { }
    void ShowExceptionInfo(int) override { }
    bool IsPropertyVisible() const override { return false; }
    void SetPropertyDevice(const std::shared_ptr<qor::monitor::ClsDevice>&, bool) override { }
    void ShowDeviceTip(const qor::monitor::DeviceTipText&, const QRect&) override { }
    void HideDeviceTip() override { }
    void EndProgram() override { }
};
