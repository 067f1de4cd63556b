// Peak memory of the monitoring client (its main window with all its parts,
// offscreen, in a child process of its own per case) for a project of N
// empty zones and for one zone with a large plan. The project goes through
// the reload the client runs when a download completes, the first zone is
// shown, a few zones are paged through and the alarm timer ticks; the figures
// are the child's peak resident memory and its resident memory at the end,
// beside its memory before the project.
// Plans: a zone declared W x H pixels without a picture, and a zone of
// 1000 x 800 with a picture of P x P pixels, each at the three zooms.
//   bench_zonememory [--zones N,N,...] [--plan WxH,...] [--picture P]
//   bench_zonememory --child zones N | --child plan W H ZOOMSTEPS [PICTUREFILE]
// Default cases: 1, 1,000 and 100,001 empty zones; plans of 20000 x 20000
// and 5000 x 5000 without a picture; a 1000 x 800 plan with a picture of
// 5000 x 5000. No target; a case that fails fails the run.
#include "BenchFigures.h"
#include "BenchOptions.h"
#include "ClsQorFire.h"
#include "EventPath.h"
#include "FrmMain.h"
#include "MessageBox.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ProjectReload.h"
#include "ScreenDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace qor;
using namespace qor::monitor;

namespace {

// The project file of `zones` zones without devices, each a plan of the size
// given with a white background, the picture file (empty for none) on the
// first.
bool writeProject(const QString& home, int zones, int width, int height, const QString& picture)
{
    const QString folder = QDir(home).filePath(QLatin1String(paths::ProjectClient));
    if (!QDir().mkpath(folder))
        return false;
    if (!picture.isEmpty() && !QFile::copy(picture, QDir(folder).filePath(QStringLiteral("plan.png"))))
        return false;
    QFile file(QDir(folder).filePath(QLatin1String(paths::ProjectFile)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"(<project name="Site" width="800" height="600" backpic="">)");
    for (int i = 1; i <= zones; ++i) {
        file.write(QStringLiteral(R"(<zone name="Zone %1" backcolor="16777215" description="" picpath="%4" )"
                                  R"(width="%2" height="%3" type="0"/>)")
                       .arg(i)
                       .arg(width)
                       .arg(height)
                       .arg(i == 1 && !picture.isEmpty() ? QStringLiteral("plan.png") : QString())
                       .toUtf8());
    }
    file.write("</project>");
    return file.error() == QFile::NoError;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The child: loads the project into a running client and reports its memory
// as "peak-MB before-MB zones-shown".
int runChild(const QStringList& args)
{
    const bool plan = args.value(2) == QLatin1String("plan");
    const int zones = plan ? 1 : args.value(3).toInt();
    const int width = plan ? args.value(3).toInt() : 800;
    const int height = plan ? args.value(4).toInt() : 600;
    const int zoomSteps = plan ? args.value(5).toInt() : 0;
    const QString picture = args.value(6);

    QTemporaryDir home;
    if (!home.isValid() || !writeProject(home.path(), zones, width, height, picture)) {
        std::fprintf(stderr, "bench_zonememory: cannot write the project\n");
        return 1;
    }
    setProgramFolder(home.path());
    setMessageBoxHandler([](const QString& text, const QString&, unsigned) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return IDOK;
    });

    MonitorState state;
    ModLng texts = ModLng::english();
    ScreenDialogs dialogs;
    // The control as the program makes it; the plans never reach for it.
    const QString programDir = QCoreApplication::applicationDirPath();
    MonitorClient client(
        state, texts, [programDir](IQorFireApiCtl** pp) { return ClsQorFire::CreateControl(pp, programDir); }, dialogs);
    client.gate().m_bConfirm = false;
    FrmMain& window = client.window();
    window.resize(1024, 768);
    window.show();
    settle();
    const double before = bench::statusMegabytes("VmRSS");

    // As a completed download does.
    state.bConnected = true;
    state.bPrjReady = true;
    ReloadProject(state, texts, client, client.events().lists);
    client.SetCurrentZone(1);
    settle();
    for (int i = 0; i < zoomSteps; ++i) {
        window.logic().btnLarge_Click();
        settle();
    }
    for (int i = 0; i < 3 && !plan; ++i) {
        window.logic().btnNext_Click();
        settle();
    }
    for (int i = 0; i < 3; ++i) {
        client.events().indication.TimerDraw_Timer();
        settle();
    }
    std::printf("%.1f %.1f %d %.1f\n", bench::statusMegabytes("VmHWM"), before, state.colShowZones.Count(),
        bench::statusMegabytes("VmRSS"));
    return 0;
}

// Runs one case in a child and prints its figures; false when the child
// failed.
bool runCase(const QString& what, const QStringList& childArgs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--child") } + childArgs);
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
        std::printf("%-48s failed (exit %d)\n", qPrintable(what), child.exitCode());
        return false;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    const double peak = figures.value(0).toDouble();
    const double before = figures.value(1).toDouble();
    std::printf("%-44s peak %8.1f MB, at the end %8.1f MB, before the project %6.1f MB, %s zones shown\n",
        qPrintable(what), peak, figures.value(3).toDouble(), before, figures.value(2).constData());
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_zonememory [--zones N,...] [--plan WxH,...] [--picture P]",
            { QStringLiteral("zones"), QStringLiteral("plan"), QStringLiteral("picture") }))
        return *status;

    bench::printLoadAverage("bench_zonememory");
    const QStringList counts = optionValue(args, QStringLiteral("zones")).isEmpty()
        ? QStringList { QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("100001") }
        : optionValue(args, QStringLiteral("zones")).split(QLatin1Char(','));
    bool ran = true;
    for (const QString& n : counts)
        ran &= runCase(QStringLiteral("%1 empty zones").arg(n), { QStringLiteral("zones"), n });

    const char* zooms[] = { "1.0", "1.5", "2.0" };
    const QString planOption = optionValue(args, QStringLiteral("plan"));
    const QStringList plans
        = (planOption.isEmpty() ? QStringLiteral("20000x20000,5000x5000") : planOption).split(QLatin1Char(','));
    for (const QString& plan : plans) {
        const QStringList size = plan.split(QLatin1Char('x'));
        for (int steps = 0; steps <= 2; ++steps) {
            ran &= runCase(
                QStringLiteral("one plan of %1 x %2 at zoom %3").arg(size.value(0), size.value(1)).arg(zooms[steps]),
                { QStringLiteral("plan"), size.value(0), size.value(1), QString::number(steps) });
        }
    }
    // The picture is made here, so that its making is not in the figures.
    const int side = bench::intOption("picture", 5000);
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("plan.png"));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(200, 230, 200));
    if (!image.save(picture)) {
        std::fprintf(stderr, "bench_zonememory: cannot write the picture\n");
        return 1;
    }
    image = QImage();
    for (int steps = 0; steps <= 2; ++steps) {
        ran &= runCase(QStringLiteral("1000 x 800 with a %1 px picture, zoom %2").arg(side).arg(zooms[steps]),
            { QStringLiteral("plan"), QStringLiteral("1000"), QStringLiteral("800"), QString::number(steps), picture });
    }
    return ran ? 0 : 1;
}
