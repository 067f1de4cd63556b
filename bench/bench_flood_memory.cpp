// The real QorFireServer program's memory under floods that a peer can
// send, measured from outside: its resident memory (VmRSS of
// /proc/PID/status, sampled every 10 ms) and its high-water mark (VmHWM, set
// back at the start of each flood), before, at the peak and once settled.
// Each flood runs on a server of its own.
// - Echo flood: a connection that never logs in sends pings of 4 MB (the
//   tick and four byte blocks, the largest message the wire takes) as fast
//   as the server takes them, for 10 s, and never reads the echoes; then it
//   closes.
// - Storm: QorPanelSim on a pseudo-terminal raises 100,000 device events
//   (fire and restore in turn on 200 devices of panel 1), typed into it at
//   once, while an API client reads every one and pings every second. Run
//   twice: with that client alone, and with a monitoring client (the viewer
//   account) that logs in, then reads nothing more but pings every 20 ms: it
//   must be dropped, the reading client must miss nothing, and the peak
//   memory must be within 16 MB of the storm's without it (the system log's
//   rows of the storm wait in memory for the database in both).
// The echo and text floods print their memory with no target.
// - Text flood: the viewer account (monitor only) sends 200 texts of 256 KB;
//   then it logs out.
// Without --display the servers run offscreen (no display: each kept text
// also goes to standard error); with it, on the display that DISPLAY names.
// --only echo|storm|text runs one flood; --trace prints the storm's progress
// every 5 s.
//   bench_flood_memory [--seconds N] [--events N] [--texts N] [--display] [--only F] [--trace]

#include "BenchOptions.h"
#include "DemoDatabase.h"
#include "ServerProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace bench;

namespace {

constexpr qint64 PingEveryNs = 20LL * 1000 * 1000;

// The server's resident memory over one flood.
class MemoryWatch
{
public:
    explicit MemoryWatch(qint64 pid)
        : m_pid(pid)
    {
    }

    // Starts a flood: its high-water mark counts from here.
    void start()
    {
        // "5" sets the process's VmHWM back to its VmRSS (a process of ours).
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(m_pid));
        m_highWaterReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        before = rss();
        peak = before;
        m_next = 0;
    }
    // A sample when 10 ms have passed since the last.
    void sample()
    {
        const qint64 now = nowNs();
        if (now < m_next)
            return;
        m_next = now + 10LL * 1000 * 1000;
        peak = std::max(peak, rss());
    }
    double rss() const { return statusMegabytes("VmRSS", m_pid); }
    // VmHWM: the peak the kernel saw, between the samples too.
    double highWater() const { return statusMegabytes("VmHWM", m_pid); }
    bool highWaterReset() const { return m_highWaterReset; }
    // Waits until the resident memory has held within half a megabyte for
    // 2 s (at most 30 s), the event loop running: that memory.
    double settle(const std::function<void()>& meanwhile = {})
    {
        std::vector<double> last;
        const qint64 end = nowNs() + 30LL * 1000 * 1000 * 1000;
        while (nowNs() < end) {
            runUntil(
                [&] {
                    if (meanwhile)
                        meanwhile();
                    return false;
                },
                std::chrono::milliseconds(100));
            last.push_back(rss());
            peak = std::max(peak, last.back());
            if (last.size() > 20)
                last.erase(last.begin());
            if (last.size() == 20
                && *std::max_element(last.begin(), last.end()) - *std::min_element(last.begin(), last.end()) < 0.5)
                break;
        }
        return last.empty() ? rss() : last.back();
    }

    double before = 0;
    double peak = 0;

private:
    qint64 m_pid;
    qint64 m_next = 0;
    bool m_highWaterReset = false;
};

// A peer on a plain socket: it reads only when told to, so that what it
// does not read stays in the kernel's buffers and then with the server.
class RawPeer
{
public:
    explicit RawPeer(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0
            || (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                && errno != EINPROGRESS))
            m_cut = true;
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void queue(const QByteArray& bytes) { m_out += bytes; }
    qsizetype unsent() const { return m_out.size() - m_sent; }
    // Sends what the kernel takes now. False once the server has cut the
    // connection.
    bool pump()
    {
        while (!m_cut && unsent() > 0) {
            const ssize_t n = ::send(m_fd, m_out.constData() + m_sent, size_t(unsent()), MSG_NOSIGNAL);
            if (n > 0) {
                m_sent += n;
                sentBytes += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINTR)) {
                break;
            } else {
                m_cut = true;
            }
        }
        if (m_sent == m_out.size()) {
            m_out.clear();
            m_sent = 0;
        }
        return !m_cut;
    }
    // Reads and decodes what has come. False once the server has ended the
    // connection.
    bool read(const std::function<void(const CNetMessage&)>& onMessage)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_decoder.Append(buffer, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINTR))
                break;
            m_cut = true;
            break;
        }
        CNetMessage m;
        while (m_decoder.Next(m) == MessageDecoder::Result::Message)
            onMessage(m);
        return !m_cut;
    }
    bool cut() const { return m_cut; }

    qint64 sentBytes = 0;

private:
    int m_fd = -1;
    bool m_cut = false;
    QByteArray m_out;
    qsizetype m_sent = 0;
    MessageDecoder m_decoder;
};

QByteArray ping(long tick, const QByteArray& load = {})
{
    CNetMessage m(qor::proto::MSG_SYS_CLIENT_PING);
    m.AddValue(tick);
    // The wire's limits: a block of at most 1 MiB, a message of at most
    // 4 MiB.
    for (qsizetype at = 0; at < load.size(); at += qor::proto::MAX_VALUE_BYTES)
        m.AddValue(load.mid(at, qor::proto::MAX_VALUE_BYTES));
    return m.Encode();
}

CNetMessage login(const QString& user, const QString& password, const QString& kind)
{
    CNetMessage m(qor::proto::MSG_LOGIN);
    m.AddValue(user);
    m.AddValue(password);
    m.AddValue(kind);
    m.AddValue(QStringLiteral("bench"));
    return m;
}

void printMemory(const char* flood, const MemoryWatch& watch, double atEnd, const char* endWhat, double settled,
    const char* settledWhat)
{
    const QByteArray name(flood);
    figure((name + ": resident before").constData(), watch.before, "MB");
    figure((name + ": resident at the peak (sampled)").constData(), watch.peak, "MB");
    if (watch.highWaterReset())
        figure((name + ": high-water mark (VmHWM)").constData(), watch.highWater(), "MB");
    figure((name + ": resident " + endWhat).constData(), atEnd, "MB");
    figure((name + ": resident settled " + settledWhat).constData(), settled, "MB");
}

// A fresh program folder: the demo database of about that many devices and
// the demo configuration; with --display its server runs on the display
// that DISPLAY names.
bool prepareHome(ServerHome& home, int devices)
{
    if (!home.valid() || !home.makeDatabase(devices) || !home.makeConfig())
        return false;
    if (QCoreApplication::arguments().contains(QStringLiteral("--display")))
        home.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return true;
}

// The server on a free port, tried again on another when the one found
// free was taken before the server listened (the machine's other programs
// draw their ports from the same range).
bool startServer(ServerProcess& server, const ServerHome& home, quint16& port)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = freePort();
        if (server.start(home, port))
            return true;
    }
    return false;
}

// A server of its own on a fresh program folder with a small database.
struct OwnServer {
    ServerHome home;
    ServerProcess process;
    quint16 port = 0;

    bool start() { return prepareHome(home, 300) && startServer(process, home, port); }
};

// Pings of 4 MB from a connection that never logs in and never reads.
bool echoFlood(int seconds)
{
    OwnServer server;
    if (!server.start())
        return false;
    MemoryWatch watch(server.process.pid());
    runUntil([] { return false; }, std::chrono::seconds(1));

    // The tick and four blocks, just inside the 4 MiB of a message.
    const QByteArray load(qor::proto::MAX_MESSAGE_BYTES - 1024, 'p');
    RawPeer peer(server.port);
    watch.start();
    long pings = 0;
    const qint64 end = nowNs() + qint64(seconds) * 1000 * 1000 * 1000;
    bool cut = false;
    runUntil(
        [&] {
            // One ping waits while the one before goes out.
            if (peer.unsent() < load.size())
                peer.queue(ping(++pings, load));
            cut = !peer.pump();
            watch.sample();
            return cut || nowNs() > end;
        },
        std::chrono::seconds(seconds + 5));
    const double atEnd = watch.rss();
    peer.close();
    const double settled = watch.settle();
    std::printf("echo flood: %lld pings of 4 MB in %d s (%.0f MB sent), never read%s\n",
        peer.sentBytes / ping(0, load).size(), seconds, double(peer.sentBytes) / 1048576.0,
        cut ? "; the server cut the connection" : "");
    printMemory("echo flood", watch, atEnd, "at the end of the flood", settled, "after the close");
    const bool running = server.process.running();
    server.process.terminate();
    return running;
}

struct StormResult {
    bool ran = false;
    double seconds = 0;
    long long received = 0;
    double droppedAfter = -1; // seconds into the storm
    long long receivedWhenDropped = 0;
    bool stalledLoggedIn = false;
    double peak = 0; // resident, sampled
};

// 100,000 device events through QorPanelSim, an API client reading them;
// with stalled, a viewer that stops reading but keeps pinging.
StormResult storm(int events, bool stalled, const char* name)
{
    StormResult result;
    ServerHome home;
    // Panel 1 gets about a fifth of the demo devices.
    if (!prepareHome(home, 3000))
        return result;
    const QStringList ids = qor::demo::panelDeviceIds(home.databaseFile(), 1, 200);
    if (ids.size() < 2) {
        std::fprintf(stderr, "storm: panel 1 has no devices\n");
        return result;
    }
    PanelSimProcess sim;
    if (!sim.start(home))
        return result;
    ServerProcess server;
    quint16 port = 0;
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s: %s\n", name, what);
        server.kill();
        sim.kill();
        return result;
    };
    if (!startServer(server, home, port))
        return fail("the server did not start");

    Client reader(port);
    if (!runUntil([&] { return reader.connected(); }, std::chrono::seconds(10)))
        return fail("the reading client did not connect");
    reader.login(QStringLiteral("api"), home.password(QStringLiteral("api")));
    if (!runUntil([&] { return reader.loggedIn; }, std::chrono::seconds(30)))
        return fail("the reading client was not let in");
    // A fire shows the link is up.
    sim.write("fire 1 " + ids.at(0).toLatin1() + "\nrestore 1 " + ids.at(0).toLatin1() + '\n');
    const std::size_t upAt = reader.deviceStates();
    if (!runUntil([&] { return reader.deviceStates() >= upAt + 2; }, std::chrono::seconds(60)))
        return fail("the link did not come up");

    std::unique_ptr<RawPeer> viewer;
    if (stalled) {
        viewer = std::make_unique<RawPeer>(port);
        viewer->queue(login(QStringLiteral("viewer"), home.password(QStringLiteral("viewer")), QStringLiteral("Client"))
                          .Encode());
        runUntil(
            [&] {
                viewer->pump();
                viewer->read([&](const CNetMessage& m) {
                    QString answer;
                    m.GetValue(0, answer);
                    if (m.GetId() == qor::proto::MSG_LOGIN_REPLY)
                        result.stalledLoggedIn = answer == QLatin1String(qor::proto::LOGIN_CONNECTED);
                });
                return result.stalledLoggedIn || viewer->cut();
            },
            std::chrono::seconds(30));
        if (!result.stalledLoggedIn)
            return fail("the viewer was not let in");
        // From here on it reads nothing.
    }
    runUntil([] { return false; }, std::chrono::seconds(1));

    QByteArray lines;
    for (int i = 0; i < events; ++i)
        lines += (i % 2 ? "restore 1 " : "fire 1 ") + ids.at((i / 2) % ids.size()).toLatin1() + '\n';
    MemoryWatch watch(server.pid());
    watch.start();
    const std::size_t first = reader.deviceStates();
    const qint64 start = nowNs();
    sim.write(lines);
    long tick = 0;
    qint64 nextPing = start;
    const auto pingOrNote = [&] {
        if (!viewer || result.droppedAfter >= 0 || nowNs() < nextPing)
            return;
        nextPing += PingEveryNs;
        viewer->queue(ping(++tick));
        if (!viewer->pump()) {
            result.droppedAfter = double(nowNs() - start) / 1e9;
            result.receivedWhenDropped = (long long)(reader.deviceStates() - first);
        }
    };
    const bool trace = QCoreApplication::arguments().contains(QStringLiteral("--trace"));
    qint64 nextTrace = start;
    // The reading client pings every second, as a client does (one that
    // says nothing for 30 s is dropped).
    qint64 nextReaderPing = start;
    const auto readerPings = [&] {
        if (nowNs() < nextReaderPing)
            return;
        nextReaderPing += 1000LL * 1000 * 1000;
        reader.ping();
    };
    runUntil(
        [&] {
            pingOrNote();
            readerPings();
            watch.sample();
            if (trace && nowNs() >= nextTrace) {
                nextTrace += 5LL * 1000 * 1000 * 1000;
                std::printf("%s: %.0f s, %zu events at the reading client, resident %.1f MB\n", name,
                    double(nowNs() - start) / 1e9, reader.deviceStates() - first, watch.rss());
                std::fflush(stdout);
            }
            return reader.deviceStates() - first >= std::size_t(events) || !reader.connected();
        },
        std::chrono::seconds(60 + events / 200));
    result.seconds = double(nowNs() - start) / 1e9;
    result.received = (long long)(reader.deviceStates() - first);
    const double atEnd = watch.rss();
    const double settled = watch.settle([&] {
        pingOrNote();
        readerPings();
    });
    // A viewer that still holds its connection is given more than the
    // server's limit for output that does not move.
    if (viewer && result.droppedAfter < 0) {
        runUntil(
            [&] {
                pingOrNote();
                readerPings();
                return result.droppedAfter >= 0;
            },
            std::chrono::seconds(15));
    }
    result.ran = result.received >= events;
    if (!reader.connected())
        std::printf("%s: the reading client was DROPPED\n", name);
    std::printf(
        "%s: %d events in %.1f s, the reading client had %lld\n", name, events, result.seconds, result.received);
    figure((QByteArray(name) + ": events the reading client missed").constData(),
        double(std::max(0LL, events - result.received)), "", "0");
    printMemory(name, watch, atEnd, "when the reading client had the last event", settled, "after the storm");
    result.peak = watch.peak;
    figure((QByteArray(name) + ": reading client's ping round trip, max").constData(), statsMs(reader.pingTimes).max,
        "ms");
    if (viewer) {
        if (result.droppedAfter >= 0) {
            figure((QByteArray(name) + ": stalled viewer dropped after").constData(), result.droppedAfter, "s");
            figure((QByteArray(name) + ": events at the reading client by then").constData(),
                double(result.receivedWhenDropped), "");
        } else {
            std::printf("%s: the viewer that stopped reading was NOT dropped\n", name);
        }
    }
    server.terminate();
    sim.kill();
    return result;
}

// The viewer (monitor only) sends texts of 256 KB, then logs out.
bool textFlood(int texts)
{
    OwnServer server;
    if (!server.start())
        return false;
    MemoryWatch watch(server.process.pid());
    Client viewer(server.port);
    if (!runUntil([&] { return viewer.connected(); }, std::chrono::seconds(10)))
        return false;
    viewer.send(
        login(QStringLiteral("viewer"), server.home.password(QStringLiteral("viewer")), QStringLiteral("Client")));
    if (!runUntil([&] { return viewer.loggedIn; }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "text flood: the viewer was not let in\n");
        return false;
    }
    // Its project files and device stream go first.
    runUntil([] { return false; }, std::chrono::seconds(2));
    const qsizetype errBefore = server.process.err.size();

    watch.start();
    const QString text(256 * 1024, QLatin1Char('t'));
    for (int i = 0; i < texts; ++i) {
        CNetMessage m(qor::proto::MSG_TEXT);
        m.AddValue(text);
        viewer.send(m);
        watch.sample();
    }
    // The echo of a ping sent after them: the server has read them all.
    viewer.ping();
    const bool read = runUntil(
        [&] {
            watch.sample();
            return !viewer.pingTimes.empty();
        },
        std::chrono::seconds(120));
    const double atEnd = watch.rss();
    const double loggedIn = watch.settle();

    viewer.send(CNetMessage(qor::proto::MSG_SYS_CLIENT_CLOSE));
    runUntil([&] { return !viewer.connected(); }, std::chrono::seconds(10));
    const double loggedOut = watch.settle();
    const QByteArray err = server.process.err.mid(errBefore);
    std::printf("text flood: %d texts of 256 KB from a monitor-only account%s\n", texts,
        read ? "" : " (the server did not answer the ping after them)");
    printMemory("text flood", watch, atEnd, "when the server had read them", loggedIn, "while logged in");
    figure("text flood: resident settled after the logout", loggedOut, "MB");
    figure("text flood: standard error written meanwhile", double(err.size()) / 1024.0, "KB");
    server.process.terminate();
    return read;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_flood_memory [--seconds N] [--events N] [--texts N] [--only echo|storm|text] [--display] "
            "[--trace]",
            { QStringLiteral("seconds"), QStringLiteral("events"), QStringLiteral("texts"), QStringLiteral("only") },
            { QStringLiteral("display"), QStringLiteral("trace") }))
        return *status;
    QCoreApplication app(argc, argv);
    const int seconds = std::max(1, intOption("seconds", 10));
    const int events = std::max(2, intOption("events", 100000));
    const int texts = std::max(1, intOption("texts", 200));
    printLoadAverage("flood memory");

    const QString only = qor::optionValue(QCoreApplication::arguments(), QStringLiteral("only"));
    const auto runs = [&only](const char* flood) { return only.isEmpty() || only == QLatin1String(flood); };
    bool ok = true;
    if (runs("echo"))
        ok = echoFlood(seconds) && ok;
    if (runs("storm")) {
        const StormResult alone = storm(events, false, "storm, one reading client");
        const StormResult withStalled = storm(events, true, "storm + viewer not reading");
        // What the stalled viewer may cost: the output the server holds for
        // a connection that does not read (4 MB) and room for the noise.
        const double stalledCost = withStalled.peak - alone.peak;
        figure("storm: peak with the stalled viewer above the peak without", stalledCost, "MB", "< 16 MB");
        ok = alone.ran && withStalled.ran && withStalled.droppedAfter >= 0 && stalledCost < 16 && ok;
    }
    if (runs("text"))
        ok = textFlood(texts) && ok;
    return ok ? 0 : 1;
}
