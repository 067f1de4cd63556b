// System-log rows lost when the server process is killed. The real
// QorFireServer, linked to QorPanelSim on a pseudo-terminal, gets a burst of
// 2,000 fires on distinct devices of panel 1, typed into the simulator at
// once. One second after an API client has seen the last of them the server
// process is killed (SIGKILL) and the simulator ended. The server is then
// started again on the same program folder, with no panel, so nothing new is
// logged about these devices, and ended in order. The system log in the
// database then must hold every fire of the burst once: the figures are the
// rows missing, the rows there twice and the rows out of the burst's order,
// and, for comparison, the rows that were in the database when it was
// killed. A killed process leaves what it wrote in the kernel's page cache,
// which still reaches the disk: this measures a process kill, not a power
// cut or a crash of the machine, and holds whether or not the journal is
// synced to the disk.
//   bench_crash_rows [--rounds N]

#include "BenchOptions.h"
#include "DemoDatabase.h"
#include "ServerProcess.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <set>
#include <unordered_map>

using namespace bench;

namespace {

constexpr int Burst = 2000;

struct LogCount {
    int present = 0; // burst devices with at least one row
    int twice = 0; // rows beyond the first of a device
    int outOfOrder = 0; // rows that come before a row of an earlier fire
    bool readable = false;
};

// The panel-1 rows of the system log that end in ": <id>" for an id of the
// burst, in the order the database holds them.
LogCount countBurstRows(const QString& databaseFile, const std::unordered_map<QString, int>& burstIndex)
{
    LogCount count;
    std::vector<int> rows(burstIndex.size(), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("log"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("select content from syslog where controller = '1' order by rowid"))) {
                count.readable = true;
                int highest = -1;
                while (query.next()) {
                    const QString content = query.value(0).toString();
                    const qsizetype colon = content.lastIndexOf(QLatin1String(": "));
                    if (colon < 0)
                        continue;
                    const auto found = burstIndex.find(content.mid(colon + 2));
                    if (found == burstIndex.end())
                        continue;
                    if (found->second < highest)
                        ++count.outOfOrder;
                    highest = std::max(highest, found->second);
                    if (rows[std::size_t(found->second)]++ == 0)
                        ++count.present;
                    else
                        ++count.twice;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("log"));
    return count;
}

struct Round {
    double burstSeconds = 0;
    int inDatabaseAtKill = 0;
    double restartSeconds = 0;
    LogCount after;
};

bool runRound(Round& round)
{
    ServerHome home;
    // Panel 1 gets about a fifth of the demo devices.
    if (!home.valid() || !home.makeDatabase(12000) || !home.makeConfig())
        return false;
    const QStringList ids = qor::demo::panelDeviceIds(home.databaseFile(), 1);
    if (ids.size() <= Burst) {
        std::fprintf(stderr, "process kill rows: panel 1 has only %lld devices\n", qlonglong(ids.size()));
        return false;
    }
    std::unordered_map<QString, int> burstIndex;
    QByteArray burst;
    for (int i = 0; i < Burst; ++i) {
        burstIndex[ids.at(i)] = i;
        burst += "fire 1 " + ids.at(i).toLatin1() + '\n';
    }

    PanelSimProcess sim;
    if (!sim.start(home))
        return false;

    ServerProcess server;
    const quint16 port = freePort();
    if (!server.start(home, port)) {
        sim.kill();
        return false;
    }
    Client client(port);
    std::set<QString> fired;
    client.onMessage = [&](const CNetMessage& m) {
        if (m.GetId() != qor::proto::MSG_DEVICE_STATE)
            return;
        QString id;
        short status = 0;
        m.GetValue(1, id);
        m.GetValue(3, status);
        if (status & qor::proto::DEVICE_STATUS_FIRE)
            fired.insert(id);
    };
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "process kill rows: %s\n", what);
        server.kill();
        sim.kill();
        return false;
    };
    if (!runUntil([&] { return client.connected(); }, std::chrono::seconds(10)))
        return fail("the client did not connect");
    client.login(QStringLiteral("api"), home.password(QStringLiteral("api")));
    if (!runUntil([&] { return client.loggedIn; }, std::chrono::seconds(30)))
        return fail("the client was not let in");
    // A fire outside the burst shows the link is up.
    const QString warmUp = ids.at(Burst);
    sim.write("fire 1 " + warmUp.toLatin1() + '\n');
    if (!runUntil([&] { return fired.count(warmUp) == 1; }, std::chrono::seconds(60)))
        return fail("the link did not come up");

    const qint64 start = nowNs();
    sim.write(burst);
    const bool all = runUntil(
        [&] {
            return std::all_of(
                ids.begin(), ids.begin() + Burst, [&](const QString& id) { return fired.count(id) == 1; });
        },
        std::chrono::seconds(300));
    round.burstSeconds = double(nowNs() - start) / 1e9;
    if (!all)
        return fail("the burst did not reach the client");
    runUntil([] { return false; }, std::chrono::seconds(1));
    server.kill();
    sim.kill();
    round.inDatabaseAtKill = countBurstRows(home.databaseFile(), burstIndex).present;

    // Started again with no panel: only the rows kept for the database
    // can bring the burst into it.
    home.setPanelTty(home.filePath(QStringLiteral("no-panel")));
    const qint64 restart = nowNs();
    if (!server.start(home, freePort()))
        return false;
    round.restartSeconds = double(nowNs() - restart) / 1e9;
    server.terminate();
    round.after = countBurstRows(home.databaseFile(), burstIndex);
    return round.after.readable;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_crash_rows [--rounds N]", { QStringLiteral("rounds") }))
        return *status;
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, intOption("rounds", 5));
    printLoadAverage("process kill rows");
    std::printf("process kill rows: the server process is killed (SIGKILL); the machine keeps running, so what the "
                "process wrote stays in the page cache: no power cut or machine crash is measured\n");

    int lost = 0;
    int twice = 0;
    int outOfOrder = 0;
    for (int r = 1; r <= rounds; ++r) {
        Round round;
        if (!runRound(round)) {
            std::fprintf(stderr, "process kill rows: round %d did not run\n", r);
            return 1;
        }
        const int missing = Burst - round.after.present;
        std::printf("kill round %d: burst of %d fires at the client in %.2f s; in the database at the kill %d; "
                    "restart to listening %.2f s; after it: missing %d, twice %d, out of order %d\n",
            r, Burst, round.burstSeconds, round.inDatabaseAtKill, round.restartSeconds, missing, round.after.twice,
            round.after.outOfOrder);
        std::fflush(stdout);
        lost += missing;
        twice += round.after.twice;
        outOfOrder += round.after.outOfOrder;
    }
    const QByteArray of = QByteArray("of ") + QByteArray::number(rounds * Burst);
    figure("process kill: burst rows lost over all rounds", lost, of.constData(), "0");
    figure("process kill: burst rows written twice", twice, of.constData());
    figure("process kill: burst rows out of order", outOfOrder, of.constData());
    return lost == 0 ? 0 : 1;
}
