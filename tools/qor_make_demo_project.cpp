// Writes a demo project for the monitoring client from a fire-system
// database: one drawn floor plan per zone with the zone's devices on it.
//   qor-make-demo-project --db FILE --out DIR [--name NAME]
#include "DemoProject.h"
#include "ProgramOptions.h"

#include <QGuiApplication>

#include <cstdio>

// Builds a demo project folder from a fire-system database. readPlanZones fills the zone list and
// the set of net panels, writeDemoProject writes the plans from both, and a summary then counts
// the plans and the placed devices. The offscreen platform is set before QGuiApplication is made,
// because the application picks its platform when it is constructed. A platform already named in
// the environment is kept.
int main(int argc, char** argv)
{
    // Only pictures are drawn: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const qor::ProgramOptions options { QStringLiteral("qor-make-demo-project"),
        QStringLiteral("usage: qor-make-demo-project --db FILE --out DIR [--name NAME]"),
        { QStringLiteral("db"), QStringLiteral("out"), QStringLiteral("name") }, {}, 0 };
    if (const std::optional<int> status = options.endStatus(app.arguments()))
        return *status;
    const QStringList args = app.arguments();
    QString db;
    QString out;
    QString name = QStringLiteral("Demo");
    bool usage = false;
    // An unknown word only sets usage, and the loop reads on to the end. A repeated option keeps
    // its last value.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--db") && i + 1 < args.size())
            db = args.at(++i);
        else if (arg == QLatin1String("--out") && i + 1 < args.size())
            out = args.at(++i);
        else if (arg == QLatin1String("--name") && i + 1 < args.size())
            name = args.at(++i);
        else
            usage = true;
    }
    // name starts as "Demo", so only an explicit --name "" is refused here.
    if (usage || db.isEmpty() || out.isEmpty() || name.isEmpty()) {
        std::fprintf(stderr, "usage: qor-make-demo-project --db FILE --out DIR [--name NAME]\n");
        return 2;
    }
    QList<qor::demo::PlanZone> zones;
    std::set<std::int16_t> netPanels;
    QString error;
    // writeDemoProject runs only when the read succeeded. Both steps fill the same error, so the
    // message printed is that of the step that failed.
    if (!qor::demo::readPlanZones(db, zones, &error, &netPanels)
        || !qor::demo::writeDemoProject(out, name, zones, true, &error, netPanels)) {
        std::fprintf(stderr, "qor-make-demo-project: %s\n", qPrintable(error));
        return 1;
    }
    int devices = 0;
    for (const auto& zone : zones)
        devices += int(zone.devices.size());
    std::printf(
        "qor-make-demo-project: %d plans, %d devices placed in %s\n", int(zones.size()), devices, qPrintable(out));
    return 0;
}
