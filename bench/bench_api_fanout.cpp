// Fan-out measured against the server program itself: the real QorFireServer
// on a demo program folder with 20 API accounts, linked to QorPanelSim on a
// pseudo-terminal, and 20 API clients, each a process of its own
// (bench_api_client) hosting the real client library. Fires on the devices
// of panel 1 in turn are typed into the simulator one at a time, a few
// milliseconds apart; each is timed from that write to its arrival at each
// client's event sink (the steady clock, which the processes share), and
// every client must get each fire's own device and state, in the order
// typed. The figures are the latency over all clients and per client, and
// the spread: how much later the last client had a fire than the first.
// The database is small (100 devices): each login's device stream walks the
// whole table, one client's at a time, and the fires begin once every
// stream is over.
//   bench_api_fanout [--fires N]
// The clients load libQorFireApi through the host helpers
// (CoCreateInstanceFrom, AdviseSink); a fire typed before the logins marks
// the end of each login's device stream; then 300 fires (--fires) on panel
// 1's devices in turn. Target: typed fire to client p99 under 100 ms.

#include "BenchOptions.h"
#include "CFireServerInfo.h"
#include "DemoDatabase.h"
#include "PathNames.h"
#include "ServerProcess.h"

#include <QRandomGenerator>

#include <climits>

using namespace bench;

namespace {

constexpr int ClientCount = 20;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One bench_api_client process and what it has told.
class ApiClient
{
public:
    ApiClient(const ServerHome& home, int n, quint16 port, const QString& password)
    {
        const QString folder = home.filePath(QStringLiteral("client%1").arg(n));
        QDir().mkpath(folder);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.setProcessEnvironment(home.environment);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(binFile(QStringLiteral("bench_api_client")),
            { QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"),
                QStringLiteral("api%1").arg(n) });
        m_process.write(password.toUtf8() + '\n');
    }
    ~ApiClient()
    {
        // Its standard input closed, the client logs out and ends.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool connected = false;
    bool refused = false;
    std::vector<DeviceState> states;
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line == "connected") {
                connected = true;
                continue;
            }
            if (line == "refused") {
                refused = true;
                continue;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 4)
                continue;
            states.push_back(
                { parts[0].toLongLong(), parts[1].toInt(), QString::fromLatin1(parts[2]), parts[3].toInt() });
        }
    }

    QProcess m_process;
    QByteArray m_pending;
};

// 20 API accounts api0 to api19 beside the demo ones, their passwords in
// `passwords`; the server hashes none of them: they are hashed here.
bool addApiAccounts(const ServerHome& home, QStringList& passwords)
{
    const QString path = home.filePath(QString::fromLatin1(qor::paths::FireServerInfo));
    CFireServerInfo info;
    if (info.LoadServerInfo(path) != CFireServerInfo::LoadResult::Loaded)
        return false;
    for (int n = 0; n < ClientCount; ++n) {
        passwords << QString::number(QRandomGenerator::system()->generate64(), 36);
        info.AddUser(QStringLiteral("api%1").arg(n), passwords.last(), QStringLiteral("QorAPI"), 1);
    }
    return info.SaveServerInfo(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_api_fanout [--fires N]", { QStringLiteral("fires") }))
        return *status;
    QCoreApplication app(argc, argv);
    const int fires = positiveOption("fires", 300);
    std::printf("api fan-out: the QorFireServer program, QorPanelSim and %d API clients, each a process hosting "
                "libQorFireApi; %d fires typed into the simulator one at a time\n",
        ClientCount, fires);
    printLoadAverage("api fan-out");

    ServerHome home;
    QStringList passwords;
    if (!home.valid() || !home.makeDatabase(100) || !home.makeConfig() || !addApiAccounts(home, passwords)) {
        std::fprintf(stderr, "api fan-out: the program folder could not be made\n");
        return 1;
    }
    QStringList ids = qor::demo::panelDeviceIds(home.databaseFile(), 1);
    std::sort(ids.begin(), ids.end());
    if (ids.size() < 2) {
        std::fprintf(stderr, "api fan-out: panel 1 has only %lld devices\n", qlonglong(ids.size()));
        return 1;
    }
    // The last of panel 1's devices in the server's table, which is in id
    // order: a login's stream that has sent it sends no more of panel 1.
    const QString last = ids.takeLast();
    PanelSimProcess sim;
    ServerProcess server;
    const quint16 port = freePort();
    if (!sim.start(home) || !server.start(home, port))
        return 1;

    // A fire before the logins: every login's device stream sends it as it
    // walks past, and has then nothing more of panel 1 to send.
    sim.write("fire 1 " + last.toLatin1() + '\n');
    std::vector<std::unique_ptr<ApiClient>> clients;
    for (int n = 0; n < ClientCount; ++n)
        clients.push_back(std::make_unique<ApiClient>(home, n, port, passwords.at(n)));
    const auto all = [&](const std::function<bool(const ApiClient&)>& holds) {
        return std::all_of(clients.begin(), clients.end(), [&](const auto& c) { return holds(*c); });
    };
    if (!runUntil([&] { return all([](const ApiClient& c) { return c.connected || c.refused || !c.running(); }); },
            std::chrono::seconds(120))
        || !all([](const ApiClient& c) { return c.connected; })) {
        std::fprintf(stderr, "api fan-out: not every client logged in\n");
        return 1;
    }
    const auto streamed = [&](const ApiClient& c) {
        return std::any_of(c.states.begin(), c.states.end(), [&](const DeviceState& s) { return s.id == last; });
    };
    if (!runUntil([&] { return all(streamed); }, std::chrono::seconds(300))) {
        std::fprintf(stderr, "api fan-out: the link did not come up or the logins' device streams did not end\n");
        return 1;
    }
    std::vector<std::size_t> first;
    for (const auto& c : clients)
        first.push_back(c->states.size());

    std::vector<ExpectedState> expected;
    std::vector<qint64> sent;
    int lost = 0;
    for (int i = 0; i < fires; ++i) {
        const QString& device = ids.at(i % ids.size());
        expected.push_back({ 1, device, qor::proto::DEVICE_STATUS_FIRE });
        sent.push_back(steadyNs());
        sim.write("fire 1 " + device.toLatin1() + '\n');
        const bool arrived = runUntil(
            [&] {
                for (std::size_t k = 0; k < clients.size(); ++k) {
                    if (clients[k]->states.size() <= first[k] + std::size_t(i))
                        return false;
                }
                return true;
            },
            std::chrono::seconds(5));
        lost += arrived ? 0 : 1;
        // Fires a random time apart, as a panel raises them.
        runUntil([] { return false; }, std::chrono::milliseconds(7 + i % 23));
    }
    runUntil([] { return false; }, std::chrono::milliseconds(500));

    std::size_t wrong = 0;
    std::vector<qint64> allLatencies;
    std::vector<Stats> perClient;
    std::vector<qint64> spread;
    for (std::size_t k = 0; k < clients.size(); ++k) {
        const QByteArray who = "api fan-out client " + QByteArray::number(qulonglong(k));
        wrong += wrongStates(clients[k]->states, first[k], expected, who.constData());
        std::vector<qint64> latencies;
        for (int i = 0; i < fires && first[k] + std::size_t(i) < clients[k]->states.size(); ++i)
            latencies.push_back(clients[k]->states[first[k] + std::size_t(i)].at - sent[std::size_t(i)]);
        allLatencies.insert(allLatencies.end(), latencies.begin(), latencies.end());
        perClient.push_back(statsMs(latencies));
    }
    for (int i = 0; i < fires; ++i) {
        qint64 earliest = LLONG_MAX, latest = LLONG_MIN;
        for (std::size_t k = 0; k < clients.size(); ++k) {
            const std::size_t at = first[k] + std::size_t(i);
            if (at >= clients[k]->states.size())
                continue;
            earliest = std::min(earliest, clients[k]->states[at].at);
            latest = std::max(latest, clients[k]->states[at].at);
        }
        if (earliest <= latest)
            spread.push_back(latest - earliest);
    }

    const Stats overall = statsMs(allLatencies);
    const Stats spreadMs = statsMs(spread);
    const auto byMedian = [](const Stats& a, const Stats& b) { return a.median < b.median; };
    const Stats& fastest = *std::min_element(perClient.begin(), perClient.end(), byMedian);
    const Stats& slowest = *std::max_element(perClient.begin(), perClient.end(), byMedian);
    for (std::size_t k = 0; k < perClient.size(); ++k) {
        std::printf("api fan-out client %2zu: median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", k, perClient[k].median,
            perClient[k].p99, perClient[k].max);
    }
    const QByteArray of = "of " + QByteArray::number(ClientCount * fires);
    figure("api fan-out: typed fire to client, median", overall.median, "ms");
    figure("api fan-out: typed fire to client, p99", overall.p99, "ms", "< 100 ms");
    figure("api fan-out: typed fire to client, max", overall.max, "ms");
    figure("api fan-out: median of the fastest client", fastest.median, "ms");
    figure("api fan-out: median of the slowest client", slowest.median, "ms");
    figure("api fan-out: last client after the first, median", spreadMs.median, "ms");
    figure("api fan-out: last client after the first, max", spreadMs.max, "ms");
    figure("api fan-out: fires not at every client in 5 s", lost, "", "0");
    figure("api fan-out: device states wrong, missing or extra", double(wrong), of.constData(), "0");
    clients.clear();
    server.terminate();

    return lost == 0 && wrong == 0 && overall.p99 < 100 ? 0 : 1;
}
