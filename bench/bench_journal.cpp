// The system-log journal beside the alarm path, measured on the real
// QorFireServer linked to QorPanelSim on a pseudo-terminal, with one API
// client that pings between fires (a fire every 50 ms or so, each on a
// device of its own; the figure is the time from the line typed into the
// simulator to the client's decoding of the device state).
//
// A busy disk: the same run without and with another program writing and
// syncing files of G gigabytes to the same file system, one after the
// other (dd ... conv=fdatasync), while the server journals every fire. The
// machine's own load moves both runs alike: the target is the ratio of the
// run with the writer to the run without it.
//
// Beside the figures: every fire's log row must be in the journal file
// within one tick of the main window's timer (500 ms) of its fire reaching
// the client, while the disk holds the journal's syncs (the writer's run)
// and while the backlog is read and drained (a burst typed as the server
// begins to listen, then the fires of the drain). A file watcher reads what
// is appended to the journal every few milliseconds, as a killed server
// would leave it.
//
// A large backlog: the server starts on a journal of N rows a long database
// outage left; the figures are the time from its start to its listening,
// the fire and ping latency while the rows drain, the drain's time, and
// whether every row reached the database once and in order, and the time
// from a fire reaching the client to its row's sight in the journal's files
// (the longest a row waits to be written while the backlog drains).
//
// Kills: the server starts on a journal of N rows (--kill-rows), fires are
// typed all along (one every 10 ms), and the server is killed (SIGKILL) at
// K random moments (--kills) while the backlog drains, each 0.1-1 s after
// it is up again; after the last start the backlog drains to its end.
//   bench_journal [--rows N] [--gigabytes G] [--events N] [--kill-rows N] [--kills K]
// 200 fires (--events), a ping between two. Targets: with the writer, fire
// and ping p99 under twice those without it, and every row given in the
// journal file within a tick (so too every row given while the backlog is
// read and drained); on the backlog of 1,000,000 rows (--rows), start to
// listening under 2 s, fires and pings while the rows drain at most
// 100 ms, every row in the database once, in order, and a fire's row in the
// file within 10 ms of the fire at the client (p99); with 20 kills during a
// drain of 1,000,000 rows, every fire the client saw whose row was in the
// journal's files at the kill in the database once, in order (the fires
// whose rows were still on their way to the journal's thread are counted
// apart: the row figure above is how long that way is), every backlog row
// at least once (the first copies in order,
// at most one batch of 500 twice a kill), a fire's row in the file within
// 10 ms (p99). A fire or ping lost fails its part.

#include "BenchOptions.h"
#include "DemoDatabase.h"
#include "PathNames.h"
#include "ServerProcess.h"
#include "SyslogJournal.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <sys/stat.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <map>
#include <random>
#include <set>

using namespace bench;

namespace {

constexpr qint64 TickNs = 500'000'000;

// Reads what is appended to the journal's files as it comes, and when each
// line was first there. A file put anew in the place of one (another
// inode) is read again from its start; the lines of the backlog written
// before the start are skipped.
class JournalWatcher
{
public:
    JournalWatcher(const QString& path, const QByteArray& skip)
        : m_path(path)
        , m_skip(skip)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    }
    // Starts at the files' present ends.
    void start()
    {
        for (const QString& path : SyslogJournal::Files(m_path)) {
            struct stat info {
            };
            if (::stat(QFile::encodeName(path).constData(), &info) == 0)
                m_files[path] = { info.st_ino, info.st_size, {} };
        }
        m_timer.start(2);
    }
    // Reads what was appended since the last read.
    void read() { poll(); }
    // When a line with text was first seen at or after since; -1 if never.
    qint64 firstSeen(const QByteArray& text, qint64 since) const
    {
        for (const auto& [when, line] : m_lines) {
            if (when >= since && line.contains(text))
                return when;
        }
        return -1;
    }

private:
    struct Watched {
        ino_t inode = 0;
        qint64 offset = 0;
        QByteArray partial;
    };
    void poll()
    {
        const qint64 now = nowNs();
        for (const QString& path : SyslogJournal::Files(m_path)) {
            QFile file(path);
            struct stat info {
            };
            if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &info) != 0)
                continue;
            Watched& watched = m_files[path];
            if (watched.inode != info.st_ino || info.st_size < watched.offset)
                watched = { info.st_ino, 0, {} };
            if (info.st_size == watched.offset)
                continue;
            file.seek(watched.offset);
            const QByteArray bytes = file.read(info.st_size - watched.offset);
            watched.offset += bytes.size();
            watched.partial += bytes;
            qsizetype start = 0;
            for (qsizetype end = watched.partial.indexOf('\n'); end >= 0;
                 start = end + 1, end = watched.partial.indexOf('\n', start)) {
                const QByteArray line = watched.partial.mid(start, end - start);
                if (line.startsWith("R\t") && (m_skip.isEmpty() || !line.contains(m_skip)))
                    m_lines.emplace_back(now, line);
            }
            watched.partial.remove(0, start);
        }
    }

    QString m_path;
    QByteArray m_skip;
    QTimer m_timer;
    std::map<QString, Watched> m_files;
    std::vector<std::pair<qint64, QByteArray>> m_lines;
};

// A fire typed, and when it reached the client (-1: it did not).
struct Fire {
    QString id;
    qint64 typed = 0;
    qint64 arrived = -1;
};

// Of the fires, how many reached the client, and how many of those had
// their row in the journal file within one tick of it.
struct InFile {
    int given = 0;
    int inTime = 0;
};

InFile rowsInFile(const JournalWatcher& watcher, const std::vector<Fire>& fires)
{
    InFile count;
    for (const Fire& fire : fires) {
        if (fire.arrived < 0)
            continue;
        ++count.given;
        const qint64 seen = watcher.firstSeen(fire.id.toLatin1(), fire.typed);
        if (seen >= 0 && seen - fire.arrived <= TickNs)
            ++count.inTime;
    }
    return count;
}

// The server, its panel and its logged-in client on a program folder.
struct Site {
    ServerHome home;
    PanelSimProcess sim;
    ServerProcess server;
    std::unique_ptr<Client> client;
    QStringList ids;
    int next = 0;
    std::map<QString, qint64> arrived;
    double listeningSeconds = 0;
    quint16 port = 0;

    bool prepare(int devices = 12000)
    {
        if (!home.valid() || !home.makeDatabase(devices) || !home.makeConfig())
            return false;
        ids = qor::demo::panelDeviceIds(home.databaseFile(), 1);
        return ids.size() > 1000;
    }

    bool start() { return startServer() && logIn(); }

    bool startServer()
    {
        if (!sim.start(home))
            return false;
        port = freePort();
        const qint64 started = nowNs();
        if (!server.start(home, port))
            return false;
        listeningSeconds = double(nowNs() - started) / 1e9;
        return true;
    }

    bool logIn()
    {
        client = std::make_unique<Client>(port);
        client->onMessage = [this](const CNetMessage& m) {
            if (m.GetId() != qor::proto::MSG_DEVICE_STATE)
                return;
            QString id;
            m.GetValue(1, id);
            arrived.emplace(id, nowNs());
        };
        if (!runUntil([&] { return client->connected(); }, std::chrono::seconds(10)))
            return false;
        client->login(QStringLiteral("api"), home.password(QStringLiteral("api")));
        if (!runUntil([&] { return client->loggedIn; }, std::chrono::seconds(30)))
            return false;
        // A first fire shows the link is up.
        const QString first = ids.at(next++);
        sim.write("fire 1 " + first.toLatin1() + '\n');
        return runUntil([&] { return arrived.count(first) == 1; }, std::chrono::seconds(60));
    }

    struct Phase {
        Stats fire;
        Stats ping;
        int events = 0;
        int lost = 0;
        std::vector<Fire> fires;
    };

    // Fires with a ping between two, `events` of them or until done holds.
    Phase measure(int events, const std::function<bool()>& done = {})
    {
        Phase phase;
        std::vector<qint64> fires;
        const std::size_t pingsBefore = client->pingTimes.size();
        for (; phase.events < events && !(done && done()); ++phase.events) {
            const QString id = ids.at(next++ % ids.size());
            arrived.erase(id);
            const qint64 typed = nowNs();
            sim.write("fire 1 " + id.toLatin1() + "\n");
            if (!runUntil([&] { return arrived.count(id) == 1; }, std::chrono::seconds(10))) {
                ++phase.lost;
                phase.fires.push_back({ id, typed, -1 });
            } else {
                fires.push_back(arrived[id] - typed);
                phase.fires.push_back({ id, typed, arrived[id] });
            }
            runUntil([] { return false; }, std::chrono::milliseconds(25));
            client->ping();
            runUntil([] { return false; }, std::chrono::milliseconds(25));
        }
        runUntil([&] { return client->pingTimes.size() >= pingsBefore + std::size_t(phase.events); },
            std::chrono::seconds(10));
        phase.fire = statsMs(fires);
        phase.ping
            = statsMs(std::vector<qint64>(client->pingTimes.begin() + qsizetype(pingsBefore), client->pingTimes.end()));
        phase.lost += phase.events - int(client->pingTimes.size() - pingsBefore);
        return phase;
    }
};

void printPhase(const char* name, const Site::Phase& phase)
{
    std::printf("%s: %d fires and pings, %d lost; fire median %.1f p99 %.1f max %.1f ms; ping median %.1f p99 %.1f "
                "max %.1f ms\n",
        name, phase.events, phase.lost, phase.fire.median, phase.fire.p99, phase.fire.max, phase.ping.median,
        phase.ping.p99, phase.ping.max);
    std::fflush(stdout);
}

// Another program writing and syncing files to the same file system, one
// after the other, in a process group of its own (ended by its id).
class CompetingWriter
{
public:
    bool start(const QString& folder, int gigabytes)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("competing-writer.bin"));
        m_file = file;
        m_process.start(QStringLiteral("setsid"),
            { QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("while :; do dd if=/dev/zero of='%1' bs=1M count=%2 conv=fdatasync status=none; "
                               "rm -f '%1'; done")
                    .arg(file)
                    .arg(gigabytes * 1024) });
        return m_process.waitForStarted(10000);
    }
    ~CompetingWriter() { stop(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        m_process.waitForFinished(30000);
        QFile::remove(m_file);
    }

private:
    QProcess m_process;
    QString m_file;
};

double ratio(double busy, double quiet)
{
    // A run without the writer quicker than a millisecond counts as one.
    return busy / std::max(quiet, 1.0);
}

int busyDisk(int events, int gigabytes)
{
    Site site;
    if (!site.prepare() || !site.start()) {
        std::fprintf(stderr, "journal: the busy-disk site did not start\n");
        return 1;
    }
    JournalWatcher watcher(site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix), QByteArray());
    watcher.start();
    const Site::Phase quiet = site.measure(events);
    printPhase("busy disk: without the writer", quiet);
    CompetingWriter writer;
    if (!writer.start(site.home.path(), gigabytes))
        return 1;
    // The writer's dirty pages build up first.
    runUntil([] { return false; }, std::chrono::seconds(3));
    const Site::Phase busy = site.measure(events);
    writer.stop();
    printPhase("busy disk: with the writer", busy);
    // The last rows' lines are read.
    runUntil([] { return false; }, std::chrono::milliseconds(TickNs / 1'000'000));
    site.server.terminate();
    const InFile held = rowsInFile(watcher, busy.fires);

    const double fireRatio = ratio(busy.fire.p99, quiet.fire.p99);
    const double pingRatio = ratio(busy.ping.p99, quiet.ping.p99);
    figure("busy disk: fire to client p99, without writer", quiet.fire.p99, "ms");
    figure("busy disk: fire to client p99, with writer", busy.fire.p99, "ms");
    figure("busy disk: fire p99 with / without writer", fireRatio, "x", "< 2");
    figure("busy disk: fire to client max, without writer", quiet.fire.max, "ms");
    figure("busy disk: fire to client max, with writer", busy.fire.max, "ms");
    figure("busy disk: ping p99, without writer", quiet.ping.p99, "ms");
    figure("busy disk: ping p99, with writer", busy.ping.p99, "ms");
    figure("busy disk: ping p99 with / without writer", pingRatio, "x", "< 2");
    figure("busy disk: ping max, without writer", quiet.ping.max, "ms");
    figure("busy disk: ping max, with writer", busy.ping.max, "ms");
    figure("busy disk: fires and pings lost", quiet.lost + busy.lost, "", "0");
    figure("busy disk: rows given with the writer", held.given, "rows");
    figure("busy disk: of them in the file within a tick", held.inTime, "rows", "all");
    return quiet.lost + busy.lost == 0 && fireRatio < 2 && pingRatio < 2 && held.given > 0 && held.inTime == held.given
        ? 0
        : 1;
}

// The rows "backlog N" in the database, in the order written: how many
// are there, there again, or first there out of order.
struct BacklogCount {
    int present = 0;
    int twice = 0;
    int outOfOrder = 0;
};

BacklogCount countBacklog(const QString& databaseFile, int rows)
{
    BacklogCount count;
    std::vector<char> seen(std::size_t(rows), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backlog"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("select content from syslog where content like 'backlog %' order by rowid"));
            int last = -1;
            while (query.next()) {
                const int n = query.value(0).toString().mid(8).toInt();
                if (n < 0 || n >= rows)
                    continue;
                // A row written again after a kill is counted twice, and
                // the first copies' order is the order.
                if (seen[std::size_t(n)]++ > 0) {
                    ++count.twice;
                    continue;
                }
                ++count.present;
                if (n < last)
                    ++count.outOfOrder;
                last = std::max(last, n);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("backlog"));
    return count;
}

// Whether a row of the device's fire reached the database.
bool inDatabase(const QString& databaseFile, const QString& id)
{
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fire-row"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select count(*) from syslog where content like ?"));
            query.addBindValue(QStringLiteral("%") + id + QStringLiteral("%"));
            found = query.exec() && query.next() && query.value(0).toInt() > 0;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fire-row"));
    return found;
}

// A journal of one file, as a long database outage left it at a site:
// rows "backlog N".
bool writeBacklog(const QString& journal, int rows)
{
    QFile file(journal);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 0; i < rows; ++i) {
        block += SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
            QStringLiteral("backlog %1").arg(i), QStringLiteral("2024-05-06 07:08:09") });
        if (block.size() > (1 << 20) || i + 1 == rows) {
            file.write(block);
            block.clear();
        }
    }
    return true;
}

// For each fire that reached the client, the time from then to its row's
// first sight in the journal's files (none before: 0).
std::vector<qint64> rowDelays(const JournalWatcher& watcher, const std::vector<Fire>& fires)
{
    std::vector<qint64> delays;
    for (const Fire& fire : fires) {
        if (fire.arrived < 0)
            continue;
        const qint64 seen = watcher.firstSeen(fire.id.toLatin1(), fire.typed);
        if (seen >= 0)
            delays.push_back(std::max<qint64>(0, seen - fire.arrived));
    }
    return delays;
}

int largeBacklog(int rows, const char* name = "backlog")
{
    Site site;
    if (!site.prepare())
        return 1;
    const QString journal = site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix);
    if (!writeBacklog(journal, rows))
        return 1;
    const qint64 journalBytes = QFileInfo(journal).size();
    JournalWatcher watcher(journal, "\tbacklog ");
    watcher.start();
    if (!site.startServer()) {
        std::fprintf(stderr, "journal: the backlog site did not start\n");
        return 1;
    }
    // A burst as the server begins to listen, while it reads the backlog:
    // their rows are the first given after the start.
    std::vector<Fire> burst;
    for (int i = 0; i < 7; ++i) {
        const QString id = site.ids.at(site.next++);
        site.arrived.erase(id);
        burst.push_back({ id, nowNs(), -1 });
        site.sim.write("fire 1 " + id.toLatin1() + '\n');
        runUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    if (!site.logIn()) {
        std::fprintf(stderr, "journal: the backlog site did not log in\n");
        return 1;
    }
    const qint64 draining = nowNs();
    const Site::Phase during
        = site.measure(1 << 30, [&] { return !QFileInfo::exists(journal) || nowNs() - draining > 900e9; });
    const double drainSeconds = double(nowNs() - draining) / 1e9;
    printPhase("backlog: while draining", during);
    const Site::Phase after = site.measure(50);
    printPhase("backlog: after the drain", after);
    // The kernel's high-water mark of the server's resident memory, over
    // its whole life: the backlog's scan, read-back and drain.
    const double peak = statusMegabytes("VmHWM", site.server.pid());
    site.server.terminate();
    const BacklogCount count = countBacklog(site.home.databaseFile(), rows);
    // The burst's fires reached no client (none was logged in): their rows
    // count from when they were typed, as they are in the database.
    for (Fire& fire : burst)
        fire.arrived = inDatabase(site.home.databaseFile(), fire.id) ? fire.typed : -1;
    std::vector<Fire> given = burst;
    given.insert(given.end(), during.fires.begin(), during.fires.end());
    const InFile read = rowsInFile(watcher, given);

    const auto named = [name](const char* what) {
        static std::deque<std::string> names;
        names.push_back(std::string(name) + ": " + what);
        return names.back().c_str();
    };
    figure(named("journal rows"), rows, "rows");
    figure(named("server peak resident"), peak, "MB", "<= 150 MB");
    figure(named("journal size"), double(journalBytes) / 1e6, "MB");
    figure(named("start to listening"), site.listeningSeconds, "s", "< 2 s");
    figure(named("drain beside the serving"), drainSeconds, "s");
    figure(named("fire to client max while draining"), during.fire.max, "ms", "< 100 ms");
    figure(named("ping max while draining"), during.ping.max, "ms", "< 100 ms");
    figure(named("fire to client p99 while draining"), during.fire.p99, "ms");
    figure(named("fire to client max after the drain"), after.fire.max, "ms");
    figure(named("fires and pings lost while draining"), during.lost, "", "0");
    figure(named("rows missing in the database"), rows - count.present, "rows", "0");
    figure(named("rows written twice"), count.twice, "rows", "0");
    figure(named("rows out of order"), count.outOfOrder, "rows", "0");
    const Stats delay = statsMs(rowDelays(watcher, during.fires));
    figure(named("fire at the client to its row in the file, p99"), delay.p99, "ms", "< 10 ms");
    figure(named("fire at the client to its row in the file, max"), delay.max, "ms");
    figure(named("rows given while it was read and drained"), read.given, "rows");
    figure(named("of them in the file within a tick"), read.inTime, "rows", "all");
    return peak <= 150 && site.listeningSeconds < 2 && during.fire.max < 100 && during.ping.max < 100 && during.lost == 0
            && count.present == rows && count.twice == 0 && count.outOfOrder == 0 && read.given > 0
            && read.inTime == read.given
        ? 0
        : 1;
}

// The fire rows of the system log (controller 1, ending in ": <id>") of
// the given ids, in the order the database holds them.
struct FireCount {
    int present = 0;
    int twice = 0;
    int outOfOrder = 0;
};

FireCount countFires(const QString& databaseFile, const std::vector<QString>& fires)
{
    FireCount count;
    std::map<QString, int> index;
    for (std::size_t i = 0; i < fires.size(); ++i)
        index.emplace(fires[i], int(i));
    std::vector<int> seen(fires.size(), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fires"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("select content from syslog where controller = '1' order by rowid"));
            int last = -1;
            while (query.next()) {
                const QString content = query.value(0).toString();
                const qsizetype colon = content.lastIndexOf(QLatin1String(": "));
                const auto found = colon < 0 ? index.end() : index.find(content.mid(colon + 2));
                if (found == index.end())
                    continue;
                if (seen[std::size_t(found->second)]++ > 0) {
                    ++count.twice;
                    continue;
                }
                ++count.present;
                if (found->second < last)
                    ++count.outOfOrder;
                last = std::max(last, found->second);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fires"));
    return count;
}

// The site started again after a kill: its simulator anew, the server
// and its client.
bool startAgain(Site& site, int round)
{
    site.sim.kill();
    QFile::remove(site.home.filePath(QStringLiteral("panel-tty")));
    // A server killed inside a transaction leaves the database's rollback
    // journal, which the simulator (reading only) cannot roll back: a
    // connection that may write does, as the next server would.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("recover"));
        db.setDatabaseName(site.home.databaseFile());
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("select count(*) from sqlite_master"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("recover"));
    if (site.start())
        return true;
    std::fprintf(stderr, "journal: the server did not start again after %d kills\n%s\n", round,
        site.server.err.right(4000).constData());
    return false;
}

// What arrived from this server by its kill is what the client saw (a
// later server may tell a state again that the panel kept).
void markArrived(const Site& site, std::vector<Fire>& fires, std::size_t from)
{
    for (std::size_t i = from; i < fires.size(); ++i) {
        const auto found = site.arrived.find(fires[i].id);
        if (found != site.arrived.end() && found->second >= fires[i].typed)
            fires[i].arrived = found->second;
    }
}

// The server is killed (SIGKILL) at random moments while a large backlog
// drains and fires are typed all along, one every 10 ms, and started again
// each time; after the last start the backlog drains to its end. Every
// fire the client saw must be in the database once, in order; every
// backlog row at least once, the first copies in order, and no more rows
// twice than one batch a kill.
int killsDuringADrain(int rows, int kills)
{
    Site site;
    // A device of its own for every fire typed (a fire on a device in
    // fire already is no new row).
    if (!site.prepare(80000))
        return 1;
    const QString journal = site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix);
    if (!writeBacklog(journal, rows))
        return 1;
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> moment(100, 1000);
    std::vector<QString> typed;
    std::vector<Fire> fires;
    std::vector<qint64> delays;
    int killedWhileDraining = 0;
    std::set<QString> inFile;
    const qint64 started = nowNs();
    for (int round = 0; round <= kills; ++round) {
        JournalWatcher watcher(journal, "\tbacklog ");
        watcher.start();
        if (!startAgain(site, round))
            return 1;
        const std::size_t firstFire = fires.size();
        {
            // The login's fire, seen already.
            const QString id = site.ids.at(site.next - 1);
            typed.push_back(id);
            fires.push_back({ id, site.arrived[id], -1 });
        }
        const bool last = round == kills;
        const qint64 until = nowNs() + qint64(moment(random)) * 1'000'000;
        // Fires all along: one every 10 ms, not waiting for each.
        while (last ? QFileInfo::exists(journal) && nowNs() - started < qint64(900e9) : nowNs() < until) {
            const QString id = site.ids.at(site.next++ % site.ids.size());
            site.arrived.erase(id);
            typed.push_back(id);
            fires.push_back({ id, nowNs(), -1 });
            site.sim.write("fire 1 " + id.toLatin1() + '\n');
            runUntil([] { return false; }, std::chrono::milliseconds(10));
        }
        if (!last && QFileInfo::exists(journal))
            ++killedWhileDraining;
        markArrived(site, fires, firstFire);
        if (last) {
            runUntil([] { return false; }, std::chrono::milliseconds(TickNs / 1'000'000));
            site.server.terminate();
        } else {
            site.server.kill();
        }
        const std::vector<Fire> round_(fires.begin() + qsizetype(firstFire), fires.end());
        const std::vector<qint64> roundDelays = rowDelays(watcher, round_);
        delays.insert(delays.end(), roundDelays.begin(), roundDelays.end());
        // What the files hold now is what the killed server had written.
        watcher.read();
        for (const Fire& fire : round_) {
            if (watcher.firstSeen(fire.id.toLatin1(), fire.typed) >= 0)
                inFile.insert(fire.id);
        }
        site.client.reset();
    }
    const bool drained = !QFileInfo::exists(journal);
    // Each id typed once (the device list is long enough). A row reaches
    // the journal's thread by message, after the client is sent the fire:
    // a fire the client saw whose row was not yet in the files at the kill
    // (the figure of a row's time to the file) is counted apart.
    std::map<QString, int> times;
    for (const QString& id : typed)
        ++times[id];
    std::vector<QString> acknowledged;
    int notYetWritten = 0;
    int notYetWrittenKept = 0;
    for (const Fire& fire : fires) {
        if (fire.arrived < 0 || times[fire.id] != 1)
            continue;
        if (inFile.count(fire.id) == 1) {
            acknowledged.push_back(fire.id);
        } else {
            ++notYetWritten;
            notYetWrittenKept += inDatabase(site.home.databaseFile(), fire.id) ? 1 : 0;
        }
    }
    const FireCount count = countFires(site.home.databaseFile(), acknowledged);
    const BacklogCount backlog = countBacklog(site.home.databaseFile(), rows);
    const Stats delay = statsMs(delays);
    figure("kills: journal rows at the start", rows, "rows");
    figure("kills: kills while the backlog drained", killedWhileDraining, "", "all");
    figure("kills: backlog drained after the last start", drained ? 1 : 0, "", "1");
    figure("kills: fires typed", double(typed.size()), "fires");
    figure("kills: of them on a device typed twice (left out)", double(typed.size() - times.size()), "", "0");
    figure("kills: fires the client saw, their rows in the files at the kill", double(acknowledged.size()), "fires");
    figure("kills: of them missing in the database", double(acknowledged.size()) - count.present, "", "0");
    figure("kills: of them twice", count.twice, "", "0");
    figure("kills: of them out of order", count.outOfOrder, "", "0");
    figure("kills: fires the client saw, their rows not yet written", notYetWritten, "fires");
    figure("kills: of them in the database", notYetWrittenKept, "fires");
    figure("kills: backlog rows missing", rows - backlog.present, "rows", "0");
    figure("kills: backlog rows twice", backlog.twice, "rows", "<= 500 a kill");
    figure("kills: backlog rows out of order", backlog.outOfOrder, "rows", "0");
    figure("kills: fire at the client to its row in the file, p99", delay.p99, "ms", "< 10 ms");
    figure("kills: fire at the client to its row in the file, max", delay.max, "ms");
    return killedWhileDraining == kills && drained && count.present == int(acknowledged.size()) && count.twice == 0
            && count.outOfOrder == 0 && backlog.present == rows && backlog.twice <= 500 * kills
            && backlog.outOfOrder == 0 && delay.p99 < 10
        ? 0
        : 1;
}

// A journal as a long database outage leaves it: segment files of about
// 4 MiB, rows "backlog N".
bool writeSegments(const QString& journal, int rows)
{
    QByteArray block;
    int id = 1;
    for (int i = 0; i < rows; ++i) {
        block += SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
            QStringLiteral("backlog %1").arg(i), QStringLiteral("2024-05-06 07:08:09") });
        if (block.size() >= (4 << 20) || i + 1 == rows) {
            QFile file(journal + QStringLiteral(".%1").arg(id++, 8, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return true;
}

// Another program holds the database (an exclusive transaction): the
// server's batches fail and every row waits.
class DatabaseHolder
{
public:
    explicit DatabaseHolder(const QString& file)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        m_db.setDatabaseName(file);
    }
    ~DatabaseHolder()
    {
        release();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }
    bool hold()
    {
        // The server's writer may be inside a batch: tried until it ends.
        for (int i = 0; i < 500; ++i) {
            if (m_db.open() && QSqlQuery(m_db).exec(QStringLiteral("begin exclusive"))) {
                m_held = true;
                return true;
            }
            runUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        return false;
    }
    void release()
    {
        if (m_held)
            QSqlQuery(m_db).exec(QStringLiteral("rollback"));
        m_held = false;
        m_db.close();
    }

private:
    QSqlDatabase m_db;
    bool m_held = false;
};

// The journal's files still hold backlog rows.
bool backlogInFiles(const QString& journal)
{
    for (const QString& file : SyslogJournal::Files(journal)) {
        if (QFileInfo(file).size() > (1 << 20))
            return true;
    }
    return false;
}

// Rows the server said could no longer be had.
int rowsSaidGone(const QByteArray& err)
{
    int gone = 0;
    static const QRegularExpression said(QStringLiteral("(\\d+) system log rows of the journal file .* could no longer be had"));
    for (auto it = said.globalMatch(QString::fromUtf8(err)); it.hasNext();)
        gone += it.next().captured(1).toInt();
    return gone;
}

// A site whose journal holds `rows` backlog rows in segment files, the
// server up with its client and the database held by another program.
bool waitingSite(Site& site, int rows, DatabaseHolder*& holder, const QString& journal)
{
    if (!site.prepare() || !writeSegments(journal, rows) || !site.start())
        return false;
    holder = new DatabaseHolder(site.home.databaseFile());
    if (!holder->hold())
        return false;
    // The window is read and the first batches tried.
    runUntil([] { return false; }, std::chrono::seconds(2));
    return true;
}

// With 1,000,000 rows waiting (the database held), one segment is cut to
// half in place (the one the window reads, so that the rows the window
// holds are asked for) and another removed: fires and pings while they
// are written anew; then the database lets go and every row drains, none
// twice, none out of order, those missing exactly the ones said gone.
int lostSegment(int rows, int events)
{
    Site site;
    const QString journal = site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix);
    DatabaseHolder* holderPtr = nullptr;
    const bool up = waitingSite(site, rows, holderPtr, journal);
    std::unique_ptr<DatabaseHolder> holder(holderPtr);
    if (!up) {
        std::fprintf(stderr, "journal: the lost-segment site did not start\n");
        return 1;
    }
    const QStringList files = SyslogJournal::Files(journal);
    if (files.size() < 4)
        return 1;
    ::truncate(QFile::encodeName(files.at(0)).constData(), QFileInfo(files.at(0)).size() / 2);
    QFile::remove(files.at(2));
    const Site::Phase during = site.measure(events);
    printPhase("lost segment: while written anew", during);
    holder->release();
    const qint64 draining = nowNs();
    runUntil([&] { return !backlogInFiles(journal); }, std::chrono::seconds(900));
    site.measure(20);
    const double drainSeconds = double(nowNs() - draining) / 1e9;
    const double peak = statusMegabytes("VmHWM", site.server.pid());
    site.server.terminate();
    const int gone = rowsSaidGone(site.server.err);
    const BacklogCount count = countBacklog(site.home.databaseFile(), rows);
    figure("lost segment: journal rows waiting", rows, "rows");
    figure("lost segment: fire to client max while written anew", during.fire.max, "ms", "< 50 ms");
    figure("lost segment: ping max while written anew", during.ping.max, "ms", "< 50 ms");
    figure("lost segment: fire to client p99 while written anew", during.fire.p99, "ms");
    figure("lost segment: fires and pings lost", during.lost, "", "0");
    figure("lost segment: rows of the cut file said gone", gone, "rows");
    figure("lost segment: rows missing in the database", rows - count.present, "rows", "= said gone");
    figure("lost segment: rows written twice", count.twice, "rows", "0");
    figure("lost segment: rows out of order", count.outOfOrder, "rows", "0");
    figure("lost segment: drain once let go", drainSeconds, "s");
    figure("lost segment: server peak resident", peak, "MB", "<= 150 MB");
    return during.fire.max < 50 && during.ping.max < 50 && during.lost == 0 && rows - count.present == gone
            && count.twice == 0 && count.outOfOrder == 0
        ? 0
        : 1;
}

// Sets the server's file-size limit (a process of ours): a write past it
// fails as on a full disk (the server ignores SIGXFSZ).
bool limitFileSize(qint64 pid, rlim_t bytes, struct rlimit* saved)
{
    struct rlimit limit {
    };
    if (::prlimit(pid_t(pid), RLIMIT_FSIZE, nullptr, &limit) != 0)
        return false;
    if (saved)
        *saved = limit;
    limit.rlim_cur = bytes;
    return ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// With 1,000,000 rows waiting (the database held), the disk refuses every
// write for ten seconds: fires and pings meanwhile; then every row, the
// backlog's and the fires', reaches the database once, in order.
int fullDisk(int rows)
{
    Site site;
    const QString journal = site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix);
    DatabaseHolder* holderPtr = nullptr;
    const bool up = waitingSite(site, rows, holderPtr, journal);
    std::unique_ptr<DatabaseHolder> holder(holderPtr);
    struct rlimit saved {
    };
    if (!up || !limitFileSize(site.server.pid(), 1, &saved)) {
        std::fprintf(stderr, "journal: the full-disk site did not start\n");
        return 1;
    }
    const qint64 full = nowNs();
    const Site::Phase during = site.measure(1 << 30, [&] { return nowNs() - full > qint64(10e9); });
    limitFileSize(site.server.pid(), saved.rlim_cur, nullptr);
    printPhase("full disk: for ten seconds", during);
    const Site::Phase after = site.measure(20);
    printPhase("full disk: after", after);
    holder->release();
    runUntil([&] { return !backlogInFiles(journal); }, std::chrono::seconds(900));
    site.measure(20);
    const double peak = statusMegabytes("VmHWM", site.server.pid());
    const bool said = site.server.err.contains("cannot be written");
    site.server.terminate();
    const BacklogCount count = countBacklog(site.home.databaseFile(), rows);
    std::vector<QString> seen;
    for (const Fire& fire : during.fires) {
        if (fire.arrived >= 0)
            seen.push_back(fire.id);
    }
    const FireCount fires = countFires(site.home.databaseFile(), seen);
    figure("full disk: journal rows waiting", rows, "rows");
    figure("full disk: fire to client p99 while full", during.fire.p99, "ms", "< 50 ms");
    figure("full disk: ping p99 while full", during.ping.p99, "ms", "< 50 ms");
    figure("full disk: fire to client max while full", during.fire.max, "ms");
    figure("full disk: ping max while full", during.ping.max, "ms");
    figure("full disk: fires and pings lost", during.lost + after.lost, "", "0");
    figure("full disk: said on standard error", said ? 1 : 0, "", "1");
    figure("full disk: fires the client saw while full", double(seen.size()), "fires");
    figure("full disk: of them missing in the database", double(seen.size()) - fires.present, "", "0");
    figure("full disk: backlog rows missing", rows - count.present, "rows", "0");
    figure("full disk: backlog rows twice", count.twice, "rows", "0");
    figure("full disk: backlog rows out of order", count.outOfOrder, "rows", "0");
    figure("full disk: server peak resident", peak, "MB", "<= 150 MB");
    return during.fire.p99 < 50 && during.ping.p99 < 50 && during.lost + after.lost == 0 && said
            && fires.present == int(seen.size()) && rows == count.present && count.twice == 0
            && count.outOfOrder == 0
        ? 0
        : 1;
}

// The server is killed (SIGKILL) 0-15 ms after a renewal's file appears,
// `kills` times: each time the backlog's file (one segment of `rows` rows,
// the database held) is removed or cut to half in place while fires are
// typed, one every 10 ms. After the last start every fire the client saw
// is in the database once, in order.
int killsAtRenewals(int rows, int kills)
{
    Site site;
    if (!site.prepare())
        return 1;
    const QString journal = site.home.databaseFile() + QLatin1String(qor::paths::SyslogJournalSuffix);
    const QDir folder = QFileInfo(journal).absoluteDir();
    int written = 0;
    std::mt19937 random(66);
    std::uniform_int_distribution<int> moment(0, 15);
    std::vector<Fire> fires;
    std::set<QString> inFile;
    int aimed = 0;
    int gone = 0;
    for (int round = 0; round <= kills; ++round) {
        // A segment of backlog rows for this round's renewal, after the
        // files there (the last kill may have taken the last one).
        if (round < kills && !backlogInFiles(journal)) {
            const QStringList files = SyslogJournal::Files(journal);
            const quint64 id = files.isEmpty() ? 1 : files.back().section(QLatin1Char('.'), -2, -2).toULongLong() + 1;
            QByteArray block;
            for (int i = 0; i < rows; ++i)
                block += SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"),
                    QStringLiteral("fire"), QStringLiteral("backlog %1").arg(written + i),
                    QStringLiteral("2024-05-06 07:08:09") });
            QFile file(journal + QStringLiteral(".%1").arg(id + 1000, 8, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
                return 1;
            written += rows;
        }
        JournalWatcher watcher(journal, "\tbacklog ");
        watcher.start();
        // The login's fire takes the next device: the list goes round.
        site.next %= int(site.ids.size());
        if (!startAgain(site, round))
            return 1;
        const std::size_t firstFire = fires.size();
        const auto type = [&] {
            const QString id = site.ids.at(site.next++ % site.ids.size());
            site.arrived.erase(id);
            fires.push_back({ id, nowNs(), -1 });
            site.sim.write("fire 1 " + id.toLatin1() + '\n');
        };
        const auto fire = [&] {
            type();
            runUntil([] { return false; }, std::chrono::milliseconds(10));
        };
        if (round == kills) {
            const qint64 started = nowNs();
            while (backlogInFiles(journal) && nowNs() - started < qint64(900e9))
                fire();
            runUntil([] { return false; }, std::chrono::milliseconds(TickNs / 1'000'000));
            gone += rowsSaidGone(site.server.err);
            site.server.terminate();
        } else {
            DatabaseHolder holder(site.home.databaseFile());
            holder.hold();
            for (int i = 0; i < 20; ++i)
                fire();
            // The oldest file that holds rows is lost: removed, or cut to
            // half in place.
            QString lost;
            for (const QString& file : SyslogJournal::Files(journal)) {
                if (QFileInfo(file).size() > (1 << 20)) {
                    lost = file;
                    break;
                }
            }
            if (!lost.isEmpty()) {
                if (round % 2 == 0)
                    QFile::remove(lost);
                else
                    ::truncate(QFile::encodeName(lost).constData(), QFileInfo(lost).size() / 2);
            }
            const qint64 since = nowNs();
            bool renewing = false;
            // Looked for every millisecond, a fire every ten.
            for (int i = 0; !renewing && nowNs() - since < qint64(5e9); ++i) {
                if (i % 10 == 0)
                    type();
                runUntil([] { return false; }, std::chrono::milliseconds(1));
                renewing = !folder.entryList({ QStringLiteral("*.part") }, QDir::Files).isEmpty();
            }
            aimed += renewing ? 1 : 0;
            const qint64 until = nowNs() + qint64(moment(random)) * 1'000'000;
            while (nowNs() < until)
                runUntil([] { return false; }, std::chrono::milliseconds(1));
            gone += rowsSaidGone(site.server.err);
            site.server.kill();
        }
        markArrived(site, fires, firstFire);
        watcher.read();
        for (std::size_t i = firstFire; i < fires.size(); ++i) {
            if (watcher.firstSeen(fires[i].id.toLatin1(), fires[i].typed) >= 0)
                inFile.insert(fires[i].id);
        }
        site.client.reset();
    }
    std::map<QString, int> times;
    for (const Fire& fire : fires)
        ++times[fire.id];
    std::vector<QString> seen;
    std::vector<QString> seenInFile;
    for (const Fire& fire : fires) {
        if (fire.arrived < 0 || times[fire.id] != 1)
            continue;
        seen.push_back(fire.id);
        if (inFile.count(fire.id) == 1)
            seenInFile.push_back(fire.id);
    }
    const FireCount all = countFires(site.home.databaseFile(), seen);
    const FireCount count = countFires(site.home.databaseFile(), seenInFile);
    const BacklogCount backlog = countBacklog(site.home.databaseFile(), written);
    figure("renewal kills: backlog rows given, a segment a round", written, "rows");
    figure("renewal kills: kills 0-15 ms after a renewal's file appeared", aimed, "", "all");
    figure("renewal kills: fires the client saw", double(seen.size()), "fires");
    figure("renewal kills: of them missing in the database", double(seen.size()) - all.present, "", "0");
    figure("renewal kills: of them, their rows in the files at the kill", double(seenInFile.size()), "fires");
    figure("renewal kills: of those missing in the database", double(seenInFile.size()) - count.present, "", "0");
    figure("renewal kills: fires twice", all.twice, "", "0");
    figure("renewal kills: fires out of order", all.outOfOrder, "", "0");
    // A file removed or cut, and the server killed before it was written
    // anew: what only the killed process held is gone with it.
    figure("renewal kills: backlog rows said gone (cut files)", gone, "rows");
    figure("renewal kills: backlog rows missing (removed or cut, then killed)", written - backlog.present, "rows");
    figure("renewal kills: backlog rows twice", backlog.twice, "rows");
    figure("renewal kills: backlog rows out of order", backlog.outOfOrder, "rows", "0");
    return aimed == kills && count.present == int(seenInFile.size()) && all.twice == 0 && all.outOfOrder == 0
            && backlog.outOfOrder == 0
        ? 0
        : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_journal [--rows N] [--big-rows N] [--gigabytes G] [--events N] [--kill-rows N] [--kills N] "
            "[--renewal-rows N] [--phases MASK]\n"
            "  phases: 1 busy disk, 2 backlog, 4 kills during a drain, 8 backlog of --big-rows, 16 lost segment,\n"
            "  32 full disk, 64 kills at renewals (all: 127)",
            { QStringLiteral("rows"), QStringLiteral("big-rows"), QStringLiteral("gigabytes"), QStringLiteral("events"),
                QStringLiteral("kill-rows"), QStringLiteral("kills"), QStringLiteral("renewal-rows"),
                QStringLiteral("phases") }))
        return *status;
    QCoreApplication app(argc, argv);
    const int rows = positiveOption("rows", 1000000);
    const int bigRows = positiveOption("big-rows", 5000000);
    const int gigabytes = positiveOption("gigabytes", 1);
    const int events = positiveOption("events", 200);
    const int killRows = positiveOption("kill-rows", 1000000);
    const int kills = positiveOption("kills", 20);
    const int renewalRows = positiveOption("renewal-rows", 87000);
    const int phases = positiveOption("phases", 127);
    printLoadAverage("journal");
    int failed = 0;
    if (phases & 1)
        failed += busyDisk(events, gigabytes);
    if (phases & 2)
        failed += largeBacklog(rows);
    if (phases & 4)
        failed += killsDuringADrain(killRows, kills);
    if (phases & 8)
        failed += largeBacklog(bigRows, "big backlog");
    if (phases & 16)
        failed += lostSegment(rows, events);
    if (phases & 32)
        failed += fullDisk(rows);
    if (phases & 64)
        failed += killsAtRenewals(renewalRows, kills);
    printLoadAverage("journal");
    return failed == 0 ? 0 : 1;
}
