#pragma once

namespace qor::monitor {

class FrmMain;

// Hangs the login dialog, the unattended login, Print.ini at start-up and
// the re-confirmation gate on the main window; the gate lives as long as
// the window.
void InstallDialogs(FrmMain& window);

} // namespace qor::monitor
