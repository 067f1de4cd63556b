// QorGraphDef: the graphic designer. It draws the floor-plan projects from
// the fire-system database and issues them to the server's project folder.
#include "FrmLangSet.h"
#include "FrmMain.h"
#include "ModLng.h"
#include "ModPublic.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    // With no display the designer runs on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const qor::ProgramOptions usage { QStringLiteral("QorGraphDef"), QStringLiteral("usage: QorGraphDef [--home DIR]"),
        { QStringLiteral("home") }, {}, 0 };
    if (const std::optional<int> status = usage.endStatus(argc, argv))
        return *status;
    QApplication app(argc, argv);
    qor::initProgramFolder(QCoreApplication::arguments());
    // The language chooser is hidden, not closed, when the language came
    // from the stored selection: the designer ends with its main window.
    app.setQuitOnLastWindowClosed(false);

    qor::designer::ModPublic state;
    // Every part of the designer reads the texts of the language chosen.
    qor::designer::ModLng& texts = state.texts;
    std::unique_ptr<qor::designer::FrmMain> window;
    qor::designer::FrmLangSet chooser(texts, [&] {
        window = std::make_unique<qor::designer::FrmMain>(state, texts);
        QObject::connect(
            window.get(), &qor::designer::FrmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        window->Form_Load();
        window->show();
    });
    chooser.start();
    const int status = app.exec();
    window.reset();
    return status;
}
