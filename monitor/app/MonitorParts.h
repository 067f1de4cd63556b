#pragma once

namespace qor::monitor {

class FrmMain;

// Puts the client's other parts into the main window: the dialogs and
// pop-ups, the event dispatch, the alarm indication, the zone tree and the
// timers they hang on the window. The program calls it once, before Start.
void InstallMonitorParts(FrmMain& window);

} // namespace qor::monitor
