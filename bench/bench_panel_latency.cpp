// Panel event to client through the real parts: QorPanelSim with a demo
// database on a pseudo-terminal, the driver plugin polling it, the server
// core's event processor, and an API client over a loopback socket. The
// server is the core run inside this process, not the server program. Each
// of 200 fires, a few milliseconds apart, is typed into the simulator's
// standard input; the figure is the time from that write to the client's
// decoding of the device state, which must be the fired device's, in the
// fire state, in the order typed. Target: median under 100 ms.

#include "BenchOptions.h"
#include "BenchSupport.h"

#include "DemoDatabase.h"
#include "FacpLinkDriverFactory.h"
#include "IFacpLinkDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_panel_latency"))
        return *status;
    QCoreApplication app(argc, argv);
    constexpr int Events = 200;
    bench::printInProcessCore("panel event to client");
    bench::printLoadAverage("panel event to client");
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
    const QString db = dir.filePath(QStringLiteral("QorFireSystem.db"));
    QString error;
    if (!qor::demo::createDemoDatabase(db, 300, &error)) {
        std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
        return 1;
    }

    const QString tty = dir.filePath(QStringLiteral("com1"));
    QProcess sim;
    sim.setProgram(QDir(binDir).filePath(QStringLiteral("QorPanelSim")));
    sim.setArguments({ QStringLiteral("--tty"), tty, QStringLiteral("--db"), db });
    // Its answers to every command line are not needed here.
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start();
    if (!sim.waitForStarted(10000)
        || !bench::runUntil([&] { return QFileInfo(tty).isSymLink(); }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "QorPanelSim did not start\n");
        return 1;
    }
    qputenv("QORFIRE_COM1", tty.toLocal8Bit());

    bench::CoreWithClients setup;
    if (!setup.start(1))
        return 1;
    CFireServerCore& core = *setup.core;
    bench::Client& client = *setup.clients.front();
    core.m_driverFactory = [binDir](QString* e) { return qor::facp::CreateFacpLinkDriverFrom(binDir, e); };
    qor::DataSource source;
    source.databaseName = db;
    // No configuration file: the first run links panel 1 on port 1.
    core.m_strConfigPath = dir.filePath(QStringLiteral("FireServerInfo.cfg"));
    core.OpenDatabase(source);
    if (!bench::runUntil([&] { return core.IsDatabaseOpen(); }, std::chrono::seconds(20))
        || !core.LoadServerInfo(core.m_strConfigPath)) {
        std::fprintf(stderr, "the server core did not start\n");
        return 1;
    }
    if (!bench::runUntil([&] { return core.m_nLinkState == 2; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the link did not come up\n");
        return 1;
    }

    QStringList devices;
    for (const auto& [key, device] : core.m_mapDevices) {
        if (device.m_nController == 1)
            devices << key.DeviceId();
    }
    if (devices.isEmpty())
        return 1;
    // Let the start-up traffic pass.
    bench::runUntil([] { return false; }, std::chrono::milliseconds(500));

    std::vector<qint64> latencies;
    int lost = 0;
    const std::size_t first = client.deviceStates();
    std::vector<bench::ExpectedState> expected;
    for (int i = 0; i < Events; ++i) {
        const std::size_t before = client.deviceStates();
        const QString& device = devices.at(i % devices.size());
        expected.push_back({ 1, device, qor::proto::DEVICE_STATUS_FIRE });
        const QByteArray line = "fire 1 " + device.toLatin1() + '\n';
        const qint64 sent = bench::nowNs();
        sim.write(line);
        sim.waitForBytesWritten(1000);
        if (!bench::runUntil([&] { return client.deviceStates() > before; }, std::chrono::seconds(5))) {
            ++lost;
            continue;
        }
        latencies.push_back(client.states[before].at - sent);
        // Events a random time apart, as a panel raises them.
        bench::runUntil([] { return false; }, std::chrono::milliseconds(7 + i % 23));
    }
    // The last fires' states, should any come late.
    bench::runUntil([] { return false; }, std::chrono::milliseconds(200));
    const std::size_t wrong = bench::wrongStates(client.states, first, expected, "panel event to client");
    const bench::Stats s = bench::statsMs(latencies);
    bench::figure("panel event to client: median", s.median, "ms", "< 100 ms");
    bench::figure("panel event to client: p99", s.p99, "ms");
    bench::figure("panel event to client: max", s.max, "ms");
    bench::figure("panel event to client: events lost", lost, "of 200", "0");
    bench::figure("panel event to client: wrong device or state", double(wrong), "of 200", "0");

    core.Shutdown();
    sim.terminate();
    sim.waitForFinished(5000);
    return lost == 0 && wrong == 0 && s.median < 100 ? 0 : 1;
}
