// Event storm: 10,000 device events spread evenly over one second while 20
// API clients are logged in. Every client must receive each event's own
// device and state, in order, and one client pings the server
// (MSG_SYS_CLIENT_PING) every 20 ms: a ping never answered fails the run,
// and every ping must be echoed within 100 ms. The server is the core run
// inside this process, its 500 ms timer driven as the server program
// drives it, with a system-log journal as the program's (and no database).
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "ProgramFolder.h"

#include "FacpDriverCodes.h"

using namespace bench;

namespace {

constexpr int ClientCount = 20;
constexpr int StormEvents = 10000;
constexpr qint64 StormNs = 1000LL * 1000 * 1000;
constexpr qint64 PingEveryNs = 20LL * 1000 * 1000;
constexpr qint64 TickNs = 500LL * 1000 * 1000;

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_storm"))
        return *status;
    QCoreApplication app(argc, argv);
    std::printf("storm: %d device events within 1 s to %d API clients, pings every 20 ms\n", StormEvents, ClientCount);
    printInProcessCore("storm");
    printLoadAverage("storm");

    // The core's program folder, where it writes its configuration file at
    // its end: a temporary one, not the folder of this executable.
    QTemporaryDir home;
    qor::setProgramFolder(home.path());
    CoreWithClients server;
    if (!server.start(ClientCount)) {
        std::fprintf(stderr, "storm: the clients could not log in\n");
        return 1;
    }
    // The login's device stream ends on the first tick (no devices yet).
    server.core->OnTimer();
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    for (auto& c : server.clients)
        c->states.clear();

    Client& pinger = *server.clients.front();
    int raised = 0;
    int pingsSent = 0;
    const qint64 start = nowNs();
    qint64 nextPing = start;
    qint64 nextTick = start + TickNs;
    qint64 raisedAllAt = 0;
    const auto allArrived = [&] {
        for (const auto& c : server.clients) {
            if (c->deviceStates() < std::size_t(StormEvents))
                return false;
        }
        return true;
    };
    runUntil(
        [&] {
            const qint64 now = nowNs();
            // Events fall due evenly over the second.
            const int due = int(std::min<qint64>(StormEvents, (now - start) * StormEvents / StormNs + 1));
            while (raised < due)
                server.core->OnFacpDriverEvent(1, qor::facp::FACP_EVT_FIRE, deviceId(raised++), 0);
            if (raised == StormEvents && raisedAllAt == 0)
                raisedAllAt = now;
            if (now >= nextPing && raisedAllAt == 0) {
                pinger.ping();
                ++pingsSent;
                nextPing += PingEveryNs;
            }
            if (now >= nextTick) {
                server.core->OnTimer();
                nextTick += TickNs;
            }
            return raised == StormEvents && allArrived();
        },
        std::chrono::seconds(60));
    const qint64 end = nowNs();
    // The last pings' echoes.
    runUntil([&] { return false; }, std::chrono::milliseconds(300));

    std::size_t least = SIZE_MAX;
    long long lost = 0;
    std::size_t wrong = 0;
    const auto expected = benchFires(0, StormEvents);
    for (const auto& c : server.clients) {
        least = std::min(least, c->deviceStates());
        lost += std::max<long long>(0, StormEvents - (long long)c->deviceStates());
        wrong += wrongStates(c->states, 0, expected, "storm");
    }
    const Stats ping = statsMs(pinger.pingTimes);
    // A ping never answered is a failure, not a round trip left out.
    const int unanswered = pingsSent - int(pinger.pingTimes.size());
    figure("storm events raised", raised, "");
    figure("storm time to raise them (spread over 1 s)", double(raisedAllAt - start) / 1e6, "ms");
    figure("storm time until every client had every event", double(end - start) / 1e6, "ms");
    figure("storm events received by the least client", double(least), "");
    figure("storm events lost (all clients)", double(lost), "", "0");
    figure("storm events with a wrong device or state", double(wrong), "", "0");
    figure("storm pings sent", double(pingsSent), "");
    figure("storm pings not answered", double(unanswered), "", "0");
    figure("storm ping round trip median", ping.median, "ms");
    figure("storm ping round trip max", ping.max, "ms", "< 100 ms");
    server.core->Shutdown();
    return lost == 0 && wrong == 0 && pingsSent > 0 && unanswered == 0 && ping.max < 100 ? 0 : 1;
}
