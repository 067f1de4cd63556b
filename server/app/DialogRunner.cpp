/*
 * Runs dialogs modally through one replaceable function kept in a function-local static, so tests
 * can swap in their own runner and later restore the previous one.
 */
#include "DialogRunner.h"

#include "MessageBox.h"

#include <QDialog>

namespace qor {

namespace {
DialogRunner& currentRunner()
{
    static DialogRunner runner;
    return runner;
}
} // namespace

int runDialog(QDialog& dialog)
{
    // A runner that has been set takes precedence over both the display check and exec().
    if (currentRunner())
        return currentRunner()(dialog);
    if (!hasDisplay())
        return QDialog::Rejected;
    return dialog.exec();
}

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = std::move(currentRunner());
    currentRunner() = std::move(runner);
    return previous;
}

} // namespace qor
