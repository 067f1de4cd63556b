// The simulated panels on a pseudo-terminal, the real driver plugin, the
// server core on a free port with the demo database, and a client over TCP.
#pragma once

#include "CoreTestFixture.h"

#include "CFacpLink.h"
#include "FacpLinkDriverFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace coretest {

class SimulatedPanelFixture : public ::testing::Test
{
protected:
    static constexpr auto Patience = std::chrono::seconds(30);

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
        stopSimulator(false);
        qunsetenv("QORFIRE_COM1");
        qunsetenv("QORFIRE_REGISTRY_DIR");
        ResetLanguageStrings();
    }

    QString ttyPath() const { return dir.filePath(QStringLiteral("com1")); }

    // Serial port 1 of the driver is the simulator's terminal.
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
        ASSERT_TRUE(QFileInfo(ttyPath()).isSymLink());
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
        // A killed simulator leaves its link to a terminal number that the
        // system hands to the next one opened, perhaps by a test running
        // beside this one, whose panel this driver must not reach.
        QFile::remove(ttyPath());
    }

    // A line to the simulator, and its echo.
    void command(const QByteArray& line)
    {
        sim->write(line + '\n');
        const QByteArray echo = line.split(' ').first();
        ASSERT_TRUE(qortest::waitUntil([&] { return out.contains(echo) || err.contains(echo); }, Patience))
            << line.toStdString();
    }

    // The core with the demo database, listening, one client connected;
    // no configuration file, so the first run links panel 1 on port 1 and
    // opens it at once. `linkUp` is the index of the link-OK notice.
    void startCoreWithFirstRunLink(std::size_t& linkUp)
    {
        core = std::make_unique<CFireServerCore>(&view);
        // The tests run from their own folder; the plugin is with the programs.
        core->m_driverFactory
            = [](QString* error) { return qor::facp::CreateFacpLinkDriverFrom(qortest::binDir(), error); };
        qor::DataSource source;
        source.databaseName = dbPath;
        ASSERT_TRUE(coretest::openCoreDatabase(*core, source));
        ASSERT_TRUE(core->StartListening(0));
        client = std::make_unique<TestClient>(core->GetPort());
        ASSERT_TRUE(client->waitConnected());
        ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 1; }));
        ASSERT_TRUE(logIn(*client, *core, clientKind));
        ASSERT_TRUE(core->LoadServerInfo(dir.filePath(QStringLiteral("FireServerInfo.cfg"))));
        ASSERT_EQ(core->m_info.m_arrLinks.size(), 1u);
        EXPECT_EQ(core->m_info.m_arrLinks[0]->m_nAddress, 1);
        ASSERT_TRUE(waitForMessage(systemStatus(1, 1, 12), 0, &linkUp)) << err.toStdString() << out.toStdString();
        EXPECT_TRUE(core->m_info.m_arrLinks[0]->m_bStarted);
        // The panel has told its conditions, as it does whenever its link opens.
        ASSERT_TRUE(qortest::waitUntil([&] { return core->ConditionsKnown(1); }, Patience)) << out.toStdString();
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
    std::unique_ptr<QProcess> sim;
    QByteArray out;
    QByteArray err;
    RecordingView view;
    // The kind of client the fixture logs in.
    QString clientKind = QStringLiteral("QorAPI");
    std::unique_ptr<CFireServerCore> core;
    std::unique_ptr<TestClient> client;
};

} // namespace coretest
