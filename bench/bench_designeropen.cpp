// The designer opening a project of many zones as the user does: the main
// window's open command on a project file of 8,000, 40,000 and 100,001 zones
// (--zones; the last zone holding a device), timed from the file chosen to
// the project tree built, then a click on the last zone's node. Each size is
// opened twice, the second open replacing the tree of the first. A tree or
// a project that is not whole fails the run.
//   bench_designeropen [--zones N,N,...]
#include "BenchFigures.h"
#include "BenchOptions.h"
#include "DemoDatabase.h"
#include "FrmMain.h"
#include "ManyZonesProject.h"
#include "MessageBox.h"
#include "ModLng.h"
#include "ModPublic.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

using namespace qor;
using namespace qor::designer;

namespace {

double msSince(qint64 start)
{
    return double(bench::nowNs() - start) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_designeropen [--zones N,...]", { QStringLiteral("zones") }))
        return *status;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(home);
    setProgramFolder(home);
    QString error;
    if (!demo::createDemoDatabase(
            home + QLatin1Char('/') + QLatin1String(paths::Database), demo::DefaultDeviceCount, &error)) {
        std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
        return 1;
    }
    int boxes = 0;
    setMessageBoxHandler([&boxes](const QString&, const QString&, unsigned type) {
        ++boxes;
        return defaultAnswer(type & 0xF);
    });

    QList<int> sizes;
    for (const QString& n :
        optionValue(QCoreApplication::arguments(), QStringLiteral("zones")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << n.toInt();
    if (sizes.isEmpty())
        sizes = { 8000, 40000, 100001 };

    bench::printLoadAverage("designer project open");
    ModLng texts = ModLng::english();
    ModPublic state;
    FrmMain window(state, texts);
    window.Form_Load();
    window.show();
    int status = 0;
    for (const int zones : sizes) {
        const QString file = home + QStringLiteral("/Big%1/config.xml").arg(zones);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(manyZonesProjectXml(zones, { { zones, "004002" } })) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        out.close();
        for (const char* pass : { "first", "again" }) {
            state.SetEdited(false);
            window.action(QStringLiteral("openproject"))->trigger();
            auto* dialog = window.findChild<QFileDialog*>();
            if (!dialog) {
                std::fprintf(stderr, "no file dialog\n");
                return 1;
            }
            const qint64 start = bench::nowNs();
            emit dialog->fileSelected(file);
            const double openMs = msSince(start);
            dialog->close();
            QCoreApplication::processEvents();

            QTreeWidgetItem* root = window.TVConstruct->topLevelItem(0);
            const int nodes = root ? root->childCount() : 0;
            double clickMs = -1;
            if (nodes > 0) {
                const qint64 clickStart = bench::nowNs();
                window.TVConstruct->setCurrentItem(root->child(nodes - 1));
                emit window.TVConstruct->itemClicked(root->child(nodes - 1), 0);
                clickMs = msSince(clickStart);
            }
            const bool whole = state.colZones.Count() == zones && nodes == zones;
            status |= whole ? 0 : 1;
            std::printf("%7d zones, %-5s open %8.1f ms  last zone shown %6.1f ms  tree %d nodes%s\n", zones, pass,
                openMs, clickMs, nodes, whole ? "" : "  (NOT WHOLE)");
            std::fflush(stdout);
        }
    }
    std::printf("resident memory at the end %.0f MB, peak %.0f MB, message boxes %d\n", bench::statusMegabytes("VmRSS"),
        bench::statusMegabytes("VmHWM"), boxes);
    return status;
}
