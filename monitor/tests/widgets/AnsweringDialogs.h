#pragma once

#include "DialogOpener.h"
#include "FrmConfirm.h"
#include "FrmLogin.h"

#include <functional>

namespace widgettest {

// The login and the re-confirmation of a client under test, answered by the
// test: a kind of dialog with an answer set is shown (modal, as on the
// screen) and handed to it; a kind without one is refused, as where nobody
// can answer. Counts the dialogs shown of each kind.
class AnsweringDialogs final : public qor::monitor::DialogOpener
{
public:
    std::function<void(qor::monitor::FrmLogin&)> login;
    std::function<void(qor::monitor::FrmConfirm&)> confirm;
    int loginsShown = 0;
    int confirmsShown = 0;

    bool open(qor::monitor::FrmLogin& dialog) override { return answer(dialog, login, loginsShown); }
    bool open(qor::monitor::FrmConfirm& dialog) override { return answer(dialog, confirm, confirmsShown); }

private:
    template <class Dialog> static bool answer(Dialog& dialog, const std::function<void(Dialog&)>& with, int& shown)
    {
        if (!with)
            return false;
        ++shown;
        dialog.show();
        with(dialog);
        return true;
    }
};

} // namespace widgettest
