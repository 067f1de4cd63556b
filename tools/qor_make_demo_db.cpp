// Writes a demo fire-system database:
//   qor-make-demo-db --out FILE [--devices N]
#include "DemoDatabase.h"
#include "ProgramOptions.h"

#include <QCoreApplication>

#include <cstdio>

// Parses --out and an optional --devices count by hand, then passes both to the demo-database
// builder and prints its error text if the build fails. Status 2 means a usage problem, 1 a failed
// build and 0 success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("qor-make-demo-db"),
        QStringLiteral("usage: qor-make-demo-db --out FILE [--devices N]"),
        { QStringLiteral("out"), QStringLiteral("devices") }, {}, 0 };
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    const QStringList args = app.arguments();
    QString out;
    int devices = qor::demo::DefaultDeviceCount;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--out") && i + 1 < args.size()) {
            out = args.at(++i);
        } else if (arg == QLatin1String("--devices") && i + 1 < args.size()) {
            bool ok = false;
            // A count such as 0, -3 or "ten" ends the run here with status 2, before anything is
            // written.
            devices = args.at(++i).toInt(&ok);
            if (!ok || devices < 1) {
                std::fprintf(stderr, "--devices needs a positive number\n");
                return 2;
            }
        } else {
            // An unknown word, or --out or --devices with no value after it, empties out and stops
            // the loop, so the usage below is printed: "--out a.db --x" exits with 2.
            out.clear();
            break;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: qor-make-demo-db --out FILE [--devices N]\n");
        return 2;
    }
    QString error;
    if (!qor::demo::createDemoDatabase(out, devices, &error)) {
        std::fprintf(stderr, "qor-make-demo-db: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
