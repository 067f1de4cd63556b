// QorFireServer: the monitoring centre's server with its main window.
#include "CFireServerApp.h"
#include "ProgramOptions.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // With no display the server runs unattended on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (const std::optional<int> status = CFireServerApp::CommandLineEnd(qor::commandLineOf(argc, argv)))
        return *status;
    QApplication app(argc, argv);
    // Hiding the window into the tray does not end the program; Exit System does.
    app.setQuitOnLastWindowClosed(false);
    CFireServerApp server(QCoreApplication::arguments());
    return server.Run();
}
