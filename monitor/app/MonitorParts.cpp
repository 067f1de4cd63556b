#include "MonitorParts.h"

#include "AlarmParts.h"
#include "DialogParts.h"
#include "DispatchParts.h"
#include "FrmMain.h"

namespace qor::monitor {

void InstallMonitorParts(FrmMain& window)
{
    // Each part hangs itself on the window's dialogs and the controller's
    // hooks here as it is built.
    new AlarmParts(window); // owned by the window
    InstallEventDispatch(window);
    InstallDialogs(window);
}

} // namespace qor::monitor
