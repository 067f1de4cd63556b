// Fan-out of panel events to 20 logged-in API clients (loopback sockets in
// this process) of a listening server core in the same process; clients and
// server share its one event loop. Events enter through the driver's path
// (OnFacpDriverEvent, queued for the event processor); their system-log rows
// go to a journal as the program's do (there is no database). Latency: the time
// from raising an event to its decoding on each client, 2,000 events one at
// a time. Throughput: 20,000 events with at most 500 ahead of the slowest
// client, beside a bare QTcpServer that queues the same encoded message on
// the event loop and writes it to 20 sockets. Every client must get each
// event's own device and state, in order. Targets: latency p99 under 5 ms;
// throughput at least half the bare server's. bench_api_fanout measures the
// server program itself.
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "ProgramFolder.h"

#include "CDeviceStatus.h"
#include "FacpDriverCodes.h"
#include "SessionMessages.h"
#include "SystemLogWriter.h"

#include <QTcpServer>

using namespace bench;

namespace {

constexpr int ClientCount = 20;
constexpr int LatencyEvents = 2000;
constexpr int ThroughputEvents = 20000;
// Events raised ahead of the slowest client while measuring throughput.
constexpr int InFlight = 500;

// The message the core sends for the n-th fire event (same size and shape).
QByteArray encodedEvent(int n)
{
    CDeviceStatus device;
    device.m_nController = 1;
    device.SetChanged(SystemLogWriter::currentTimeText());
    device.m_wStatus = short(qor::facp::FACP_EVT_FIRE);
    return qor::session::deviceState(device, deviceId(n)).Encode();
}

std::size_t slowest(const std::vector<std::unique_ptr<Client>>& clients)
{
    std::size_t n = SIZE_MAX;
    for (const auto& c : clients)
        n = std::min(n, c->deviceStates());
    return n;
}

struct Result {
    Stats latency;
    double eventsPerSecond = 0;
    bool complete = false;
    // Device states over all clients that are not their event's own.
    std::size_t wrong = 0;
};

// Raises event n and returns at once; the clients count arrivals.
Result measure(std::vector<std::unique_ptr<Client>>& clients, const std::function<void(int)>& raise)
{
    Result r;
    std::vector<qint64> raised(LatencyEvents);
    for (int k = 0; k < LatencyEvents; ++k) {
        raised[std::size_t(k)] = nowNs();
        raise(k);
        if (!runUntil([&] { return slowest(clients) > std::size_t(k); }, std::chrono::seconds(10)))
            return r;
    }
    std::vector<qint64> samples;
    for (const auto& c : clients) {
        for (int k = 0; k < LatencyEvents; ++k)
            samples.push_back(c->states[std::size_t(k)].at - raised[std::size_t(k)]);
    }
    r.latency = statsMs(samples);

    const std::size_t base = std::size_t(LatencyEvents);
    int next = 0;
    const qint64 start = nowNs();
    const bool done = runUntil(
        [&] {
            const std::size_t got = slowest(clients) - base;
            while (next < ThroughputEvents && std::size_t(next) < got + InFlight)
                raise(LatencyEvents + next++);
            return got >= std::size_t(ThroughputEvents);
        },
        std::chrono::seconds(120));
    const double seconds = double(nowNs() - start) / 1e9;
    r.eventsPerSecond = double(ThroughputEvents) / seconds;
    r.complete = done;
    const auto expected = benchFires(0, LatencyEvents + ThroughputEvents);
    for (const auto& c : clients)
        r.wrong += wrongStates(c->states, 0, expected, "fan-out");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_fanout"))
        return *status;
    QCoreApplication app(argc, argv);
    std::printf("fan-out: %d API clients on loopback, %d events for latency, %d for throughput\n", ClientCount,
        LatencyEvents, ThroughputEvents);
    printInProcessCore("fan-out");
    printLoadAverage("fan-out");

    // The core's program folder, where it writes its configuration file at
    // its end: a temporary one, not the folder of this executable.
    QTemporaryDir home;
    qor::setProgramFolder(home.path());
    CoreWithClients server;
    if (!server.start(ClientCount)) {
        std::fprintf(stderr, "fan-out: the clients could not log in\n");
        return 1;
    }
    // The login's device stream ends on the first tick (no devices yet).
    server.core->OnTimer();
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    for (auto& c : server.clients)
        c->states.clear();

    // The driver's path: the link's event sink calls OnFacpDriverEvent,
    // which queues the event for the event processor.
    const Result core = measure(
        server.clients, [&](int n) { server.core->OnFacpDriverEvent(1, qor::facp::FACP_EVT_FIRE, deviceId(n), 0); });

    // Baseline: a bare server that queues the same message on the event
    // loop and writes it to every socket.
    QTcpServer bare;
    std::vector<QTcpSocket*> peers;
    QObject::connect(&bare, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = bare.nextPendingConnection())
            peers.push_back(s);
    });
    bare.listen(QHostAddress::LocalHost, 0);
    std::vector<std::unique_ptr<Client>> bareClients;
    for (int i = 0; i < ClientCount; ++i)
        bareClients.push_back(std::make_unique<Client>(bare.serverPort()));
    runUntil([&] { return peers.size() == std::size_t(ClientCount); }, std::chrono::seconds(10));
    const Result baseline = measure(bareClients, [&](int n) {
        QMetaObject::invokeMethod(
            &bare,
            [&peers, n] {
                const QByteArray bytes = encodedEvent(n);
                for (QTcpSocket* s : peers)
                    s->write(bytes);
            },
            Qt::QueuedConnection);
    });

    if (!core.complete || !baseline.complete) {
        std::fprintf(
            stderr, "fan-out: not every event arrived (server %d, baseline %d)\n", core.complete, baseline.complete);
        return 1;
    }
    const double ratio = core.eventsPerSecond / baseline.eventsPerSecond;
    const QByteArray of = "of " + QByteArray::number(ClientCount * (LatencyEvents + ThroughputEvents));
    figure("fan-out server latency median", core.latency.median, "ms");
    figure("fan-out server latency p99", core.latency.p99, "ms", "< 5 ms");
    figure("fan-out server latency max", core.latency.max, "ms");
    figure("fan-out server throughput", core.eventsPerSecond, "events/s");
    figure("fan-out server: wrong device or state", double(core.wrong), of.constData(), "0");
    figure("fan-out baseline latency median", baseline.latency.median, "ms");
    figure("fan-out baseline latency p99", baseline.latency.p99, "ms");
    figure("fan-out baseline latency max", baseline.latency.max, "ms");
    figure("fan-out baseline throughput", baseline.eventsPerSecond, "events/s");
    figure("fan-out baseline: wrong device or state", double(baseline.wrong), of.constData(), "0");
    figure("fan-out throughput server/baseline", ratio, "", ">= 0.5");
    server.core->Shutdown();
    return core.wrong == 0 && baseline.wrong == 0 && core.latency.p99 < 5 && ratio >= 0.5 ? 0 : 1;
}
