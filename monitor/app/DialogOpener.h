#pragma once

namespace qor::monitor {

class FrmConfirm;
class FrmLogin;

// Puts the modal dialogs that ask the operator (the login, the
// re-confirmation) before whoever answers them. The program shows them on
// the screen (ScreenDialogs); the widget tests answer them themselves. The
// asker has made the dialog modal, deleted once closed, and tells its end
// to whoever asked.
class DialogOpener
{
public:
    virtual ~DialogOpener() = default;

    // Shows `dialog`; false, without showing it, when nobody can answer it:
    // the asker then ends it at once (a login as closed, a confirmation as
    // refused).
    virtual bool open(FrmLogin& dialog) = 0;
    virtual bool open(FrmConfirm& dialog) = 0;
};

} // namespace qor::monitor
