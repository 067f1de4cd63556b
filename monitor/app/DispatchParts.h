#pragma once

namespace qor::monitor {

class FrmMain;

// Hangs the event dispatch (TimerStatus), the connection watch
// (TimerConnect) and the history rows (Timerlog) on the main window's timers,
// and gives the dispatch the window's services it needs.
void InstallEventDispatch(FrmMain& window);

} // namespace qor::monitor
