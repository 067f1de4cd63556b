#pragma once

#include <functional>

class QDialog;

namespace qor {

// Runs a dialog of the server modally and returns how it ended
// (QDialog::Accepted or Rejected). Without a display nobody can answer, so
// a dialog ends as cancelled at once. Tests put a runner in that fills the
// dialog's fields and presses its buttons.
int runDialog(QDialog& dialog);

using DialogRunner = std::function<int(QDialog& dialog)>;
// Returns the runner it replaces; an empty runner restores the default.
DialogRunner setDialogRunner(DialogRunner runner);

} // namespace qor
