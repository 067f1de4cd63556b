// Every program as a user first meets it: `--help` prints its usage and ends
// with status 0 having done nothing else, and an option it does not know is
// refused with a message and status 2, before anything is started or written.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList programs()
{
    return QString::fromLatin1(QORFIRE_PROGRAMS).split(QLatin1Char(','));
}

// A program that takes --home is given the test's folder, so that it would
// write there (not beside the program) if it went on.
QStringList inFolder(const QString& program, const QString& folder)
{
    static const QStringList takeHome { QStringLiteral("QorFireServer"), QStringLiteral("QorMonitor"),
        QStringLiteral("QorGraphDef"), QStringLiteral("QorPanelSim"), QStringLiteral("qor-make-demo-config"),
        QStringLiteral("qor-server-account") };
    return takeHome.contains(program) ? QStringList { QStringLiteral("--home"), folder } : QStringList {};
}

// A folder for the run, with the private runtime folder the programs want.
bool makeRunFolder(const QTemporaryDir& folder)
{
    const QString runtime = QDir(folder.path()).filePath(QStringLiteral("runtime"));
    return folder.isValid() && QDir().mkpath(runtime)
        && QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Nothing in the folder but what the test made for the run.
QStringList madeIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(QStringLiteral("runtime"));
    return names;
}

TEST(CommandLine, HelpPrintsTheUsageAndDoesNothingElse)
{
    ASSERT_GE(programs().size(), 7);
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(makeRunFolder(folder));
        for (const QStringList& arguments : { inFolder(program, folder.path()) << QStringLiteral("--help"),
                 inFolder(program, folder.path()) << QStringLiteral("-h") }) {
            const ProgramOutcome help = runProgram(program, arguments, folder.path());
            EXPECT_EQ(help.status, 0) << help.err.toStdString();
            EXPECT_TRUE(help.out.startsWith("usage: " + program.toUtf8() + ' ')) << help.out.toStdString();
            EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        }
        EXPECT_EQ(madeIn(folder.path()), QStringList()) << "written by --help";
    }
}

TEST(CommandLine, AnUnknownOptionOrArgumentIsRefusedWithStatusTwo)
{
    struct Case {
        QStringList arguments;
        const char* reason;
    };
    const Case cases[] = {
        { { QStringLiteral("--no-such-option") }, "unknown option \"--no-such-option\"" },
        { { QStringLiteral("--no-such-option=1") }, "unknown option \"--no-such-option=1\"" },
        { { QStringLiteral("-x") }, "unknown option \"-x\"" },
        { { QStringLiteral("first"), QStringLiteral("second") }, "unexpected argument" },
    };
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(makeRunFolder(folder));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
            const ProgramOutcome refused
                = runProgram(program, inFolder(program, folder.path()) + c.arguments, folder.path());
            EXPECT_EQ(refused.status, 2);
            EXPECT_TRUE(refused.err.startsWith(program.toUtf8() + ": " + c.reason)) << refused.err.toStdString();
            EXPECT_TRUE(refused.err.contains("usage: " + program.toUtf8())) << refused.err.toStdString();
            EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        }
        EXPECT_EQ(madeIn(folder.path()), QStringList()) << "written by a refused command line";
    }
}

// A shell over ssh may name a display nobody serves (a forwarding that is
// gone), or name none: the usage and the refusal need no display, and the
// tool that draws the pictures draws them without one.
TEST(CommandLine, TheUsageAndTheRefusalNeedNoDisplay)
{
    const auto displayGone = [](QProcessEnvironment& environment) {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral("/nonexistent/x11-socket:0"));
    };
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(makeRunFolder(folder));
        const ProgramOutcome help = runProgram(
            program, inFolder(program, folder.path()) << QStringLiteral("--help"), folder.path(), {}, displayGone);
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("usage: " + program.toUtf8() + ' ')) << help.out.toStdString();
        const ProgramOutcome refused = runProgram(program,
            inFolder(program, folder.path()) << QStringLiteral("--no-such-option"), folder.path(), {}, displayGone);
        EXPECT_EQ(refused.status, 2) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.startsWith(program.toUtf8() + ": unknown option")) << refused.err.toStdString();
    }

    QTemporaryDir folder;
    ASSERT_TRUE(makeRunFolder(folder));
    const QString data = QDir(folder.path()).filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data));
    for (const auto& environmentOf : { std::function<void(QProcessEnvironment&)>(displayGone),
             std::function<void(QProcessEnvironment&)>([](QProcessEnvironment& environment) {
                 environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
                 environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
                 environment.remove(QStringLiteral("DISPLAY"));
             }) }) {
        for (const QString& name : QDir(data).entryList(QDir::Files))
            QFile::remove(QDir(data).filePath(name));
        const ProgramOutcome drawn = runProgram(QStringLiteral("icongen"), { data }, folder.path(), {}, environmentOf);
        EXPECT_EQ(drawn.status, 0) << drawn.err.toStdString();
        EXPECT_EQ(QDir(data).entryList(QDir::Files, QDir::Name),
            QStringList({ QStringLiteral("DeviceIcons.png"), QStringLiteral("DeviceStates.png"),
                QStringLiteral("add.cur"), QStringLiteral("sub.cur") }));
    }
}

// The scripts as a new user first meets them: --help answers with the usage
// and a mistyped option is refused before anything is built, made or
// started. They run from a copy of the scripts folder, so that whatever they
// would go on to do (a build, a demo folder) shows in that folder.
TEST(CommandLine, TheScriptsAnswerHelpAndRefuseAnUnknownOption)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir scripts(QDir(qortest::sourceDir()).filePath(QStringLiteral("scripts")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("scripts")));
    for (const QString& name : scripts.entryList({ QStringLiteral("*.sh") }, QDir::Files))
        ASSERT_TRUE(
            QFile::copy(scripts.filePath(name), QDir(folder.path()).filePath(QStringLiteral("scripts/") + name)));
    const auto run = [&folder](const QString& script, const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        return runToEnd(process, QDir(folder.path()).filePath(QStringLiteral("scripts/") + script), arguments);
    };
    struct Case {
        const char* script;
        QStringList arguments;
        int status;
        const char* said; // on standard output after --help, else on standard error
    };
    const Case cases[] = {
        { "run.sh", { QStringLiteral("--help") }, 0, "usage: scripts/run.sh [--port N]" },
        { "run.sh", { QStringLiteral("--port"), QStringLiteral("6000"), QStringLiteral("-h") }, 0, "usage: " },
        { "run.sh", { QStringLiteral("--prot"), QStringLiteral("6000") }, 2,
            "scripts/run.sh: unknown option \"--prot\"" },
        { "run.sh", { QStringLiteral("--port") }, 2, "scripts/run.sh: the option --port needs a value" },
        { "run.sh", { QStringLiteral("--port=70000") }, 2, "scripts/run.sh: --port needs a port number" },
        { "demo.sh", { QStringLiteral("--help") }, 0, "usage: scripts/demo.sh [--port N]" },
        { "demo.sh", { QStringLiteral("--home"), QStringLiteral("x") }, 2,
            "scripts/demo.sh: unknown option \"--home\"" },
        { "panel.sh", { QStringLiteral("--help") }, 0, "usage: scripts/panel.sh COMMAND" },
        { "panel.sh", {}, 2, "usage: scripts/panel.sh COMMAND" },
        { "panel.sh", { QStringLiteral("--bogus") }, 2, "scripts/panel.sh: unknown option \"--bogus\"" },
        // The test, build, benchmark and fuzzing commands: each would
        // otherwise start a build of its own (and the test command all of
        // CI) whatever it was given.
        { "test.sh", { QStringLiteral("--help") }, 0, "Installs, builds and runs every test" },
        { "test.sh", { QStringLiteral("--quick") }, 2, "test.sh: it takes no arguments" },
        { "setup.sh", { QStringLiteral("-h") }, 0, "Installs what the build needs" },
        { "setup.sh", { QStringLiteral("QorMonitor"), QStringLiteral("--release") }, 2,
            "setup.sh: unknown option \"--release\"" },
        { "bench.sh", { QStringLiteral("--help") }, 0, "Builds the server and the benchmarks" },
        { "bench.sh", { QStringLiteral("--device"), QStringLiteral("100") }, 2, "bench.sh: unknown option" },
        { "fuzz.sh", { QStringLiteral("--help") }, 0, "Builds the libFuzzer targets" },
        { "pgcluster.sh", { QStringLiteral("--help") }, 0, "A private PostgreSQL cluster" },
        { "pgdatabase-check.sh", { QStringLiteral("--help") }, 0, "Runs the README's sequence" },
        // Its own usage, not that of the tool it runs with a schema of its own.
        { "pgdatabase.sh", { QStringLiteral("--role"), QStringLiteral("site"), QStringLiteral("--help") }, 0,
            "Makes the fire-system database on a PostgreSQL server" },
        { "pgdatabase.sh", { QStringLiteral("--schema"), QStringLiteral("my.sql") }, 2,
            "pgdatabase.sh: unknown option \"--schema\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + ' ' + c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramOutcome outcome = run(QString::fromLatin1(c.script), c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE((c.status == 0 ? outcome.out : outcome.err).startsWith(c.said))
            << outcome.out.toStdString() << outcome.err.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { QStringLiteral("scripts") });
    }
}

// The example host of the client API library refuses an option it does not
// know however complete the rest of its line is, before it connects.
TEST(CommandLine, TheExampleHostRefusesAnUnknownOptionBesideTheLoginOptions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeRunFolder(folder));
    const QString password = QDir(folder.path()).filePath(QStringLiteral("api.password"));
    ASSERT_TRUE(qortest::writeFile(password, "secret\n"));
    const QStringList login { QStringLiteral("--server"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--user"),
        QStringLiteral("api"), QStringLiteral("--password-file"), password };
    for (const QStringList& arguments :
        { QStringList { QStringLiteral("--bogus") } + login, login + QStringList { QStringLiteral("--bogus") } }) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramOutcome refused = runProgram(QStringLiteral("qorfireapi-example"), arguments, folder.path());
        EXPECT_EQ(refused.status, 2) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.startsWith("qorfireapi-example: unknown option \"--bogus\"\n"))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    }
}

// The server's registration switch ends the line, as before; an unknown
// option in front of it is refused like any other.
TEST(CommandLine, TheServerKeepsItsRegistrationSwitch)
{
    if (!programs().contains(QStringLiteral("QorFireServer")))
        GTEST_SKIP() << "built without the windowed programs";
    QTemporaryDir folder;
    ASSERT_TRUE(makeRunFolder(folder));
    const QString registry = QDir(folder.path()).filePath(QStringLiteral("registry/machine.json"));
    const ProgramOutcome registered
        = runProgram(QStringLiteral("QorFireServer"), { QStringLiteral("/regserver") }, folder.path());
    EXPECT_EQ(registered.status, 0) << registered.err.toStdString();
    EXPECT_TRUE(qortest::readFile(registry).contains("QorFireServer.EXE"));
    const ProgramOutcome refused = runProgram(
        QStringLiteral("QorFireServer"), { QStringLiteral("--bogus"), QStringLiteral("-UnregServer") }, folder.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(qortest::readFile(registry).contains("QorFireServer.EXE")) << "unregistered after a refusal";
    const ProgramOutcome unregistered = runProgram(QStringLiteral("QorFireServer"),
        { QStringLiteral("--home"), folder.path(), QStringLiteral("-UnregServer") }, folder.path());
    EXPECT_EQ(unregistered.status, 0) << unregistered.err.toStdString();
    EXPECT_FALSE(qortest::readFile(registry).contains("QorFireServer.EXE"));
}

} // namespace
