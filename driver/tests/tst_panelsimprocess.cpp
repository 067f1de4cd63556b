// The QorPanelSim program, driven through its standard input and its
// script, with the driver on the other end of its pseudo-terminal.

#include "FacpLinkDriver.h"
#include "LinkTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor::facp;
using namespace linktest;

namespace {

// The port handed to OpenLink. `start()` exports the program's tty path as QORFIRE_COM9, the
// variable with the same number, so the two must change together.
constexpr int SimPort = 9;

class PanelSimProcess : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Kills a program a failed test left running, so it neither outlives the test nor keeps
        // its terminal link. Clearing the variable stops a later test from reaching a stale path.
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(5000);
        }
        qunsetenv("QORFIRE_COM9");
    }

    QString ttyPath() const { return dir.filePath(QStringLiteral("panel-tty")); }

    // Standard output and error are gathered as they arrive because the tests search them for the
    // program's replies. The symlink at `ttyPath()` appearing, within 20 s, shows the program has
    // made its terminal. Only then is the path exported for the driver. A failed ASSERT here
    // returns from this helper only, not from the test.
    void start(const QStringList& extra)
    {
        sim.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorPanelSim")));
        sim.setArguments(QStringList { QStringLiteral("--tty"), ttyPath() } + extra);
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, [this] { out += sim.readAllStandardOutput(); });
        QObject::connect(&sim, &QProcess::readyReadStandardError, [this] { err += sim.readAllStandardError(); });
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000)) << sim.errorString().toStdString();
        ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo(ttyPath()).isSymLink(); }, std::chrono::seconds(20)))
            << err.toStdString();
        qputenv("QORFIRE_COM9", ttyPath().toLocal8Bit());
    }

    void openLink(quint8 address)
    {
        // The sink is registered before the link opens, so no event raised during the open is
        // missed.
        ASSERT_TRUE(driver.Advise(&sink, &cookie));
        Result opened;
        driver.OpenLink(SimPort, address, 25, 445, opened.callback());
        ASSERT_TRUE(qortest::waitUntil([&] { return opened.value.has_value(); }, std::chrono::seconds(20)));
        ASSERT_EQ(*opened.value, CMD_RESULT_SUCCESSFUL);
    }

    // Any matching event recorded so far counts, earlier ones included. That is why a test clears
    // `sink.events` before waiting on a code it may already have seen.
    bool eventArrives(qint32 code, std::chrono::seconds within = std::chrono::seconds(20))
    {
        return qortest::waitUntil(
            [&] {
                return std::any_of(
                    sink.events.begin(), sink.events.end(), [&](const auto& e) { return e.code == code; });
            },
            within);
    }

    // The tty link, scripts and pipe all live in this folder, which goes with the fixture.
    QTemporaryDir dir;
    QProcess sim;
    QByteArray out;
    QByteArray err;
    // Short polls so the program is seen at work; replies are given time.
    FacpLinkDriver driver { [] {
        FacpLinkDriver::Timing timing;
        timing.pollIntervalMs = 50;
        timing.replyTimeoutMs = 1000;
        return timing;
    }() };
    RecordingSink sink;
    quint32 cookie = 0;
};

} // namespace

TEST_F(PanelSimProcess, DrivenThroughStandardInput)
{
    start({});
    openLink(1);

    // A line on standard input runs like a script command; the event reaches the driver through
    // the terminal.
    sim.write("fire 1 00100112\n");
    ASSERT_TRUE(eventArrives(FACP_EVT_FIRE));
    const auto fire
        = std::find_if(sink.events.begin(), sink.events.end(), [](const auto& e) { return e.code == FACP_EVT_FIRE; });
    EXPECT_EQ(fire->text, QStringLiteral("00100112"));
    EXPECT_EQ(fire->address, 1);

    sim.write("answer reset 4\n");
    // The program echoes each command it runs. Waiting for the echo makes sure the told answer is
    // in place before the driver sends its reset.
    ASSERT_TRUE(qortest::waitUntil([&] { return out.contains("answer reset 4"); }));
    Result reset;
    driver.ResetPanel(1, reset.callback());
    ASSERT_TRUE(qortest::waitUntil([&] { return reset.value.has_value(); }, std::chrono::seconds(20)));
    // The told answer code 4 reaches the caller of ResetPanel as CMD_RESULT_COM_ERROR.
    EXPECT_EQ(*reset.value, CMD_RESULT_COM_ERROR);

    // Cleared so only events raised from here on count; NO_REPLY or COMM_OK may already have been
    // seen while the link opened.
    sink.events.clear();
    sim.write("silent on\n");
    ASSERT_TRUE(eventArrives(FACP_EVT_NO_REPLY));
    sim.write("silent off\n");
    ASSERT_TRUE(eventArrives(FACP_EVT_COMM_OK));

    // Refused input goes to standard error and the program carries on.
    sim.write("bogus\nmute 1\n");
    ASSERT_TRUE(eventArrives(FACP_EVT_MUTE));
    EXPECT_TRUE(qortest::waitUntil([&] { return err.contains("unknown command: bogus"); }));

    // After terminate the program must exit normally with code 0 and remove its tty link. The
    // driver then finds the line lost.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(ttyPath()).isSymLink()) << "the link goes with the program";
    ASSERT_TRUE(qortest::waitUntil([&] { return driver.isLineLost(); }, std::chrono::seconds(20)));
}

TEST_F(PanelSimProcess, ScriptRunsAfterStandardInputEnds)
{
    const QString script = dir.filePath(QStringLiteral("scene.txt"));
    ASSERT_TRUE(qortest::writeFile(script, "# a scene\nfire 2 00100112\nsleep 100\nfault 2 00100112\nstate 2 3\n"));
    start({ QStringLiteral("--script"), script });
    openLink(2);
    // Long enough for the script's first fire to arrive if it had started.
    qortest::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::any_of(sink.events.begin(), sink.events.end(), [](const auto& e) {
        return e.code == FACP_EVT_FIRE;
    })) << "the script waits for the end of standard input";
    sim.write("evacuate 2\n");
    // Closing the write channel ends standard input, which lets the script start. The typed
    // evacuate therefore comes before every script event.
    sim.closeWriteChannel();
    ASSERT_TRUE(eventArrives(FACP_EVT_STATE));
    // COMM_OK may come any number of times while the link runs, so it is left out of the order
    // checked.
    std::vector<qint32> codes;
    for (const auto& e : sink.events) {
        if (e.code != FACP_EVT_COMM_OK)
            codes.push_back(e.code);
    }
    EXPECT_EQ(codes, (std::vector<qint32> { FACP_EVT_EVACUATE, FACP_EVT_FIRE, FACP_EVT_FAULT, FACP_EVT_STATE }));
}

TEST_F(PanelSimProcess, RefusesBadArguments)
{
    QProcess bad;
    bad.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorPanelSim")));
    // Three refusals: no arguments, --tty naming an existing folder, and --db naming a missing
    // file. Each must exit non-zero with text on standard error; one QProcess is reused for all
    // three.
    for (const QStringList& args : { QStringList {}, QStringList { QStringLiteral("--tty"), dir.path() },
             QStringList { QStringLiteral("--tty"), ttyPath(), QStringLiteral("--db"),
                 dir.filePath(QStringLiteral("none.db")) } }) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        bad.setArguments(args);
        bad.start();
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_NE(bad.exitCode(), 0);
        EXPECT_FALSE(bad.readAllStandardError().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir.path()).isDir()) << "an existing folder is left alone";
}

// The demo's way to raise an event of one's own: scripts/panel.sh writes the
// command into the program's named pipe, and it runs at once although the
// scene is in the middle of a long pause.
TEST_F(PanelSimProcess, ATypedEventRunsBesideTheScene)
{
    const QString script = dir.filePath(QStringLiteral("scene.txt"));
    // The 600000 ms sleep keeps the script's fire from ever running during the test, so any fire
    // must have come through the pipe.
    ASSERT_TRUE(qortest::writeFile(script, "fault 1 00100112\nsleep 600000\nfire 1 00100112\n"));
    const QString pipe = dir.filePath(QStringLiteral("panel-input"));
    start({ QStringLiteral("--script"), script, QStringLiteral("--input"), pipe });
    // No standard input is given, so the script starts at once.
    sim.closeWriteChannel();
    openLink(1);
    ASSERT_TRUE(eventArrives(FACP_EVT_FAULT)) << "the scene runs and sleeps";
    ASSERT_TRUE(QFileInfo(pipe).exists());

    // Runs scripts/panel.sh with QORFIRE_PANEL_INPUT naming the pipe and returns its exit code,
    // waiting up to 20 s for it.
    const auto panelSh = [&](const QStringList& args) {
        QProcess typed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QORFIRE_PANEL_INPUT"), pipe);
        typed.setProcessEnvironment(environment);
        typed.start(QDir(qortest::sourceDir()).filePath(QStringLiteral("scripts/panel.sh")), args);
        EXPECT_TRUE(typed.waitForFinished(20000));
        return typed.exitCode();
    };
    // Its id differs from the script's, so the event text shows where the fire came from.
    EXPECT_EQ(panelSh({ QStringLiteral("fire"), QStringLiteral("1"), QStringLiteral("00100103") }), 0);
    ASSERT_TRUE(eventArrives(FACP_EVT_FIRE));
    const auto fire
        = std::find_if(sink.events.begin(), sink.events.end(), [](const auto& e) { return e.code == FACP_EVT_FIRE; });
    EXPECT_EQ(fire->text, QStringLiteral("00100103"));
    // A second one after the first writer went: the pipe stays open.
    EXPECT_EQ(panelSh({ QStringLiteral("reset"), QStringLiteral("1") }), 0);
    ASSERT_TRUE(eventArrives(FACP_EVT_RESET));
    // A wrong command is refused in the panel's log; no command at all by the
    // script itself.
    EXPECT_EQ(panelSh({ QStringLiteral("bogus") }), 0);
    EXPECT_TRUE(qortest::waitUntil([&] { return err.contains("unknown command: bogus"); }));
    EXPECT_NE(panelSh({}), 0);
    // The command list goes to the panel's log one command a line.
    EXPECT_EQ(panelSh({ QStringLiteral("help") }), 0);
    // The help text comes out one command a line, the description in a column after padding.
    EXPECT_TRUE(qortest::waitUntil([&] { return out.contains("\nhelp                              this text\n"); }))
        << out.toStdString();
    EXPECT_TRUE(out.contains("\nsleep MS ")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nreset|mute|silence|evacuate [ADDRESS]\n")) << out.toStdString();

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    // The pipe is removed at exit, so panel.sh then fails at once instead of blocking on a pipe
    // nobody reads.
    EXPECT_FALSE(QFileInfo::exists(pipe)) << "the pipe goes with the program";
    EXPECT_NE(panelSh({ QStringLiteral("fire"), QStringLiteral("1"), QStringLiteral("00100103") }), 0)
        << "no panel, no wait";
}
