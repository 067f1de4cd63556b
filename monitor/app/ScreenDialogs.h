#pragma once

#include "DialogOpener.h"

namespace qor::monitor {

// The program's dialogs go on the screen. Without a display nobody can
// answer them: an unattended client is never held by a dialog.
class ScreenDialogs final : public DialogOpener
{
public:
    bool open(FrmLogin& dialog) override;
    bool open(FrmConfirm& dialog) override;
};

} // namespace qor::monitor
