/*
 * Shows the login and confirmation dialogs without blocking; open returns false and shows nothing
 * when there is no display.
 */
#include "ScreenDialogs.h"

#include "FrmConfirm.h"
#include "FrmLogin.h"
#include "MessageBox.h"

namespace qor::monitor {

namespace {

bool showOnScreen(QDialog& dialog)
{
    if (!hasDisplay())
        return false;
    dialog.show();
    return true;
}

} // namespace

bool ScreenDialogs::open(FrmLogin& dialog)
{
    return showOnScreen(dialog);
}

bool ScreenDialogs::open(FrmConfirm& dialog)
{
    return showOnScreen(dialog);
}

} // namespace qor::monitor
