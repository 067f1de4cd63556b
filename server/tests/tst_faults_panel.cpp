// The panel simulator dies and comes back on the same terminal path: the
// real driver plugin finds the line lost, the clients are told the panel
// does not answer, and then that the link is good again.
#include "CoreTestFixture.h"

#include "CFacpLink.h"
#include "FacpLinkDriverFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace coretest;

namespace {

constexpr auto Patience = std::chrono::seconds(30);

class PanelRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        ResetLanguageStrings();
        dbPath = dir.filePath(QStringLiteral("QorFireSystem.db"));
        QString error;
        ASSERT_TRUE(qor::demo::createDemoDatabase(dbPath, 20, &error)) << qPrintable(error);
    }

    void TearDown() override
    {
        client.reset();
        if (core)
            core->Shutdown();
        core.reset();
        stopSimulator(false);
        qunsetenv("QORFIRE_COM1");
        qunsetenv("QORFIRE_REGISTRY_DIR");
        ResetLanguageStrings();
    }

    QString ttyPath() const { return dir.filePath(QStringLiteral("com1")); }

    void startSimulator()
    {
        sim = std::make_unique<QProcess>();
        out.clear();
        sim->setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorPanelSim")));
        sim->setArguments({ QStringLiteral("--tty"), ttyPath(), QStringLiteral("--db"), dbPath });
        QObject::connect(
            sim.get(), &QProcess::readyReadStandardOutput, [this] { out += sim->readAllStandardOutput(); });
        QObject::connect(sim.get(), &QProcess::readyReadStandardError, [this] { err += sim->readAllStandardError(); });
        sim->start();
        ASSERT_TRUE(sim->waitForStarted(10000)) << qPrintable(sim->errorString());
        // It names its terminal once the link path points to it.
        ASSERT_TRUE(qortest::waitUntil([&] { return out.contains("QorPanelSim on"); }, Patience)) << err.toStdString();
        qputenv("QORFIRE_COM1", ttyPath().toLocal8Bit());
    }

    // Killed: no chance to tidy up, as in a crash.
    void stopSimulator(bool kill)
    {
        if (!sim || sim->state() == QProcess::NotRunning)
            return;
        if (kill)
            sim->kill();
        else
            sim->terminate();
        if (!sim->waitForFinished(10000)) {
            sim->kill();
            sim->waitForFinished(5000);
        }
    }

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
    std::unique_ptr<QProcess> sim;
    QByteArray out;
    QByteArray err;
    RecordingView view;
    std::unique_ptr<CFireServerCore> core;
    std::unique_ptr<TestClient> client;
};

TEST_F(PanelRestart, ClientsHearNoReplyAndThenLinkOk)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    core = std::make_unique<CFireServerCore>(&view);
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
    ASSERT_TRUE(core->LoadServerInfo(dir.filePath(QStringLiteral("FireServerInfo.cfg"))));
    std::size_t linkUp = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), 0, &linkUp)) << err.toStdString();

    ASSERT_NO_FATAL_FAILURE(stopSimulator(true));
    std::size_t noReply = 0;
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 11), linkUp + 1, &noReply))
        << describe(client->messages()).toStdString();
    EXPECT_TRUE(core->m_info.m_arrLinks.at(0)->m_bStarted) << "the link stays started while the panel is gone";

    // The panel is back on the same path: the driver opens the line again.
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), noReply + 1)) << describe(client->messages()).toStdString();
    EXPECT_EQ(core->m_nLinkState, 2);
}

} // namespace
