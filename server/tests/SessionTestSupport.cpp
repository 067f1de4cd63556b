/*
 * Implements the session-test support: a client over a real socket that decodes the server's
 * stream into messages, a fixture that builds a listening server core in a temporary folder, and
 * helpers that turn messages and driver calls into texts for comparison. A client's readyRead
 * handler feeds each received chunk to its decoder and sorts what comes out: echoes of its own
 * ping record a barrier for sync, server pings are counted, and everything else is queued for
 * waitFor, login and take. CoreFixture::SetUp must run before addAccount, addLink, openDatabase or
 * loggedInClient, since each works on the core it creates, and loggedInClient needs the account
 * added first.
 */
#include "SessionTestSupport.h"

#include "CoreDatabase.h"
#include "DemoDatabase.h"
#include "FireDatabase.h"
#include "MessageIds.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"
#include "TestSupport.h"

#include <QDir>
#include <QHostAddress>
#include <QSqlQuery>

#include <sys/socket.h>

using namespace qor::proto;

namespace sessiontest {

// ---- driver calls --------------------------------------------------------

std::vector<DriverCall> commandCalls(const qortest::FakeFacpLinkDriver& driver)
{
    std::vector<DriverCall> out;
    for (const qortest::FakeFacpLinkDriver::Call& call : driver.calls) {
        // Link-state queries are dropped, so an expected list holds only the commands a test
        // caused.
        if (call.method == QLatin1String("GetLinkState"))
            continue;
        DriverCall texts { call.method, {} };
        // Only SetPanelDeviceState has its text put first, ahead of the numbers; a call with text
        // "X" and arguments {3, 1} becomes args {"X", "3", "1"}.
        if (call.method == QLatin1String("SetPanelDeviceState"))
            texts.args << call.text;
        for (qint64 value : call.args)
            texts.args << QString::number(value);
        out.push_back(std::move(texts));
    }
    return out;
}

// ---- TestClient ----------------------------------------------------------

TestClient::TestClient(int port, const QHostAddress& from)
    : m_socket(std::make_unique<QTcpSocket>())
{
    // The handler captures this; the socket is owned by the client and is destroyed with it, so
    // the handler cannot run for a client that is gone.
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { onReadyRead(); });
    // Binding first to a given address makes that address the peer the server sees; port 0 lets
    // the system choose the local port.
    if (!from.isNull())
        m_socket->bind(from, 0);
    m_socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
}

void TestClient::onReadyRead()
{
    // The decoder may keep a partial message, and the loop takes only complete ones; the rest
    // waits for the next readyRead.
    m_decoder.Append(m_socket->readAll());
    CNetMessage message;
    while (m_decoder.Next(message) == MessageDecoder::Result::Message) {
        // An echo of this client's own ping carries the barrier that sync sent, and is recorded
        // instead of queued.
        if (message.GetId() == MSG_SYS_CLIENT_PING) {
            long tick = 0;
            message.GetValue(0, tick);
            m_echoed = tick;
            continue;
        }
        if (message.GetId() == MSG_SYS_SERVER_PING) {
            ++m_serverPings;
            continue;
        }
        m_messages.push_back(message);
    }
}

bool TestClient::waitConnected()
{
    return qortest::waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
}

bool TestClient::waitClosed()
{
    return qortest::waitUntil([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; });
}

void TestClient::send(const CNetMessage& message)
{
    m_socket->write(message.Encode());
    m_socket->flush();
}

void TestClient::closeNow(bool reset)
{
    if (reset) {
        // A linger time of zero makes the abort below send a reset instead of an orderly close.
        const linger hard { 1, 0 };
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    m_socket->abort();
}

bool TestClient::sync()
{
    // Each sync uses a new barrier, so an echo left from an earlier sync cannot satisfy this one.
    const long barrier = ++m_nextBarrier;
    CNetMessage ping(MSG_SYS_CLIENT_PING);
    ping.AddValue(long(barrier));
    send(ping);
    // The wait also ends when the socket closes, and the final check then returns false.
    return qortest::waitUntil([this, barrier] { return m_echoed == barrier || isClosed(); }) && m_echoed == barrier;
}

bool TestClient::waitFor(int messageId, std::chrono::milliseconds timeout)
{
    return qortest::waitUntil(
        [this, messageId] {
            // Queued messages are only looked at, not removed; those already taken do not count.
            for (const CNetMessage& m : m_messages) {
                if (m.GetId() == messageId)
                    return true;
            }
            return false;
        },
        timeout);
}

std::vector<CNetMessage> TestClient::take()
{
    std::vector<CNetMessage> out;
    // The swap leaves the queue empty for the next messages.
    out.swap(m_messages);
    return out;
}

QStringList TestClient::login(
    const QString& user, const QString& password, const QString& kind, const QString& computer)
{
    // An empty list means no connection, or no reply within the time.
    if (!waitConnected())
        return {};
    send(loginMessage(user, password, kind, computer));
    // A password's check is slow on purpose, and slower still in a
    // sanitizer build on a busy machine.
    if (!waitFor(MSG_LOGIN_REPLY, std::chrono::seconds(30)))
        return {};
    // The first queued reply is read and left in the queue for take.
    for (const CNetMessage& m : m_messages) {
        if (m.GetId() == MSG_LOGIN_REPLY) {
            QString answer, text;
            m.GetValue(0, answer);
            m.GetValue(1, text);
            return { answer, text };
        }
    }
    return {};
}

// ---- CoreFixture ---------------------------------------------------------

void CoreFixture::SetUp()
{
    ASSERT_TRUE(home.isValid());
    ResetLanguageStrings();
    qor::setProgramFolder(home.path());
    core = std::make_unique<CFireServerCore>(&view);
    core->m_strComputerName = QStringLiteral("QORHOST");
    core->m_strProjectFolder = home.filePath(QStringLiteral("Project/Server"));
    ASSERT_TRUE(QDir().mkpath(core->m_strProjectFolder));
    // A fixed clock makes the system log's time stamps the same on every run.
    core->m_syslog.setClock([] { return QStringLiteral("2024-05-06 07:08:09"); });
    // The port is read back from the core, so tests connect to whichever one it listens on.
    ASSERT_TRUE(core->StartListening(0));
    port = core->GetPort();
}

void CoreFixture::TearDown()
{
    // The core is destroyed here, while the temporary folder still exists.
    core.reset();
}

CUserAccount* CoreFixture::addAccount(const QString& name, const QString& password, const QString& kind, int privilege)
{
    auto account = std::make_unique<CUserAccount>();
    account->m_strName = name;
    // Few iterations: the check stays a real hash check, only cheaper.
    account->m_strPassword = qor::hashPassword(password, 1000);
    account->m_strUserType = kind;
    account->m_nPrivilege = privilege;
    // The pointer stays valid while the core lives, since its user list owns the account.
    CUserAccount* raw = account.get();
    core->m_info.m_arrUsers.push_back(std::move(account));
    return raw;
}

qortest::FakeFacpLinkDriver* CoreFixture::addLink(int address, bool started)
{
    auto link = std::make_unique<CFacpLink>();
    link->m_nAddress = address;
    link->m_nPort = 1;
    link->m_bStarted = started;
    auto driver = std::make_unique<qortest::FakeFacpLinkDriver>();
    // The fake driver reports an open link from the start.
    driver->linkState = qor::facp::LINK_STATE_OPEN;
    qortest::FakeFacpLinkDriver* raw = driver.get();
    link->m_pDriver = std::move(driver);
    core->m_info.m_arrLinks.push_back(std::move(link));
    CControllerInfo panel;
    panel.m_nID = address;
    // A panel record with the link's address as its id goes with each link.
    core->m_mapControllers[address] = panel;
    return raw;
}

void CoreFixture::openDatabase()
{
    const QString file = home.filePath(QStringLiteral("QorFireSystem.db"));
    QString error;
    // A demo database with 10 devices; any failure ends the test with the creator's error text.
    ASSERT_TRUE(qor::demo::createDemoDatabase(file, 10, &error)) << qPrintable(error);
    qor::DataSource source;
    source.databaseName = file;
    {
        // The handle lives in its own scope so it is released before the connection is removed.
        QSqlDatabase db = coretest::ownConnection(source, QStringLiteral("fixture-clear"));
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("delete from syslog")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture-clear"));
    // The fixture's core serves the panels and devices a test gives it, not
    // the demo's: only the system log is taken from the database.
    const auto controllers = core->m_mapControllers;
    // The panels copied above are put back after the core's tables are applied, so the panels from
    // addLink are the only ones it serves.
    ASSERT_TRUE(coretest::openCoreDatabase(*core, source));
    core->ApplyTables(FireTables {});
    core->m_mapControllers = controllers;
}

std::unique_ptr<TestClient> CoreFixture::loggedInClient(const QString& user, const QString& password)
{
    auto client = std::make_unique<TestClient>(port);
    // A monitoring client sends "Client" and the server decides its place:
    // the test clients connect from this machine, so a Remote account's
    // client names another one.
    const QString type = core->m_info.FindUser(user)->m_strUserType;
    const bool monitor = type == QLatin1String("Local") || type == QLatin1String("Remote");
    const QStringList reply = monitor
        ? client->login(user, password, QStringLiteral("Client"),
              type == QLatin1String("Local") ? QStringLiteral("127.0.0.1") : QStringLiteral("elsewhere"))
        : client->login(user, password, type);
    EXPECT_EQ(reply.value(0), QStringLiteral("Connected"));
    // After sync every login message has arrived, so take leaves the returned client with an empty
    // queue.
    client->sync();
    client->take();
    return client;
}

// ---- helpers -------------------------------------------------------------

CNetMessage loginMessage(const QString& user, const QString& password, const QString& kind, const QString& computer)
{
    // Values go in the order user, password, kind, computer.
    CNetMessage m(MSG_LOGIN);
    m.AddValue(user);
    m.AddValue(password);
    m.AddValue(kind);
    m.AddValue(computer);
    return m;
}

QStringList valuesOf(const CNetMessage& message)
{
    // The message id comes first, so messages with equal values but different ids differ.
    QStringList out { QString::number(message.GetId()) };
    for (int i = 0; i < message.GetCount(); ++i) {
        const CMessageValue& value = message.ValueAt(i);
        switch (value.Type()) {
        case VALUE_TYPE_STRING:
            out << value.StringValue();
            break;
        case VALUE_TYPE_BYTES:
            // A block is reduced to its size; a 16-byte block becomes "bytes:16".
            out << QStringLiteral("bytes:%1").arg(value.Block().GetSize());
            break;
        // A prefix marks each number's type, so a short 5 ("s5") and an int 5 ("i5") compare
        // unequal.
        case VALUE_TYPE_SHORT: {
            short v = 0;
            value.GetShort(v);
            out << QStringLiteral("s%1").arg(v);
            break;
        }
        case VALUE_TYPE_INT: {
            int v = 0;
            value.GetInt(v);
            out << QStringLiteral("i%1").arg(v);
            break;
        }
        // Any other type is read as a long.
        default: {
            long v = 0;
            value.GetLong(v);
            out << QStringLiteral("l%1").arg(v);
            break;
        }
        }
    }
    return out;
}

std::vector<QStringList> valuesOf(const std::vector<CNetMessage>& messages)
{
    std::vector<QStringList> out;
    for (const CNetMessage& m : messages)
        out.push_back(valuesOf(m));
    return out;
}

} // namespace sessiontest
