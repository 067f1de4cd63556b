// Writes the server configuration of a demo program folder:
//   qor-make-demo-config --home DIR [--script FILE]
// Project/FireServerInfo.cfg gets one started link (COM1, panel 1, type 25),
// three accounts and an administrator password; the passwords are made up
// here and printed once. With --script, a QorPanelSim scene of events on
// devices of panel 1 (read from DIR/QorFireSystem.db) is written to FILE.
// Refused while the server runs: it writes the file when it ends.
#include "CFireServerInfo.h"
#include "DemoDatabase.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "RunningServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

QString makePassword()
{
    // Letters and digits that cannot be mistaken for one another.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
    QString password;
    for (int i = 0; i < 10; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

bool writeScene(const QString& file, const QStringList& ids)
{
    QString scene = QStringLiteral("# Demo scene: events on panel 1, repeated for a while.\nsleep 3000\n");
    for (int round = 0; round < 20; ++round) {
        scene += QStringLiteral("fire 1 %1\nsleep 4000\n").arg(ids.at(0));
        scene += QStringLiteral("fault 1 %1\nsleep 4000\n").arg(ids.at(1 % ids.size()));
        scene += QStringLiteral("isolate 1 %1\nsleep 4000\n").arg(ids.at(2 % ids.size()));
        scene += QStringLiteral("release 1 %1\nsleep 4000\n").arg(ids.at(2 % ids.size()));
        scene += QStringLiteral("reset 1\nsleep 6000\n");
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(scene.toUtf8()) == scene.toUtf8().size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("qor-make-demo-config"),
        QStringLiteral("usage: qor-make-demo-config --home DIR [--script FILE]"),
        { QStringLiteral("home"), QStringLiteral("script") }, {}, 0 };
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    // The folder is named on purpose: the program's own folder is no demo.
    if (qor::optionValue(QCoreApplication::arguments(), QStringLiteral("home")).isEmpty()) {
        std::fprintf(stderr, "usage: qor-make-demo-config --home DIR [--script FILE]\n");
        return 2;
    }
    const QStringList args = qor::initProgramFolder(QCoreApplication::arguments());
    const QString scriptFile = qor::optionValue(args, QStringLiteral("script"));
    if (const QString refusal = qor::tools::refusalWhileServerRuns(CFireServerInfo::DefaultPath());
        !refusal.isEmpty()) {
        std::fprintf(stderr, "qor-make-demo-config: %s\n", qPrintable(refusal));
        return 1;
    }
    if (!QDir().mkpath(qor::programPath(QString::fromLatin1(qor::paths::ProjectServer)))) {
        std::fprintf(stderr, "qor-make-demo-config: cannot create the Project folder\n");
        return 1;
    }

    CFireServerInfo info;
    auto link = std::make_unique<CFacpLink>();
    link->m_nPort = 1;
    link->m_nAddress = 1;
    link->m_nPanelType = 25;
    link->m_bStarted = true;
    info.m_arrLinks.push_back(std::move(link));

    struct Account {
        const char* name;
        const char* kind;
        int privilege;
    };
    const Account accounts[] = { { "operator", "Local", 1 }, { "viewer", "Remote", 0 }, { "api", "QorAPI", 1 } };
    QStringList lines;
    for (const Account& account : accounts) {
        const QString password = makePassword();
        info.AddUser(QString::fromLatin1(account.name), password, QString::fromLatin1(account.kind), account.privilege);
        lines << QStringLiteral("  account %1 (%2, %3): %4")
                     .arg(QLatin1String(account.name), QLatin1String(account.kind),
                         account.privilege ? QStringLiteral("monitor and control") : QStringLiteral("monitor"),
                         password);
    }
    const QString admin = makePassword();
    info.SetAdminPassword(admin);
    QString failure;
    if (!info.SaveServerInfo(CFireServerInfo::DefaultPath(), &failure)) {
        std::fprintf(stderr, "qor-make-demo-config: %s\n", qPrintable(failure));
        return 1;
    }

    if (!scriptFile.isEmpty()) {
        QString error;
        // Detectors first, so the scene's fire is a fire on the plans and
        // not the report of a supervising device.
        const QStringList ids = qor::demo::panelDeviceIds(
            qor::programPath(QString::fromLatin1(qor::paths::Database)), 1, 4, &error, true);
        if (ids.isEmpty() || !writeScene(scriptFile, ids)) {
            std::fprintf(stderr, "qor-make-demo-config: no scene written: %s\n", qPrintable(error));
            return 1;
        }
    }

    std::printf("Demo passwords (shown only now):\n  administrator: %s\n%s\n", qPrintable(admin),
        qPrintable(lines.join(QLatin1Char('\n'))));
    return 0;
}
