// A site's folder made step by step as the README's "A site" says, with the
// real tools and server: what an installer is told when a step cannot be
// done, and that no tool reports a change the server would undo.
#include "CFireServerInfo.h"
#include "PasswordHash.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class SiteSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The runtime folder holds the server's single-instance lock; the
        // tools look there as the server does.
        const QString runtime = path(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QString config() const { return path(QStringLiteral("Project/FireServerInfo.cfg")); }

    ProgramOutcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        return runProgram(program, arguments, folder.path(), input);
    }

    // The server on the folder, its standard error and output in one
    // stream in the order it wrote them, until it says where it listens.
    void startServer()
    {
        const quint16 port = qortest::freePort();
        ASSERT_NE(port, 0);
        QProcessEnvironment environment = programEnvironment(folder.path());
        environment.insert(QStringLiteral("QORFIRE_COM1"), path(QStringLiteral("no-panel-here")));
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        said.clear();
        QObject::connect(&server, &QProcess::readyRead, [this] { said += server.readAll(); });
        server.start(QDir(qortest::binDir()).filePath(QStringLiteral("QorFireServer")),
            { QStringLiteral("--home"), folder.path(), QStringLiteral("--port"), QString::number(port) });
        listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
        ASSERT_TRUE(qortest::waitUntil([&] { return said.contains(listening); }, std::chrono::seconds(60)))
            << said.toStdString();
    }

    void endServer()
    {
        ASSERT_EQ(::kill(pid_t(server.processId()), SIGTERM), 0);
        ASSERT_TRUE(server.waitForFinished(30000));
        QObject::disconnect(&server, nullptr, nullptr, nullptr);
        said += server.readAll();
        EXPECT_EQ(server.exitCode(), 0) << said.toStdString();
    }

    QTemporaryDir folder;
    QProcess server;
    QByteArray said;
    QByteArray listening;
};

const QByteArray BuiltInWarning = "QorFireServer: The administrator password is still the built-in one";

// Step 1 on a folder that is not there yet: the tool names the file it
// could not make and why.
TEST_F(SiteSteps, TheDemoDatabaseInAFolderThatIsNotThereNamesIt)
{
    const QString missing = path(QStringLiteral("site/QorFireSystem.db"));
    const ProgramOutcome made = run(QStringLiteral("qor-make-demo-db"), { QStringLiteral("--out"), missing });
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err.toStdString(),
        QStringLiteral("qor-make-demo-db: cannot write %1: the folder %2 does not exist\n")
            .arg(missing, path(QStringLiteral("site")))
            .toStdString());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("site"))));
}

// A first run ended as soon as it says where it listens has said all it had
// to say at its start: the built-in administrator password comes before.
TEST_F(SiteSteps, TheFirstRunSaysTheBuiltInPasswordBeforeWhereItListens)
{
    ASSERT_EQ(run(QStringLiteral("qor-make-demo-db"), { QStringLiteral("--out"), path("QorFireSystem.db") }).status, 0);
    ASSERT_NO_FATAL_FAILURE(startServer());
    const qsizetype warned = said.indexOf(BuiltInWarning);
    EXPECT_GE(warned, 0) << said.toStdString();
    EXPECT_LT(warned, said.indexOf(listening)) << said.toStdString();
    ASSERT_NO_FATAL_FAILURE(endServer());
    EXPECT_EQ(said.count(listening), 1) << said.toStdString();
}

// Every change of the server's configuration by a tool while the server
// runs is refused with the reason, the file as it was (the server's exit
// would write its own over it); what a tool wrote before the start is what
// the server serves and keeps.
TEST_F(SiteSteps, ToolsRefuseToChangeTheConfigurationWhileTheServerRuns)
{
    ASSERT_EQ(run(QStringLiteral("qor-make-demo-db"), { QStringLiteral("--out"), path("QorFireSystem.db") }).status, 0);
    ASSERT_EQ(run(QStringLiteral("qor-make-demo-config"), { QStringLiteral("--home"), folder.path() }).status, 0);
    const QStringList home { QStringLiteral("--home"), folder.path() };
    const QString account = QStringLiteral("qor-server-account");
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QByteArray before = qortest::readFile(config());
    ASSERT_FALSE(before.isEmpty());

    struct Change {
        QString program;
        QStringList arguments;
        QByteArray input;
    };
    const std::vector<Change> changes {
        { account, { "--admin-password", "--password-file", "-" }, "Site-Adm-1\n" },
        { account, { "--user", "night", "--kind", "Local", "--password-file", "-" }, "Night-Pw-1\n" },
        { account, { "--remove", "viewer" }, {} },
        { account, { "--link", "2", "--port", "2", "--type", "25" }, {} },
        { account, { "--remove-link", "1" }, {} },
        { QStringLiteral("qor-make-demo-config"), {}, {} },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE((change.program + QLatin1Char(' ') + change.arguments.join(QLatin1Char(' '))).toStdString());
        const ProgramOutcome refused = run(change.program, home + change.arguments, change.input);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.startsWith(change.program.toUtf8() + ": QorFireServer runs (process "
            + QByteArray::number(server.processId()) + ") and writes " + config().toUtf8()))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        EXPECT_EQ(qortest::readFile(config()), before);
    }
    // Reading is no change.
    const ProgramOutcome listed = run(account, home + QStringList { "--list" });
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains("viewer\t")) << listed.out.toStdString();
    ASSERT_NO_FATAL_FAILURE(endServer());

    // The server stopped: the tool's change lasts through the next run.
    const ProgramOutcome set
        = run(account, home + QStringList { "--admin-password", "--password-file", "-" }, "Site-Adm-1\n");
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(endServer());
    CFireServerInfo info;
    ASSERT_EQ(info.LoadServerInfo(config()), CFireServerInfo::LoadResult::Loaded);
    EXPECT_TRUE(qor::verifyPassword(QStringLiteral("Site-Adm-1"), info.m_strAdminPassword));
}

} // namespace
