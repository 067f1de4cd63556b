// QorMonitor: the monitoring client, the operator's station.
#include "ClsQorFire.h"
#include "EndSignals.h"
#include "FrmLangSetLogic.h"
#include "FrmMain.h"
#include "MessageBox.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "QorMonitorOptions.h"
#include "ScreenDialogs.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace qor;
using namespace qor::monitor;

int main(int argc, char** argv)
{
    // With no display the client runs unattended on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const ProgramOptions usage { QStringLiteral("QorMonitor"),
        QStringLiteral("usage: QorMonitor [--home DIR]\n"
                       "       QorMonitor [--home DIR] --server HOST[:PORT] --user NAME --password-file FILE\n"
                       "--server, --user and --password-file go together. Without a display: status 3 when the\n"
                       "server refuses the login, 4 when no login is given or it is cancelled."),
        { QStringLiteral("home"), QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password-file") },
        {}, 0 };
    if (const std::optional<int> status = usage.endStatus(argc, argv))
        return *status;
    QApplication app(argc, argv);
    const QStringList arguments = initProgramFolder(QCoreApplication::arguments());

    QString error;
    const std::optional<QorMonitorOptions> options = QorMonitorOptions::parse(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "QorMonitor: %s\n", qPrintable(error));
        return 2;
    }

    // The control downloads the project under the current folder and the
    // client reads it under its program folder: make them the same.
    QDir::setCurrent(programFolder());

    ModLng texts = ModLng::english();
    FrmLangSetLogic start(texts);
    if (start.FormLoad() != FrmLangSetLogic::Start::MainWindow)
        return 0;

    MonitorState state;
    ScreenDialogs dialogs;
    const QString programDir = QCoreApplication::applicationDirPath();
    MonitorClient client(
        state, texts, [programDir](IQorFireApiCtl** pp) { return ClsQorFire::CreateControl(pp, programDir); }, dialogs);
    FrmMain& window = client.window();
    // Whoever started the program (a script, a test) sees when the project
    // it downloaded is on show.
    client.onProjectReloaded = [](bool loaded, int zonesShown) {
        if (loaded)
            std::printf("QorMonitor: project loaded, %d plans shown\n", zonesShown);
        else
            std::printf("QorMonitor: the project could not be loaded\n");
        std::fflush(stdout);
    };
    // A signal to end (a service stop, Ctrl-C) closes as the window does
    // once its question is answered: the sound stops, the connection is
    // closed, and a download under way leaves no part file behind.
    catchEndSignals(&app, [&window] { window.logic().Form_Unload(); });
    // The login prompt of a run without a display answers Cancel, and the
    // program ends with that status: whoever started it reads why here.
    if (!hasDisplay() && !options->login) {
        std::fprintf(stderr,
            "QorMonitor: there is no display to type a login into, and no --server, --user and --password-file "
            "were given: the login counts as cancelled (status 4)\n");
    }
    window.Start(options->login);
    return QApplication::exec();
}
