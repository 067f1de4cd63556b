// End to end: the simulated panels on a pseudo-terminal, the real driver
// plugin, the server core on a free port with the demo database, and a
// client over TCP.

#include "CoreTestFixture.h"

#include "CFacpLink.h"
#include "FacpLinkDriverFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

using namespace coretest;

namespace {

constexpr auto Patience = std::chrono::seconds(30);

class PanelEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        ResetLanguageStrings();
        dbPath = dir.filePath(QStringLiteral("QorFireSystem.db"));
        QString error;
        ASSERT_TRUE(qor::demo::createDemoDatabase(dbPath, 60, &error)) << qPrintable(error);
    }

    void TearDown() override
    {
        client.reset();
        if (core)
            core->Shutdown();
        core.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(10000)) {
                sim.kill();
                sim.waitForFinished(5000);
            }
        }
        qunsetenv("QORFIRE_COM1");
        qunsetenv("QORFIRE_REGISTRY_DIR");
        ResetLanguageStrings();
    }

    QString ttyPath() const { return dir.filePath(QStringLiteral("com1")); }

    void startSimulator()
    {
        sim.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorPanelSim")));
        sim.setArguments({ QStringLiteral("--tty"), ttyPath(), QStringLiteral("--db"), dbPath });
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, [this] { out += sim.readAllStandardOutput(); });
        QObject::connect(&sim, &QProcess::readyReadStandardError, [this] { err += sim.readAllStandardError(); });
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000)) << qPrintable(sim.errorString());
        ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo(ttyPath()).isSymLink(); }, Patience))
            << err.toStdString();
        // Serial port 1 of the driver is the simulator's terminal.
        qputenv("QORFIRE_COM1", ttyPath().toLocal8Bit());
    }

    void command(const QByteArray& line)
    {
        sim.write(line + '\n');
        const QByteArray echo = line.split(' ').first();
        ASSERT_TRUE(qortest::waitUntil([&] { return out.contains(echo) || err.contains(echo); }, Patience))
            << line.toStdString();
    }

    // Index of the first message from `from` on that equals `wanted`.
    bool waitForMessage(const CNetMessage& wanted, std::size_t from, std::size_t* at = nullptr)
    {
        return qortest::waitUntil(
            [&] {
                const auto all = client->messages();
                for (std::size_t i = from; i < all.size(); ++i) {
                    if (all[i] == wanted) {
                        if (at)
                            *at = i;
                        return true;
                    }
                }
                return false;
            },
            Patience);
    }

    QTemporaryDir dir;
    QString dbPath;
    QProcess sim;
    QByteArray out;
    QByteArray err;
    RecordingView view;
    std::unique_ptr<CFireServerCore> core;
    std::unique_ptr<TestClient> client;
};

} // namespace

TEST_F(PanelEndToEnd, FireReachesTheClientAndTheLogAndNoRepliesAreReported)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());

    core = std::make_unique<CFireServerCore>(&view);
    // The tests run from their own folder; the plugin is with the programs.
    core->m_driverFactory
        = [](QString* error) { return qor::facp::CreateFacpLinkDriverFrom(qortest::binDir(), error); };
    qor::DataSource source;
    source.databaseName = dbPath;
    ASSERT_TRUE(core->OpenDatabase(source));
    ASSERT_TRUE(core->LoadTables());
    ASSERT_TRUE(core->StartListening(0));
    client = std::make_unique<TestClient>(core->GetPort());
    ASSERT_TRUE(client->waitConnected());
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 1; }));

    // No configuration file: the first run links panel 1 on port 1 and
    // opens it at once.
    ASSERT_TRUE(core->LoadServerInfo(dir.filePath(QStringLiteral("FireServerInfo.cfg"))));
    ASSERT_EQ(core->m_info.m_arrLinks.size(), 1u);
    EXPECT_EQ(core->m_info.m_arrLinks[0]->m_nAddress, 1);
    std::size_t linkUp = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), 0, &linkUp)) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(core->m_info.m_arrLinks[0]->m_bStarted);

    QString deviceId;
    for (const auto& [key, device] : core->m_mapDevices) {
        if (device.m_nController == 1) {
            deviceId = key.DeviceId();
            break;
        }
    }
    ASSERT_EQ(deviceId.size(), 8);
    const CDeviceStatus& record = core->m_mapDevices.at(DeviceKey(deviceId, 1));

    ASSERT_NO_FATAL_FAILURE(command("fire 1 " + deviceId.toLatin1()));
    const auto isFire = [&](const CNetMessage& m) {
        if (m.GetId() != qor::proto::MSG_DEVICE_STATE || m.GetCount() != 8)
            return false;
        short panel = 0;
        short status = 0;
        QString id;
        m.GetValue(0, panel);
        m.GetValue(1, id);
        m.GetValue(3, status);
        return panel == 1 && id == deviceId && status == 0x10;
    };
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            const auto all = client->messages();
            return std::any_of(all.begin(), all.end(), isFire);
        },
        Patience));
    const auto all = client->messages();
    const CNetMessage fire = *std::find_if(all.begin(), all.end(), isFire);
    EXPECT_EQ(describe(fire).toStdString(),
        describe(deviceState(1, deviceId, record.EventText(), 0x10, record.m_strTypeText, record.m_strZoneText,
                     record.LoopCodeText(), record.m_nDevProperty))
            .toStdString());

    // The writing tick puts the row into the syslog table.
    core->m_syslog.WritePending();
    {
        QSqlQuery q(core->m_pDatabase->database());
        q.prepare(QStringLiteral("select \"user\", controller, action, content from syslog where action = ?"));
        q.addBindValue(QStringLiteral("fire"));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), mc_StrFireSystem);
        EXPECT_EQ(q.value(1).toString(), "1");
        EXPECT_EQ(q.value(3).toString(), "fire: " + deviceId);
        EXPECT_FALSE(q.next());
    }

    // The panel stops answering: the third no-reply is reported, and the
    // first answer after it at once.
    ASSERT_NO_FATAL_FAILURE(command("silent on"));
    std::size_t noReply = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 11), linkUp + 1, &noReply)) << out.toStdString();
    const auto noReplyRows = std::count_if(core->RealTimeLogRows().begin(), core->RealTimeLogRows().end(),
        [](const GridRow& row) { return row.cells.value(3) == mc_StrNoReply; });
    EXPECT_GE(noReplyRows, 3);
    ASSERT_NO_FATAL_FAILURE(command("silent off"));
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), noReply + 1)) << out.toStdString();
    EXPECT_EQ(core->m_nLinkState, 2);
}
