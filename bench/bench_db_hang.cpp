// Fire latency and client pings while the database hangs: the server core
// on a PostgreSQL cluster of its own (scripts/pgcluster.sh, named by
// QORFIRE_BENCH_PGCLUSTER), one logged-in API client and the main window's
// 500 ms timer writing the system log. The cluster's processes are stopped
// as a hung host's would be; fires are raised and the client pings, and the
// figures are the time from the panel event to the client's decoding of
// the device state, and the ping's round trip, beside the same with the
// database answering. The server is the core run inside this process, not
// the server program. Once the cluster runs again the database must hold
// every fire's system-log row, in the order of the fires.
// 100 fires 50 ms apart, a ping between two fires, in each phase. Without
// QORFIRE_BENCH_PGCLUSTER (scripts/bench.sh sets it) the benchmark is
// skipped. Target: fire to client and ping under 100 ms while it hangs.

#include "BenchOptions.h"
#include "BenchSupport.h"

#include "DemoDatabase.h"
#include "FacpDriverCodes.h"
#include "FireDatabase.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

using namespace bench;

namespace {

// Runs the cluster helper; its output, or a null text when it failed.
QString cluster(const QString& helper, const QStringList& args)
{
    QProcess process;
    process.start(helper, args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral(" ");
}

// Sends the signal to the cluster's postmaster and its children.
void signalCluster(const QString& dir, const char* signal)
{
    QProcess::execute(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("p=$(head -n1 '%1/data/postmaster.pid') && kill -%2 $p $(pgrep -P $p)")
                .arg(dir, QLatin1String(signal)) });
}

struct Phase {
    Stats fire;
    Stats ping;
    int lost = 0;
};

// Fires every 50 ms, a ping between two fires; the devices fired are
// added to `fired`.
Phase measure(CFireServerCore& core, Client& client, const QStringList& devices, int events, QStringList& fired)
{
    Phase phase;
    std::vector<qint64> fires;
    const std::size_t pingsBefore = client.pingTimes.size();
    for (int i = 0; i < events; ++i) {
        const std::size_t before = client.deviceStates();
        const qint64 raised = nowNs();
        fired << devices.at(i % devices.size());
        core.OnFacpEvent(1, qor::facp::FACP_EVT_FIRE, fired.last());
        if (!runUntil([&] { return client.deviceStates() > before; }, std::chrono::seconds(5))) {
            ++phase.lost;
            continue;
        }
        fires.push_back(client.states[before].at - raised);
        runUntil([] { return false; }, std::chrono::milliseconds(25));
        client.ping();
        runUntil([] { return false; }, std::chrono::milliseconds(25));
    }
    runUntil([&] { return client.pingTimes.size() >= pingsBefore + std::size_t(events); }, std::chrono::seconds(5));
    phase.fire = statsMs(fires);
    phase.ping
        = statsMs(std::vector<qint64>(client.pingTimes.begin() + qsizetype(pingsBefore), client.pingTimes.end()));
    phase.lost += events - int(client.pingTimes.size() - pingsBefore);
    return phase;
}

// The places where the database's panel-1 system-log rows of device events
// ("<action>: <device>", in the order written) differ from the devices
// fired: a row missing, one too many or out of order counts; -1 when the
// log cannot be read.
long long rowsNotAsFired(const qor::DataSource& source, const QStringList& fired)
{
    long long wrong = -1;
    {
        QSqlDatabase db = qor::FireDatabase::connectionTo(source, QStringLiteral("rows"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select content from syslog where controller = '1' order by seq"))) {
            QStringList rows;
            while (query.next()) {
                const QString content = query.value(0).toString();
                const qsizetype colon = content.lastIndexOf(QLatin1String(": "));
                if (colon >= 0)
                    rows << content.mid(colon + 2);
            }
            wrong = 0;
            for (qsizetype k = 0; k < std::max(rows.size(), fired.size()); ++k)
                wrong += rows.value(k) != fired.value(k) ? 1 : 0;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return wrong;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(
            argc, argv, "usage: bench_db_hang   (QORFIRE_BENCH_PGCLUSTER names scripts/pgcluster.sh)"))
        return *status;
    QCoreApplication app(argc, argv);
    constexpr int Events = 100;
    printInProcessCore("database hang");
    printLoadAverage("database hang");
    // The copy of the panel tables goes to the program folder.
    QTemporaryDir home;
    qor::setProgramFolder(home.path());
    const QString helper = qEnvironmentVariable("QORFIRE_BENCH_PGCLUSTER");
    if (helper.isEmpty()) {
        std::fprintf(stderr, "bench_db_hang: QORFIRE_BENCH_PGCLUSTER names no cluster helper; skipped\n");
        return 0;
    }
    const QStringList made = cluster(helper, { QStringLiteral("new") }).trimmed().split(QLatin1Char('\t'));
    if (made.size() != 2) {
        std::fprintf(stderr, "bench_db_hang: no cluster\n");
        return 1;
    }
    const QString dir = made[0];
    const qor::DataSource source = qor::DataSource::fromPostgresText(made[1]);
    int status = 1;
    {
        {
            QSqlDatabase db = qor::FireDatabase::connectionTo(source, QStringLiteral("fill"));
            QString error;
            if (!db.open() || !qor::demo::fillDemoData(db, 300, &error))
                std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));

        CoreWithClients setup;
        if (!setup.start(1))
            return 1;
        CFireServerCore& core = *setup.core;
        Client& client = *setup.clients.front();
        core.OpenDatabase(source);
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&core] { core.OnTimer(); });
        timer.start(500);
        if (runUntil([&] { return core.IsDatabaseOpen(); }, std::chrono::seconds(20))) {
            QStringList devices;
            for (const auto& [key, device] : core.m_mapDevices) {
                if (device.m_nController == 1)
                    devices << key.DeviceId();
            }
            runUntil([] { return false; }, std::chrono::milliseconds(1000));
            QStringList fired;
            const Phase answering = measure(core, client, devices, Events, fired);

            signalCluster(dir, "STOP");
            // The hang is under way: a batch of rows waits on it.
            runUntil([] { return false; }, std::chrono::milliseconds(4000));
            const Phase hung = measure(core, client, devices, Events, fired);
            bool told = false;
            for (const GridRow& row : core.RealTimeLogRows())
                told = told || row.cells.value(3).contains(QStringLiteral("does not answer"));
            const std::size_t waiting = core.m_syslog.pendingCount();
            signalCluster(dir, "CONT");
            const bool drained = runUntil([&] { return core.m_syslog.pendingCount() == 0; }, std::chrono::seconds(30));
            // The queue empties as a batch is handed to the database thread:
            // the rows are read back from the database itself.
            long long rowsWrong = -1;
            runUntil(
                [&] {
                    rowsWrong = rowsNotAsFired(source, fired);
                    return rowsWrong == 0;
                },
                std::chrono::seconds(30));

            figure("fire to client, database answering: median", answering.fire.median, "ms");
            figure("fire to client, database answering: max", answering.fire.max, "ms");
            figure("fire to client, database hung: median", hung.fire.median, "ms", "< 100 ms");
            figure("fire to client, database hung: max", hung.fire.max, "ms", "< 100 ms");
            figure("client ping, database answering: max", answering.ping.max, "ms");
            figure("client ping, database hung: median", hung.ping.median, "ms", "< 100 ms");
            figure("client ping, database hung: max", hung.ping.max, "ms", "< 100 ms");
            figure("fires and pings lost while hung", hung.lost, "of 200", "0");
            figure("system log rows waiting in the hang", double(waiting), "rows");
            figure("said in the real-time log: the database does not answer", told ? 1 : 0, "", "1");
            figure("system log queue emptied once it answers again", drained ? 1 : 0, "", "1");
            figure("fires whose row is not in the database in order", double(rowsWrong), "of 200", "0");
            status = hung.lost == 0 && told && drained && rowsWrong == 0 && hung.fire.median < 100
                    && hung.fire.max < 100 && hung.ping.median < 100 && hung.ping.max < 100
                ? 0
                : 1;
        }
        timer.stop();
        core.Shutdown();
    }
    cluster(helper, { QStringLiteral("remove"), dir });
    return status;
}
