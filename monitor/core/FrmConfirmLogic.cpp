/*
 * Checks a re-confirmation entry against the logged-in pair at once, or against the stored
 * supervisor pair through a later hash check, and answers the ConfirmGate with Accept or Refuse.
 * m_checking ignores a second press while a supervisor check runs. m_closed makes a result that
 * arrives after the dialog closed do nothing. m_closedByButton keeps Closing from refusing after
 * Confirm or Cancel has already answered the gate.
 */
#include "FrmConfirmLogic.h"

#include "ConfirmGate.h"
#include "MessageBox.h"
#include "MonitorState.h"
#include "PasswordCheck.h"
#include "PasswordHash.h"
#include "SupervisorSettings.h"

namespace qor::monitor {

FrmConfirmLogic::FrmConfirmLogic(const MonitorState& state, const ModLng& texts, ConfirmGate& gate)
    : m_state(state)
    , m_texts(texts)
    , m_gate(gate)
    , m_self(std::make_shared<FrmConfirmLogic*>(this))
{
}

FrmConfirmLogic::~FrmConfirmLogic()
{
    *m_self = nullptr;
}

QString FrmConfirmLogic::caption() const
{
    return m_texts.mc_StrConfirm;
}

QString FrmConfirmLogic::userCaption() const
{
    return m_texts.mc_StrUser + QLatin1Char(':');
}

QString FrmConfirmLogic::passwordCaption() const
{
    return m_texts.mc_StrPassed + QLatin1Char(':');
}

QString FrmConfirmLogic::confirmCaption() const
{
    return m_texts.mc_StrConfirm;
}

QString FrmConfirmLogic::cancelCaption() const
{
    return m_texts.mc_StrCancel;
}

QString FrmConfirmLogic::initialUser() const
{
    return m_state.strCurUser;
}

void FrmConfirmLogic::CmdLogin(const QString& user, const QString& password, std::function<void(bool accepted)> done)
{
    if (m_checking)
        return;
    // Both compared whatever the first gives, so the time says nothing of it.
    const bool loggedInPair = (int(constantTimeEquals(user.toUtf8(), m_state.strCurUser.toUtf8()))
                                  & int(constantTimeEquals(password.toUtf8(), m_state.strCurPasswd.toUtf8())))
        != 0;
    if (loggedInPair) {
        m_closedByButton = true;
        m_gate.Accept();
        done(true);
        return;
    }
    // Without a stored supervisor pair, the entry is refused at once and no hash check runs.
    const settings::SupervisorPair supervisor = settings::storedSupervisor();
    if (!supervisor.isSet()) {
        refused();
        done(false);
        return;
    }
    m_checking = true;
    std::weak_ptr<FrmConfirmLogic*> self = m_self;
    // The outer lambda computes the check; the closure it returns applies the verdict, and only
    // that closure touches the logic or the gate.
    qor::hashLater(nullptr, [self, supervisor, user, password, done = std::move(done)]() -> std::function<void()> {
        const settings::SupervisorCheck check = settings::checkSupervisor(supervisor, user, password);
        return [self, check, done] {
            // The rehashed pair is stored even when the dialog is already gone, because this runs
            // before the liveness check.
            settings::storeRehashed(check);
            const auto alive = self.lock();
            if (!alive || !*alive || (*alive)->m_closed)
                return;
            FrmConfirmLogic& logic = **alive;
            logic.m_checking = false;
            if (check.matched) {
                logic.m_closedByButton = true;
                logic.m_gate.Accept();
                done(true);
            } else {
                logic.refused();
                done(false);
            }
        };
    });
}

void FrmConfirmLogic::CmdCancel()
{
    m_closedByButton = true;
    m_closed = true;
    m_checking = false;
    m_gate.Refuse();
}

void FrmConfirmLogic::Closing()
{
    // A check still running ends with the dialog.
    m_closed = true;
    m_checking = false;
    // Confirm and Cancel have already told the gate, so only a close by some other means refuses
    // here.
    if (!m_closedByButton)
        m_gate.Refuse();
}

void FrmConfirmLogic::refused()
{
    m_gate.Refuse();
    MessageBox(m_texts.mc_StrConfirmErr + QLatin1Char('!'), m_texts.mc_StrMsgTitle, MB_OK);
}

} // namespace qor::monitor
