#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor::monitor {

class AlarmSounds;
class DisableList;
class FireApiLink;
class FrmExceptionInfoLogic;
class MonitorState;
class MonitorView;
class PanelAlarmActions;
class PrintQueue;
struct ClsSysEvent;
struct ModLng;

// Handles one system notice: the client's own connection to the server,
// the server's link to the panels, the panel-wide events and the progress of
// the project download. It keeps the connection and project flags, writes
// the status bar, opens and closes the connection pop-ups and the login
// dialog, logs in again after a login refused for its credentials, and
// loads the project once per completed download. A login the server turns
// away for the moment is only told: the control tries again by itself, and
// the plans and lists stay as they are.
class SystemEventProcessor
{
public:
    // Event types.
    static constexpr std::int32_t Connection = 1;
    static constexpr std::int32_t Panel = 2;
    static constexpr std::int32_t Download = 3;
    static constexpr std::int32_t DeviceCount = 4;
    // Connection values.
    static constexpr std::int32_t Connected = 0;
    static constexpr std::int32_t LoginRefused = 6;
    static constexpr std::int32_t ConnectFailed = 7;
    static constexpr std::int32_t LoginRefusedForNow = 8;
    static constexpr std::int32_t Relogin = 71;
    // Panel values.
    static constexpr std::int32_t PanelReset = 3;
    static constexpr std::int32_t PanelMute = 5;
    static constexpr std::int32_t SoundersSilenced = 9;
    static constexpr std::int32_t SoundersResounded = 10;
    static constexpr std::int32_t Evacuation = 11;

    // The status bar, the pop-ups, the login dialog and the message log are
    // `main`'s. Panel-wide events reach the alarm state through `alarms`, a
    // panel's mute the alarm sound through `sounds`; its line goes to
    // `printer`. A login's device stream brings the group isolations the
    // panels hold to `disables`. The recounts (after a project load, at the
    // end of a login's stream) are those of `lists`, the abnormal-state
    // list's logic.
    SystemEventProcessor(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main,
        PanelAlarmActions& alarms, AlarmSounds& sounds, PrintQueue& printer, DisableList& disables,
        FrmExceptionInfoLogic& lists);

    // Handles the notice; `done` runs when it is through (after the login
    // dialog). A null record is done at once.
    void ProcessSysEvent(const std::shared_ptr<ClsSysEvent>& ev, std::function<void()> done);

    // The status bar text of a connection value, without the prefix.
    QString ConnectionText(std::int32_t value) const;

private:
    void SetStatus(const QString& text);
    void ReloginRoad(std::int32_t value, const QString& text, std::function<void()> done);
    void TellRefusedForNow(const QString& reason);
    void PanelEvent(const ClsSysEvent& ev, std::function<void()> done);
    void DownloadEvent(std::int32_t kilobytesLeft);
    void HidePopups();

    MonitorState& m_state;
    FireApiLink& m_link;
    const ModLng& m_texts;
    MonitorView& m_main;
    PanelAlarmActions& m_alarms;
    AlarmSounds& m_sounds;
    PrintQueue& m_printer;
    DisableList& m_disables;
    FrmExceptionInfoLogic& m_lists;
};

} // namespace qor::monitor
