#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace qor::monitor {

class MonitorState;

// The operator re-confirmation gate. No operator command leaves the client
// unless the operator has confirmed who they are (FrmConfirm) within about
// the last minute; each command that goes through restarts that minute.
//
// The client has one gate, made with the main window; every gated handler
// (the window's System button, device commands and exit, the panel
// operations window) runs Pass().
//
// The gate fails closed: a command passes only when no confirmation is due,
// or when the dialog reported an accepted entry. A confirmation no longer
// counts after a new login, and it runs out by the time elapsed since the
// last command even when no timer counts (while disconnected).
class ConfirmGate
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // Shows the confirmation dialog and calls `done` once when it has
    // closed, with true only for an accepted entry.
    using Ask = std::function<void(std::function<void(bool accepted)> done)>;

    // A confirmation lasts this long after the last command (or after the
    // entry itself) without another command.
    static constexpr qint64 LifetimeMs = 60000;
    // Ticks of the connection watch after which it declares a confirmation
    // due (a 2-second timer: 31 ticks, 60 to 62 seconds).
    static constexpr std::int32_t WatchTicks = 30;

    // A confirmation is due at first.
    explicit ConfirmGate(const MonitorState& state, Clock clock = {});
    ConfirmGate(const ConfirmGate&) = delete;
    ConfirmGate& operator=(const ConfirmGate&) = delete;

    // A confirmation is due; the outcome of the last confirmation; ticks of
    // the connection watch since the last command that went through.
    bool m_bConfirm = true;
    bool m_bconfirmok = false;
    std::int32_t timecount = 0;

    // True when the next command needs the dialog; also sets m_bConfirm when
    // the confirmation has run out or a new login came since.
    bool IsDue();

    // The gate: when no confirmation is due, `command` runs at once.
    // Otherwise `ask` shows the dialog, and `command` runs after an accepted
    // entry; a refused or cancelled one, a dialog that cannot be shown, or
    // a gate already waiting for a dialog runs `refused` instead (when
    // given). The command itself calls CommandDone() where it should.
    void Pass(const Ask& ask, std::function<void()> command, std::function<void()> refused = {});
    // A dialog is open for this gate.
    bool IsAsking() const { return m_asking; }

    // An accepted entry in the dialog.
    void Accept();
    // A refused entry, Cancel, or any other close of the dialog.
    void Refuse();
    // A gated command has acted: the count starts again.
    void CommandDone();
    // The connection watch's tick while connected: counts, and declares a
    // confirmation due after WatchTicks ticks without a command.
    void WatchTick();

private:
    const MonitorState& m_state;
    Clock m_clock;
    bool m_asking = false;
    // When the last command went through or the entry was accepted.
    qint64 m_lastActivity = 0;
    // The login under which the entry was accepted.
    std::uint64_t m_confirmedLogin = 0;
};

} // namespace qor::monitor
