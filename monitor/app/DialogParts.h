#pragma once

namespace qor::monitor {

class FrmMain;

// Hangs the client's dialogs on the main window: the login (and the
// unattended login), Print.ini at start-up, the re-confirmation gate, the
// panel operations, the device property window, the message log, the hover
// tip, the history window with the log rows it is sent, and the system
// message pop-ups. The gate and the windows live as long as the window.
void InstallDialogs(FrmMain& window);

} // namespace qor::monitor
