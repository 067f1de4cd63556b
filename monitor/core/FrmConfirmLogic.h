#pragma once

#include "MonitorLanguage.h"

#include <QString>

#include <functional>
#include <memory>

namespace qor::monitor {

class ConfirmGate;
class MonitorState;

// The operator re-confirmation dialog without its widgets: the captions, the
// check of the typed pair and what each way of closing means to the gate.
//
// The entry is accepted when it is the logged-in user's pair (strCurUser,
// strCurPasswd) or the supervisor pair of the settings; every comparison is
// exact, letter case included, and nothing is trimmed.
class FrmConfirmLogic
{
public:
    FrmConfirmLogic(const MonitorState& state, const ModLng& texts, ConfirmGate& gate);
    ~FrmConfirmLogic();
    FrmConfirmLogic(const FrmConfirmLogic&) = delete;
    FrmConfirmLogic& operator=(const FrmConfirmLogic&) = delete;

    QString caption() const;
    QString userCaption() const;
    QString passwordCaption() const;
    QString confirmCaption() const;
    QString cancelCaption() const;
    // TextUser when the dialog opens.
    QString initialUser() const;

    // Confirm pressed. `done` runs once with the verdict: at once for the
    // logged-in pair, later (the supervisor's hashes are checked on a pool
    // thread) otherwise. Accepted: the gate is told and the dialog should
    // close. Refused: the gate is told and the confirm-error message shown;
    // the dialog stays. A press while a check runs is ignored.
    void CmdLogin(const QString& user, const QString& password, std::function<void(bool accepted)> done);
    bool IsChecking() const { return m_checking; }
    // Cancel pressed.
    void CmdCancel();
    // The dialog closes; any close but an accepted entry or Cancel counts as
    // refused.
    void Closing();

private:
    void refused();

    const MonitorState& m_state;
    const ModLng& m_texts;
    ConfirmGate& m_gate;
    bool m_closedByButton = false;
    bool m_checking = false;
    bool m_closed = false;
    // Dropped with the logic, so that a late check result finds it gone.
    std::shared_ptr<FrmConfirmLogic*> m_self;
};

} // namespace qor::monitor
