// The QorFireServer program as a whole: started with its own program folder,
// a simulated panel on a pseudo-terminal and a client on loopback.
#include "ServerWidgetTestSupport.h"

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CFireServerInfo.h"
#include "CPasswordDlg.h"
#include "CUserAccount.h"
#include "DemoDatabase.h"
#include "MessageIds.h"
#include "PathNames.h"
#include "Registry.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "SyslogJournal.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>

#include <functional>
#include <memory>

#include <csignal>

#include <sys/resource.h>

using namespace qor;

namespace {

class ServerProgram : public ServerWidgetTest
{
protected:
    void TearDown() override
    {
        for (QProcess* process : { &server, &sim }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        ServerWidgetTest::TearDown();
    }

    void startProcess(QProcess& process, const QString& program, const QStringList& arguments, QByteArray& out,
        QByteArray& err, const QProcessEnvironment& environment)
    {
        process.setProgram(QDir(qortest::binDir()).filePath(program));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [&] { err += process.readAllStandardError(); });
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    QStringList panelOneDevices(const QString& database)
    {
        QStringList ids;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("program-test"));
            db.setDatabaseName(database);
            if (db.open()) {
                QSqlQuery query(db);
                query.exec(QStringLiteral(
                    "select DeviceNumber, DeviceType from deviceinfo where ControllerID = 1 order by DeviceNumber"));
                while (query.next()) {
                    ids << query.value(0).toString()
                            + QStringLiteral("%1").arg(query.value(1).toInt(), 2, 10, QLatin1Char('0'));
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program-test"));
        return ids;
    }

    std::vector<QStringList> syslogRows(const QString& database)
    {
        std::vector<QStringList> rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("program-log"));
            db.setDatabaseName(database);
            if (db.open()) {
                QSqlQuery query(db);
                query.exec(QStringLiteral("select \"user\", controller, action, content from syslog"));
                while (query.next()) {
                    rows.push_back({ query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                        query.value(3).toString() });
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program-log"));
        return rows;
    }

    // The programs' environment: the panel's line on COM1 and every file
    // of theirs in the test's folder.
    QProcessEnvironment programEnvironment(const QString& tty)
    {
        const QString runtime = home(QStringLiteral("runtime"));
        EXPECT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QORFIRE_COM1"), tty);
        environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), home(QStringLiteral("registry")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // The simulated panel on tty, with the panel's devices read from database.
    void startPanel(
        const QString& tty, const QString& database, const QStringList& more, const QProcessEnvironment& environment)
    {
        startProcess(sim, QStringLiteral("QorPanelSim"),
            QStringList { QStringLiteral("--tty"), tty, QStringLiteral("--db"), database } + more, simOut, simErr,
            environment);
        ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo(tty).isSymLink(); }, std::chrono::seconds(20)))
            << simErr.toStdString();
    }

    // The server on the test's folder, listening on a port of its own.
    void startServer(const QProcessEnvironment& environment, quint16& port)
    {
        port = qortest::freePort();
        ASSERT_NE(port, 0);
        serverOut.clear();
        serverErr.clear();
        startProcess(server, QStringLiteral("QorFireServer"),
            { QStringLiteral("--home"), home(), QStringLiteral("--port"), QString::number(port) }, serverOut, serverErr,
            environment);
        const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
        ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listening); }, std::chrono::seconds(30)))
            << "out: " << serverOut.toStdString() << "\nerr: " << serverErr.toStdString();
    }

    // The API account logged in as client.
    void logIn(ProtocolTestClient& client, quint16 port, const QString& user, const QString& password)
    {
        ASSERT_TRUE(client.connectTo(port));
        CNetMessage login(proto::MSG_LOGIN);
        login.AddValue(user);
        login.AddValue(password);
        login.AddValue(QStringLiteral("QorAPI"));
        login.AddValue(QStringLiteral("test-host"));
        client.send(login);
        // A login whose password is still clear text waits for its hash and
        // then its check, each slow on purpose (and slower still in a
        // sanitizer build on a busy machine).
        ASSERT_TRUE(client.waitFor(proto::MSG_LOGIN_REPLY, {}, std::chrono::seconds(60))) << serverErr.toStdString();
        QString reply;
        client.find(proto::MSG_LOGIN_REPLY)->GetValue(0, reply);
        ASSERT_EQ(reply, QString::fromLatin1(proto::LOGIN_CONNECTED));
    }

    // A site whose configuration holds 20 API accounts written by hand,
    // their passwords in clear text ("hand<i>", "clear-pw-<i>").
    void makeSiteWithClearTextAccounts(const QString& config)
    {
        ASSERT_NO_FATAL_FAILURE(makeSite(home(QStringLiteral("QorFireSystem.db")), {}));
        CFireServerInfo info;
        ASSERT_EQ(info.LoadServerInfo(config), CFireServerInfo::LoadResult::Loaded);
        for (int i = 0; i < 20; ++i) {
            auto account = std::make_unique<CUserAccount>();
            account->m_strName = QStringLiteral("hand%1").arg(i);
            account->m_strPassword = QStringLiteral("clear-pw-%1").arg(i);
            account->m_strUserType = QStringLiteral("QorAPI");
            account->m_nPrivilege = 1;
            info.m_arrUsers.push_back(std::move(account));
        }
        ASSERT_TRUE(info.SaveServerInfo(config));
        ASSERT_TRUE(qortest::readFile(config).contains("clear-pw-19"));
    }

    // The server on the test's folder, and the API account "api" logged in
    // to it as client.
    void startServerAndLogIn(
        const QProcessEnvironment& environment, ProtocolTestClient& client, const QString& password)
    {
        quint16 port = 0;
        ASSERT_NO_FATAL_FAILURE(startServer(environment, port));
        ASSERT_NO_FATAL_FAILURE(logIn(client, port, QStringLiteral("api"), password));
    }

    // A device record that tells of a fire on the device.
    static std::function<bool(const CNetMessage&)> fireOn(const QString& device)
    {
        return [device](const CNetMessage& m) {
            QString id;
            short status = 0;
            m.GetValue(1, id);
            m.GetValue(3, status);
            return id == device && (status & proto::DEVICE_STATUS_FIRE);
        };
    }

    // The demo database, and one started link on COM1 to panel 1 with an
    // API account per name (its password the name and "-pw").
    void makeSite(const QString& database, const QStringList& apiAccounts)
    {
        QString error;
        ASSERT_TRUE(demo::createDemoDatabase(database, 60, &error)) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("Project/Server"))));
        CFireServerInfo info;
        auto link = std::make_unique<CFacpLink>();
        link->m_nPort = 1;
        link->m_nAddress = 1;
        link->m_nPanelType = 25;
        link->m_bStarted = true;
        info.m_arrLinks.push_back(std::move(link));
        for (const QString& name : apiAccounts)
            info.AddUser(name, name + QStringLiteral("-pw"), QStringLiteral("QorAPI"), 1);
        ASSERT_TRUE(info.SaveServerInfo(home(QStringLiteral("Project/FireServerInfo.cfg"))));
    }

    // Fires stand at the panel (never reset) while the server is killed
    // and started again, the panel answering at once or only a while after
    // the server is back. The client that was logged in before logs in
    // again, another one logs in for the first time: both hear every fire
    // stand, and no record ends one.
    void restartWithFiresStanding(bool silentWhileRestarting)
    {
        const QString database = home(QStringLiteral("QorFireSystem.db"));
        ASSERT_NO_FATAL_FAILURE(makeSite(database, { QStringLiteral("api"), QStringLiteral("late") }));
        const QStringList fires = panelOneDevices(database).mid(0, 3);
        ASSERT_EQ(fires.size(), 3);

        const QString tty = home(QStringLiteral("panel-tty"));
        const QProcessEnvironment environment = programEnvironment(tty);
        ASSERT_NO_FATAL_FAILURE(startPanel(tty, database, {}, environment));
        quint16 port = 0;
        ASSERT_NO_FATAL_FAILURE(startServer(environment, port));
        {
            ProtocolTestClient before;
            ASSERT_NO_FATAL_FAILURE(logIn(before, port, QStringLiteral("api"), QStringLiteral("api-pw")));
            ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, std::chrono::seconds(30)));
            for (const QString& device : fires) {
                sim.write(QStringLiteral("fire 1 %1\n").arg(device).toUtf8());
                ASSERT_TRUE(before.waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
                    << simOut.toStdString();
            }
            if (silentWhileRestarting) {
                sim.write("silent on\n");
                ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("silent, no answer"); }));
            }
            server.kill();
            ASSERT_TRUE(server.waitForFinished(10000));
        }

        ASSERT_NO_FATAL_FAILURE(startServer(environment, port));
        ProtocolTestClient again;
        ProtocolTestClient late;
        ASSERT_NO_FATAL_FAILURE(logIn(again, port, QStringLiteral("api"), QStringLiteral("api-pw")));
        ASSERT_NO_FATAL_FAILURE(logIn(late, port, QStringLiteral("late"), QStringLiteral("late-pw")));
        const auto streamEnd = [](const CNetMessage& m) {
            short type = 0;
            long left = -1;
            m.GetValue(1, type);
            m.GetValue(2, left);
            return type == proto::SYSEVT_DEVICE_COUNT && left == 0;
        };
        for (ProtocolTestClient* client : { &again, &late })
            ASSERT_TRUE(client->waitFor(proto::MSG_SYSTEM_STATUS, streamEnd, std::chrono::seconds(30)));
        if (silentWhileRestarting)
            sim.write("silent off\n");
        for (ProtocolTestClient* client : { &again, &late }) {
            for (const QString& device : fires) {
                EXPECT_TRUE(client->waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
                    << device.toStdString() << "\nserver: " << serverErr.toStdString()
                    << "\nsim: " << simOut.toStdString();
            }
        }
        // The fires' records as the clients heard them: none without the fire.
        for (ProtocolTestClient* client : { &again, &late }) {
            for (const CNetMessage& m : client->received) {
                short panel = 0;
                QString id;
                short status = 0;
                m.GetValue(0, panel);
                m.GetValue(1, id);
                m.GetValue(3, status);
                if (m.GetId() == proto::MSG_DEVICE_STATE && panel == 1 && fires.contains(id)) {
                    EXPECT_TRUE(status & proto::DEVICE_STATUS_FIRE) << id.toStdString() << " told " << status;
                }
            }
        }
        // Logged in while the panel was not heard, both are told its
        // conditions are being learned, and when they are.
        if (silentWhileRestarting) {
            for (ProtocolTestClient* client : { &again, &late }) {
                for (const bool learned : { false, true }) {
                    EXPECT_TRUE(client->waitFor(proto::MSG_BEAM_INFO, [&](const CNetMessage& m) {
                        QString text;
                        m.GetValue(0, text);
                        return text == CFireServerCore::LearningText(1, learned);
                    }));
                }
            }
        }
    }

    QProcess server;
    QProcess sim;
    QByteArray serverOut, serverErr, simOut, simErr;
};

TEST_F(ServerProgram, LinksServesAndWritesEveryLogRowBeforeItEnds)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    ASSERT_NO_FATAL_FAILURE(makeSite(database, { QStringLiteral("api") }));
    const QStringList devices = panelOneDevices(database);
    ASSERT_FALSE(devices.isEmpty());
    const QString device = devices.front();

    const QString tty = home(QStringLiteral("panel-tty"));
    const QProcessEnvironment environment = programEnvironment(tty);
    ASSERT_NO_FATAL_FAILURE(startPanel(tty, database, {}, environment));
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(startServerAndLogIn(environment, client, QStringLiteral("api-pw")));

    // The link is opened by the server at start; then the panel reports a fire.
    ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, std::chrono::seconds(30)))
        << simOut.toStdString() << simErr.toStdString();
    sim.write(QStringLiteral("fire 1 %1\n").arg(device).toUtf8());
    ASSERT_TRUE(client.waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
        << "server: " << serverErr.toStdString() << "\nsim: " << simOut.toStdString();

    // A client's text is shown on standard error without a display, as
    // printable text: no terminal escape of the client's gets through.
    CNetMessage text(proto::MSG_TEXT);
    text.AddValue(QStringLiteral("clear\x1b[2J\rscreen\nand line"));
    client.send(text);
    EXPECT_TRUE(qortest::waitUntil([&] { return serverErr.contains("api: clear?[2J?screen and line\n"); }))
        << serverErr.toStdString();
    EXPECT_FALSE(serverErr.contains('\x1b'));

    // A signal to end runs the exit work without prompts.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << serverErr.toStdString();
    EXPECT_TRUE(qortest::waitUntil([&] { return client.find(proto::MSG_SYS_SERVER_STOP) != nullptr; }))
        << "the clients are told the server stops";

    // The rows the run queued are in the database, the fire of a moment ago
    // included: the exit wrote the queue out.
    const auto rows = syslogRows(database);
    const auto has = [&](const QString& user, const QString& action, const QString& contentPart) {
        return std::any_of(rows.begin(), rows.end(), [&](const QStringList& row) {
            return row.at(0) == user && row.at(2) == action && row.at(3).contains(contentPart);
        });
    };
    EXPECT_TRUE(has(QStringLiteral("api"), mc_StrConnect, mc_StrLoginSys)) << "the login row";
    EXPECT_TRUE(has(mc_StrFireSystem, mc_ConStrFire, device)) << "the fire row";
}

// What scripts/demo.sh runs: the demo tools make the server's folder, the
// panel plays the demo scene and takes typed commands through its named
// pipe. The fire the README's example types with scripts/panel.sh reaches a
// logged-in client as the device's record, whatever the scene is doing.
TEST_F(ServerProgram, TheDemosTypedFireReachesALoggedInClient)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    const QString scene = home(QStringLiteral("panel-scene.txt"));
    const auto runTool = [](const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.start(QDir(qortest::binDir()).filePath(tool), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    runTool(QStringLiteral("qor-make-demo-db"), { QStringLiteral("--out"), database });
    const QString passwords = runTool(QStringLiteral("qor-make-demo-config"),
        { QStringLiteral("--home"), home(), QStringLiteral("--script"), scene });
    const QRegularExpressionMatch api
        = QRegularExpression(QStringLiteral("account api \\([^)]*\\): (\\S+)")).match(passwords);
    ASSERT_TRUE(api.hasMatch()) << passwords.toStdString();

    // The README's example: a device the demo panel has and its scene leaves
    // alone, so that only the typed command can set it on fire.
    const QString device = QStringLiteral("00200401");
    ASSERT_TRUE(panelOneDevices(database).contains(device));
    ASSERT_FALSE(qortest::readFile(scene).contains(device.toLatin1()));
    ASSERT_TRUE(qortest::readFile(QDir(qortest::sourceDir()).filePath(QStringLiteral("README.md")))
                    .contains("scripts/panel.sh fire 1 " + device.toLatin1()));

    const QString tty = home(QStringLiteral("panel-tty"));
    const QString pipe = home(QStringLiteral("panel-input"));
    const QProcessEnvironment environment = programEnvironment(tty);
    ASSERT_NO_FATAL_FAILURE(
        startPanel(tty, database, { QStringLiteral("--script"), scene, QStringLiteral("--input"), pipe }, environment));
    // Its standard input at its end, as the demo starts it: the scene runs.
    sim.closeWriteChannel();
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(startServerAndLogIn(environment, client, api.captured(1)));
    ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, std::chrono::seconds(30)))
        << simOut.toStdString() << simErr.toStdString();

    QProcess typed;
    QProcessEnvironment typedEnvironment = QProcessEnvironment::systemEnvironment();
    typedEnvironment.insert(QStringLiteral("QORFIRE_PANEL_INPUT"), pipe);
    typed.setProcessEnvironment(typedEnvironment);
    typed.start(QDir(qortest::sourceDir()).filePath(QStringLiteral("scripts/panel.sh")),
        { QStringLiteral("fire"), QStringLiteral("1"), device });
    ASSERT_TRUE(typed.waitForFinished(20000));
    ASSERT_EQ(typed.exitCode(), 0) << typed.readAllStandardError().toStdString();
    EXPECT_TRUE(client.waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
        << "server: " << serverErr.toStdString() << "\nsim: " << simOut.toStdString() << simErr.toStdString();
}

TEST_F(ServerProgram, ARestartWithFiresStandingNeverReadsAsAnAllClear)
{
    restartWithFiresStanding(false);
}

TEST_F(ServerProgram, ARestartWhileThePanelIsSilentLearnsItsFiresWhenItAnswers)
{
    restartWithFiresStanding(true);
}

// The installer's first run on a new program folder (a database and nothing
// else), without a display: ended with Ctrl-C, the server leaves its
// configuration file with the link to the database's first panel; the
// account tool then adds an account and moves the link to the port the
// panel is on, and the next start links the panel and lets the account in.
TEST_F(ServerProgram, AFirstRunOnANewFolderWritesTheFileTheAccountToolThenFills)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(database, 60, &error)) << error.toStdString();
    const QString config = home(QStringLiteral("Project/FireServerInfo.cfg"));
    ASSERT_FALSE(QFileInfo::exists(home(QStringLiteral("Project"))));
    const QString tty = home(QStringLiteral("panel-tty"));
    // COM1 leads nowhere; the panel is on COM2.
    QProcessEnvironment environment = programEnvironment(home(QStringLiteral("no-such-tty")));
    environment.insert(QStringLiteral("QORFIRE_COM2"), tty);

    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(startServer(environment, port));
    ASSERT_EQ(::kill(pid_t(server.processId()), SIGINT), 0);
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << serverErr.toStdString();
    ASSERT_TRUE(QFileInfo(config).isFile()) << serverErr.toStdString();

    const auto tool = [&](const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("qor-server-account")));
        process.setArguments(QStringList { QStringLiteral("--home"), home() } + arguments);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const QByteArray links = tool({ QStringLiteral("--links") });
    EXPECT_TRUE(links.startsWith("panel 1\tCOM1\t")) << links.toStdString();
    EXPECT_TRUE(links.endsWith("\tstarted\n")) << links.toStdString();
    const QString type = QString::fromUtf8(links).section(QLatin1Char('\t'), 2, 2).section(QLatin1Char(' '), 1, 1);
    tool({ QStringLiteral("--user"), QStringLiteral("api"), QStringLiteral("--kind"), QStringLiteral("QorAPI"),
             QStringLiteral("--password-file"), QStringLiteral("-") },
        "api-pw\n");
    tool({ QStringLiteral("--link"), QStringLiteral("1"), QStringLiteral("--port"), QStringLiteral("2"),
        QStringLiteral("--type"), type });

    ASSERT_NO_FATAL_FAILURE(startPanel(tty, database, {}, environment));
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(startServerAndLogIn(environment, client, QStringLiteral("api-pw")));
    EXPECT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, std::chrono::seconds(30)))
        << "the panel on COM2 is linked: " << simOut.toStdString() << serverErr.toStdString();
}

// A site without a display: the server says at every start that it still
// holds the built-in administrator password, on standard error (and in its
// real-time log); the account tool sets the site's own from standard input,
// which the window's prompt then takes in place of the built-in one, and
// the next start says nothing of it.
TEST_F(ServerProgram, TheBuiltInAdministratorPasswordIsSaidAtEveryStartUntilTheToolSetsTheSitesOwn)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(database, 60, &error)) << error.toStdString();
    const QString config = home(QStringLiteral("Project/FireServerInfo.cfg"));
    const QProcessEnvironment environment = programEnvironment(home(QStringLiteral("no-such-tty")));
    const QByteArray warning = "QorFireServer: The administrator password is still the built-in one";
    const auto runOnce = [&](bool warned) {
        quint16 port = 0;
        ASSERT_NO_FATAL_FAILURE(startServer(environment, port));
        if (warned) {
            EXPECT_TRUE(qortest::waitUntil([&] { return serverErr.contains(warning); }, std::chrono::seconds(30)))
                << serverErr.toStdString();
        }
        ASSERT_EQ(::kill(pid_t(server.processId()), SIGINT), 0);
        ASSERT_TRUE(server.waitForFinished(30000));
        EXPECT_EQ(server.exitCode(), 0) << serverErr.toStdString();
        EXPECT_EQ(serverErr.count(warning), warned ? 1 : 0) << serverErr.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(runOnce(true)) << "the first run";
    ASSERT_NO_FATAL_FAILURE(runOnce(true)) << "a later start";

    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QDir(qortest::binDir()).filePath(QStringLiteral("qor-server-account")),
        { QStringLiteral("--home"), home(), QStringLiteral("--admin-password"), QStringLiteral("--password-file"),
            QStringLiteral("-") });
    tool.write("Site-Adm-1\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_FALSE(qortest::readFile(config).contains("Site-Adm-1")) << "stored as its hash";

    // The window's prompt on what the next start reads.
    CFireServerInfo info;
    ASSERT_EQ(info.LoadServerInfo(config), CFireServerInfo::LoadResult::Loaded);
    CPasswordDlg prompt(info, PasswordMode::Verify, false);
    prompt.show();
    for (const char* typed : { "admin", "Site-Adm-1" }) {
        SCOPED_TRACE(typed);
        prompt.PasswordEdit()->setText(QString::fromLatin1(typed));
        prompt.OkButton()->click();
        ASSERT_TRUE(waitForCheck(prompt));
    }
    EXPECT_EQ(messages, QStringList { QStringLiteral("Your Password Is not Correct!") }) << "the built-in one refused";
    EXPECT_EQ(prompt.result(), QDialog::Accepted) << "the site's own taken";

    ASSERT_NO_FATAL_FAILURE(runOnce(false)) << "with the site's own";
}

// The configuration cannot be saved: a file stands where the Project folder
// should be, which no permission (root's neither) lets a folder be made in.
// The server still serves; the failure is said on standard error once (the
// first run's save and the exit's fail alike), and the exit status 1 says
// the one at the end.
TEST_F(ServerProgram, AConfigurationItCannotSaveIsSaidAndEndsWithStatusOne)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(database, 60, &error)) << error.toStdString();
    ASSERT_TRUE(qortest::writeFile(home(QStringLiteral("Project")), "not a folder"));
    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(startServer(programEnvironment(home(QStringLiteral("panel-tty"))), port));
    const QByteArray said = QStringLiteral("QorFireServer: The configuration file %1 is not saved: ")
                                .arg(home(QStringLiteral("Project/FireServerInfo.cfg")))
                                .toUtf8();
    ASSERT_TRUE(qortest::waitUntil([&] { return serverErr.contains(said); })) << serverErr.toStdString();

    ASSERT_EQ(::kill(pid_t(server.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 1) << serverErr.toStdString();
    EXPECT_EQ(serverErr.count(said), 1) << "said once: " << serverErr.toStdString();
}

// Another socket holds the client port at start: the server says which port
// and why on standard error, tries again, and listens once the port is free.
TEST_F(ServerProgram, AClientPortHeldAtStartIsToldAndTriedAgainUntilItListens)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    ASSERT_NO_FATAL_FAILURE(makeSite(database, { QStringLiteral("api") }));
    const QProcessEnvironment environment = programEnvironment(home(QStringLiteral("panel-tty")));
    const quint16 port = qortest::freePort();
    ASSERT_NE(port, 0);
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::Any, port));
    startProcess(server, QStringLiteral("QorFireServer"),
        { QStringLiteral("--home"), home(), QStringLiteral("--port"), QString::number(port) }, serverOut, serverErr,
        environment);
    const QByteArray told = QStringLiteral("The client port %1 cannot be opened (").arg(port).toUtf8();
    ASSERT_TRUE(qortest::waitUntil([&] { return serverErr.contains(told); }, std::chrono::seconds(30)))
        << "out: " << serverOut.toStdString() << "\nerr: " << serverErr.toStdString();
    EXPECT_TRUE(serverErr.toLower().contains("already in use")) << "the system's reason: " << serverErr.toStdString();
    EXPECT_FALSE(serverOut.contains("listening")) << serverOut.toStdString();

    holder.reset();
    const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
    ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listening); }, std::chrono::seconds(30)))
        << "out: " << serverOut.toStdString() << "\nerr: " << serverErr.toStdString();
    EXPECT_EQ(serverErr.count(told), 1) << "a reason is told once: " << serverErr.toStdString();
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(logIn(client, port, QStringLiteral("api"), QStringLiteral("api-pw")));
}

// Accounts written by hand hold their passwords in clear text: the server
// listens before it has hashed them (each hash is slow on purpose), a login
// of such an account waits for its own hash only, and the file holds only
// hashes once all are made.
TEST_F(ServerProgram, AccountsWrittenInClearTextDoNotHoldTheClientPort)
{
    const QString config = home(QStringLiteral("Project/FireServerInfo.cfg"));
    ASSERT_NO_FATAL_FAILURE(makeSiteWithClearTextAccounts(config));

    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(startServer(programEnvironment(home(QStringLiteral("panel-tty"))), port));
    EXPECT_TRUE(qortest::readFile(config).contains("clear-pw-"))
        << "listening only once every password was hashed";
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(logIn(client, port, QStringLiteral("hand7"), QStringLiteral("clear-pw-7")));

    EXPECT_TRUE(qortest::waitUntil(
        [&] { return !qortest::readFile(config).contains("clear-pw-"); }, std::chrono::seconds(120)))
        << "err: " << serverErr.toStdString();
    ProtocolTestClient later;
    ASSERT_NO_FATAL_FAILURE(logIn(later, port, QStringLiteral("hand12"), QStringLiteral("clear-pw-12")));
}

// A signal while passwords are being hashed ends the program cleanly: the
// hashing threads end before what they answer to.
TEST_F(ServerProgram, EndsCleanlyOnASignalWhilePasswordsAreHashed)
{
    const QString config = home(QStringLiteral("Project/FireServerInfo.cfg"));
    ASSERT_NO_FATAL_FAILURE(makeSiteWithClearTextAccounts(config));
    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(startServer(programEnvironment(home(QStringLiteral("panel-tty"))), port));
    ProtocolTestClient client;
    ASSERT_TRUE(client.connectTo(port));
    CNetMessage login(proto::MSG_LOGIN);
    for (const char* value : { "hand7", "clear-pw-7", "QorAPI", "test-host" })
        login.AddValue(QString::fromLatin1(value));
    client.send(login);
    qortest::spinFor(std::chrono::milliseconds(100));

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << serverErr.toStdString();
    EXPECT_TRUE(qortest::readFile(config).contains("clear-pw-")) << "the signal came while hashes were being made";
}

// The database cannot be opened when the server starts. Without a copy of
// its panel tables the server waits for it as before; with the copy it kept
// at its last start it links the panel and serves the clients at once,
// keeps the system log rows in the journal, and takes the database's
// tables once it opens, telling what differs.
TEST_F(ServerProgram, ADatabaseDownAtAStartIsServedFromTheCopyOfItsPanelTables)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    const QString away = database + QStringLiteral(".away");
    ASSERT_NO_FATAL_FAILURE(makeSite(database, { QStringLiteral("api"), QStringLiteral("late") }));
    const QStringList devices = panelOneDevices(database);
    ASSERT_GE(devices.size(), 2);
    const QString tty = home(QStringLiteral("panel-tty"));
    const QProcessEnvironment environment = programEnvironment(tty);
    ASSERT_NO_FATAL_FAILURE(startPanel(tty, database, {}, environment));
    const QStringList arguments { QStringLiteral("--home"), home(), QStringLiteral("--port"), QString() };
    const auto start = [&](quint16 port) {
        serverOut.clear();
        serverErr.clear();
        startProcess(server, QStringLiteral("QorFireServer"), arguments.mid(0, 3) << QString::number(port), serverOut,
            serverErr, environment);
    };
    const auto errSays = [&](const char* text, std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        return qortest::waitUntil([&] { return serverErr.contains(text); }, patience);
    };

    // No copy yet: the server waits for the database, as it always did.
    ASSERT_TRUE(QFile::rename(database, away));
    quint16 port = qortest::freePort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(start(port));
    ASSERT_TRUE(errSays("Open Database Failed")) << serverErr.toStdString();
    EXPECT_FALSE(serverErr.contains("copy")) << serverErr.toStdString();
    EXPECT_FALSE(serverOut.contains("listening"));
    ASSERT_TRUE(QFile::rename(away, database));
    const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
    ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listening); }, std::chrono::seconds(30)))
        << serverErr.toStdString();
    const QString copy = home(QStringLiteral("QorFireSystem.db.panel-tables"));
    ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo::exists(copy); }));
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(copy).permissions() & everyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));

    // The database is down at the next start, and one device record goes
    // meanwhile: the server starts from the copy.
    ASSERT_TRUE(QFile::rename(database, away));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("away-edit"));
        db.setDatabaseName(away);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("delete from deviceinfo where ControllerID = 1 and DeviceNumber = '%1'")
                                   .arg(devices.last().left(6))));
        EXPECT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("away-edit"));
    port = qortest::freePort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(start(port));
    const QByteArray listeningAgain = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
    ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listeningAgain); }, std::chrono::seconds(30)))
        << "err: " << serverErr.toStdString();
    EXPECT_TRUE(serverErr.contains("Open Database Failed")) << serverErr.toStdString();
    EXPECT_TRUE(serverErr.contains("starts from the copy of the panel tables")) << serverErr.toStdString();
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(logIn(client, port, QStringLiteral("api"), QStringLiteral("api-pw")));
    const QString device = devices.front();
    sim.write(QStringLiteral("fire 1 %1\n").arg(device).toUtf8());
    ASSERT_TRUE(client.waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
        << "server: " << serverErr.toStdString() << "\nsim: " << simOut.toStdString();
    // A fire on the device the database no longer lists: the copy knows it.
    const QString unlisted = devices.last();
    sim.write(QStringLiteral("fire 1 %1\n").arg(unlisted).toUtf8());
    ASSERT_TRUE(client.waitFor(proto::MSG_DEVICE_STATE, fireOn(unlisted), std::chrono::seconds(30)))
        << "server: " << serverErr.toStdString() << "\nsim: " << simOut.toStdString();

    // The database is back: its tables are taken, the difference told, and
    // the rows of the run are written. The device in fire that it no longer
    // lists is kept, so the fire does not vanish from the clients.
    ASSERT_TRUE(QFile::rename(away, database));
    ASSERT_TRUE(errSays("the database is open", std::chrono::milliseconds(4 * CFireServerCore::OpenRetryMs)))
        << serverErr.toStdString();
    EXPECT_TRUE(errSays("devices: 0 added, 1 removed, 0 changed")) << serverErr.toStdString();
    EXPECT_TRUE(errSays("1 devices in a condition it no longer lists are kept")) << serverErr.toStdString();
    ProtocolTestClient late;
    ASSERT_NO_FATAL_FAILURE(logIn(late, port, QStringLiteral("late"), QStringLiteral("late-pw")));
    for (const QString& burning : { device, unlisted }) {
        EXPECT_TRUE(late.waitFor(proto::MSG_DEVICE_STATE, fireOn(burning), std::chrono::seconds(30)))
            << burning.toStdString() << ": a login after the database opened hears the fire";
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    const auto rows = syslogRows(database);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const QStringList& row) {
        return row.at(0) == mc_StrFireSystem && row.at(2) == mc_ConStrFire && row.at(3).contains(device);
    })) << "the fire's row, kept in the journal meanwhile";
}

// The disk fills up under the running server (its file-size limit drops to
// nothing, so neither the database nor the journal can grow) and fires keep
// coming; then a signal ends it. The exit says how many rows it could not
// keep, on standard error, and ends with status 1, so that a script or a
// service manager sees the loss; the journal holds what it says it kept.
TEST_F(ServerProgram, AFullDiskAtASignalEndsWithTheRowsNotKeptAndStatusOne)
{
    const QString database = home(QStringLiteral("QorFireSystem.db"));
    ASSERT_NO_FATAL_FAILURE(makeSite(database, { QStringLiteral("api") }));
    const QStringList devices = panelOneDevices(database);
    ASSERT_GE(devices.size(), 6);
    const QString tty = home(QStringLiteral("panel-tty"));
    const QProcessEnvironment environment = programEnvironment(tty);
    ASSERT_NO_FATAL_FAILURE(startPanel(tty, database, {}, environment));
    // A write past the limit fails (EFBIG) rather than killing the program.
    server.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_IGN); });
    ProtocolTestClient client;
    ASSERT_NO_FATAL_FAILURE(startServerAndLogIn(environment, client, QStringLiteral("api-pw")));
    ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, std::chrono::seconds(30)))
        << simOut.toStdString() << simErr.toStdString();

    struct rlimit limit {
    };
    ASSERT_EQ(::prlimit(pid_t(server.processId()), RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = 0;
    ASSERT_EQ(::prlimit(pid_t(server.processId()), RLIMIT_FSIZE, &limit, nullptr), 0);
    for (const QString& device : devices.mid(0, 6)) {
        sim.write(QStringLiteral("fire 1 %1\n").arg(device).toUtf8());
        ASSERT_TRUE(client.waitFor(proto::MSG_DEVICE_STATE, fireOn(device), std::chrono::seconds(30)))
            << "server: " << serverErr.toStdString() << "\nsim: " << simOut.toStdString();
    }

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 1) << serverErr.toStdString();
    const QRegularExpressionMatch said
        = QRegularExpression(QStringLiteral("QorFireServer: (\\d+) system log rows could not be kept \\((.+)\\); "
                                            "(\\d+) stay in the journal for the next start"))
              .match(QString::fromUtf8(serverErr));
    ASSERT_TRUE(said.hasMatch()) << serverErr.toStdString();
    EXPECT_GE(said.captured(1).toInt(), 6) << "the fires' rows at least";
    EXPECT_TRUE(said.captured(2).contains(QStringLiteral("cannot be written"))) << said.captured(2).toStdString();
    SyslogJournal reader;
    std::vector<CSyslogItem> inFile;
    ASSERT_TRUE(reader.Open(database + QLatin1String(paths::SyslogJournalSuffix), inFile));
    EXPECT_EQ(int(inFile.size()), said.captured(3).toInt()) << "what is said kept is kept";
}

TEST_F(ServerProgram, EndsOnASignalWithoutADatabase)
{
    // Whatever the core can do, the program starts, says on standard error
    // that it waits for the database and ends cleanly on a signal.
    const QString runtime = home(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), home(QStringLiteral("registry")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    startProcess(server, QStringLiteral("QorFireServer"),
        { QStringLiteral("--home"), home(), QStringLiteral("--port"), QStringLiteral("0") }, serverOut, serverErr,
        environment);
    ASSERT_TRUE(
        qortest::waitUntil([&] { return serverErr.contains("Open Database Failed"); }, std::chrono::seconds(30)))
        << serverErr.toStdString();
    EXPECT_TRUE(serverErr.contains("tried again")) << serverErr.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home(QStringLiteral("config/autostart/QorFireServer.desktop"))))
        << "the start-up entry is written at every start";

    // A second start only asks the first one to show its window.
    QProcess second;
    second.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorFireServer")));
    second.setArguments({ QStringLiteral("--home"), home(), QStringLiteral("--port"), QStringLiteral("0") });
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("running already"));

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);

    // A registration switch does its work and ends without a window.
    QProcess reg;
    reg.setProgram(QDir(qortest::binDir()).filePath(QStringLiteral("QorFireServer")));
    reg.setArguments({ QStringLiteral("--home"), home(), QStringLiteral("/regserver") });
    reg.setProcessEnvironment(environment);
    reg.start();
    ASSERT_TRUE(reg.waitForFinished(30000));
    EXPECT_EQ(reg.exitCode(), 0);
    EXPECT_FALSE(reg.readAllStandardOutput().contains("listening"));
    EXPECT_EQ(Registry(RegistryScope::Machine)
                  .value(QString::fromLatin1(AppIdKey) + QLatin1Char('\\') + QString::fromLatin1(ServerAppId), {})
                  .value_or(QVariant())
                  .toString(),
        QStringLiteral("QorFireServer"));
}

} // namespace
