#include "DialogParts.h"

#include "ConfirmGate.h"
#include "FrmConfirm.h"
#include "FrmLogin.h"
#include "FrmLoginLogic.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "PrintSettings.h"

#include <QObject>

namespace qor::monitor {

namespace {

// Owned by the window: the gate works on the window's own three values, so
// the connection watch and the commands see one confirmation state.
class DialogParts : public QObject
{
public:
    explicit DialogParts(FrmMain& window)
        : QObject(&window)
        , m_gate(
              window.logic().state(), window.logic().m_bConfirm, window.logic().m_bconfirmok, window.logic().timecount)
    {
        FrmMainLogic& logic = window.logic();
        MonitorState& state = logic.state();
        ModLng& texts = logic.texts();
        FrmMain* owner = &window;
        ConfirmGate* gate = &m_gate;

        window.dialogs.showLogin = [owner, &state, &texts](std::function<void(bool cancelled)> done) {
            // Closing the window box keeps the values the program had, so
            // only Cancel counts as cancelled.
            FrmLogin::Ask(owner, state, texts,
                [done = std::move(done)](FrmLogin::Result result) { done(result == FrmLogin::Result::Cancel); });
        };
        logic.hooks.acceptLogin = [&state, &texts](const UnattendedLogin& login) {
            FrmLoginLogic(state, texts).CmdLogin(login.server, login.user, login.password);
        };
        logic.hooks.readPrintOptions = [&state] { ReadPrintIni(state); };
        logic.hooks.confirmGate
            = [owner, &state, &texts, gate](std::function<void()> passed, std::function<void()> refused) {
                  gate->Pass(FrmConfirm::Asker(owner, state, texts, *gate), std::move(passed), std::move(refused));
              };
    }

private:
    ConfirmGate m_gate;
};

} // namespace

void InstallDialogs(FrmMain& window)
{
    new DialogParts(window);
}

} // namespace qor::monitor
