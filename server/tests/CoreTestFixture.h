#pragma once

// What the tests of the server core's links and event processor share: a
// small fire-system database of their own, a view that records what the
// core asks of the window, fake drivers, and a real TCP client that
// decodes everything the core sends to its clients.

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CoreDatabase.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "DemoDatabase.h"
#include "FakeFacpLinkDriver.h"
#include "MessageBox.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "MessageTestSupport.h"
#include "PasswordHash.h"
#include "ServerLanguage.h"
#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace coretest {

inline const QString FixedTime = QStringLiteral("2024-05-06 07:08:09");

class RecordingView : public IServerView
{
public:
    void GridChanged(ServerGrid grid) override { grids.push_back(grid); }
    void SetLinkButtons(bool enabled, bool started) override { linkButtons.emplace_back(enabled, started); }
    void SetStatusText(const QString& text) override { statusTexts.push_back(text); }
    void TrayAnimateIcon() override { }
    void ShowClientText(const QString&, const QString&) override { }
    bool VerifyPassword() override
    {
        ++passwordPrompts;
        return passwordAnswer;
    }

    int gridChanges(ServerGrid grid) const { return int(std::count(grids.begin(), grids.end(), grid)); }

    bool passwordAnswer = true;
    int passwordPrompts = 0;
    std::vector<std::pair<bool, bool>> linkButtons;
    std::vector<ServerGrid> grids;
    std::vector<QString> statusTexts;
};

// A client connection that keeps every byte the server sent.
class TestClient
{
public:
    explicit TestClient(int port)
        : m_socket(std::make_unique<QTcpSocket>())
    {
        // Decoded as they come, once: a test that polls for a message
        // looks at what arrived, not at the whole stream again each time.
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] {
            m_decoder.Append(m_socket->readAll());
            CNetMessage message;
            while (m_decoder.Next(message) == MessageDecoder::Result::Message)
                m_messages.push_back(message);
        });
        m_socket->connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    bool waitConnected()
    {
        return qortest::waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    }
    const std::vector<CNetMessage>& messages() const { return m_messages; }
    void send(const CNetMessage& message)
    {
        m_socket->write(message.Encode());
        m_socket->flush();
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    MessageDecoder m_decoder;
    std::vector<CNetMessage> m_messages;
};

// Gives the core an account (control right) and logs the client in to it:
// what the panels report goes to logged-in clients only. True once the
// login's reply has arrived.
inline bool logIn(TestClient& client, CFireServerCore& core, const QString& kind = QStringLiteral("QorAPI"))
{
    const QString name = QStringLiteral("observer");
    const QString password = QStringLiteral("observer-password");
    auto account = std::make_unique<CUserAccount>();
    account->m_strName = name;
    // Few iterations: a real hash check, only cheaper.
    account->m_strPassword = qor::hashPassword(password, 1000);
    account->m_strUserType = kind;
    account->m_nPrivilege = 1;
    core.m_info.m_arrUsers.push_back(std::move(account));
    CNetMessage login(qor::proto::MSG_LOGIN);
    login.AddValue(name);
    login.AddValue(password);
    // A monitoring client sends "Client": from this machine, naming it as
    // the loopback address, it is Local; naming another machine, Remote.
    const bool local = kind == QLatin1String("Local");
    login.AddValue(local || kind == QLatin1String("Remote") ? QStringLiteral("Client") : kind);
    login.AddValue(local ? QStringLiteral("127.0.0.1") : QStringLiteral("test"));
    client.send(login);
    return qortest::waitUntil([&] {
        const auto all = client.messages();
        return std::any_of(
            all.begin(), all.end(), [](const CNetMessage& m) { return m.GetId() == qor::proto::MSG_LOGIN_REPLY; });
    });
}

inline QString describe(const CNetMessage& m)
{
    QStringList parts;
    for (int i = 0; i < m.GetCount(); ++i) {
        const CMessageValue& v = m.ValueAt(i);
        long number = 0;
        switch (v.Type()) {
        case qor::proto::VALUE_TYPE_STRING:
            parts << QLatin1Char('"') + v.StringValue() + QLatin1Char('"');
            break;
        case qor::proto::VALUE_TYPE_SHORT: {
            short s = 0;
            v.GetShort(s);
            parts << QStringLiteral("short %1").arg(s);
            break;
        }
        default:
            v.GetLong(number);
            parts << QStringLiteral("type %1: %2").arg(v.Type()).arg(number);
            break;
        }
    }
    return QStringLiteral("[%1: %2]").arg(m.GetId()).arg(parts.join(QStringLiteral(", ")));
}

inline QString describe(const std::vector<CNetMessage>& messages)
{
    QStringList parts;
    for (const CNetMessage& m : messages)
        parts << describe(m);
    return parts.join(QLatin1Char('\n'));
}

// Links as rows of [address, port, panel type, started].
inline std::vector<std::vector<int>> linkRows(const std::vector<std::unique_ptr<CFacpLink>>& links)
{
    std::vector<std::vector<int>> rows;
    for (const auto& l : links)
        rows.push_back({ l->m_nAddress, l->m_nPort, l->m_nPanelType, l->m_bStarted ? 1 : 0 });
    return rows;
}

// The links that the configuration file at path holds, or none.
inline std::vector<std::vector<int>> savedLinks(const QString& path)
{
    CFireServerInfo saved;
    if (!QFile::exists(path) || saved.LoadServerInfo(path) != CFireServerInfo::LoadResult::Loaded)
        return {};
    return linkRows(saved.m_arrLinks);
}

inline CNetMessage systemStatus(int panel, int type, long value)
{
    CNetMessage m(qor::proto::MSG_SYSTEM_STATUS);
    m.AddValue(short(panel));
    m.AddValue(short(type));
    m.AddValue(long(value));
    return m;
}

inline CNetMessage deviceState(int panel, const QString& id, const QString& eventText, int status,
    const QString& typeText = {}, const QString& zoneText = {}, const QString& loopCode = {}, int property = 0)
{
    CNetMessage m(qor::proto::MSG_DEVICE_STATE);
    m.AddValue(short(panel));
    m.AddValue(id);
    m.AddValue(eventText);
    m.AddValue(short(status));
    m.AddValue(typeText);
    m.AddValue(zoneText);
    m.AddValue(loopCode);
    m.AddValue(short(property));
    return m;
}

inline CNetMessage beamInfo(const QString& text)
{
    CNetMessage m(qor::proto::MSG_BEAM_INFO);
    m.AddValue(text);
    return m;
}

struct PanelRow {
    int controllerId;
    int id;
    int type;
    bool net;
    int startZone;
};

struct DeviceRow {
    int controllerId;
    QString number; // zzzddd
    int type;
    int zone;
    int loop;
    int oneCode;
    int property;
};

// The description the test database gives a device: "<number>/<type> of
// <controllerId>".
inline QString descriptionOf(const DeviceRow& d)
{
    return QStringLiteral("%1/%2 of %3").arg(d.number).arg(d.type).arg(d.controllerId);
}

inline QString typeNameOf(int type)
{
    return QStringLiteral("Type %1").arg(type);
}

inline QString zoneNameOf(int controllerId, int zone)
{
    return QStringLiteral("Zone %1 of %2").arg(zone).arg(controllerId);
}

// Writes a fire-system database with the schema and exactly these rows.
inline bool makeDatabase(
    const QString& file, const std::vector<PanelRow>& panels, const std::vector<DeviceRow>& devices, QString* error)
{
    bool ok = false;
    const QString name = QStringLiteral("coretest-%1").arg(quintptr(&file));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ok = db.open() && db.transaction() && qor::demo::executeSqlScript(db, qor::demo::schemaSql(), error);
        const auto run = [&](const QString& sql, const QVariantList& values) {
            if (!ok)
                return;
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok && error)
                *error = q.lastError().text();
        };
        for (const PanelRow& p : panels) {
            run(QStringLiteral("insert into ControllerInfo (ControllerID, ControllerType, ID, StartZone, Net, "
                               "ControllerName) values (?, ?, ?, ?, ?, ?)"),
                { p.controllerId, p.type, p.id, p.startZone, p.net ? 1 : 0, QStringLiteral("Panel %1").arg(p.id) });
        }
        std::set<std::pair<int, int>> zones;
        for (const DeviceRow& d : devices) {
            if (zones.insert({ d.controllerId, d.zone }).second) {
                run(QStringLiteral("insert into zoneinfo (ControllerID, ZoneNumber, Description) values (?, ?, ?)"),
                    { d.controllerId, d.zone, zoneNameOf(d.controllerId, d.zone) });
            }
            run(QStringLiteral("insert into deviceinfo (ControllerID, DeviceNumber, DeviceType, DeviceTypeName, "
                               "OneCode, LoopNumber, ZoneNumber, DevProperty, Description) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { d.controllerId, d.number, d.type, typeNameOf(d.type), d.oneCode, d.loop, d.zone, d.property,
                    descriptionOf(d) });
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A core with fake drivers, a fixed clock, its own database and
// configuration file in a temporary folder, and message boxes recorded.
class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        ResetLanguageStrings();
        m_previousBoxes = qor::setMessageBoxHandler([this](const QString& text, const QString&, unsigned type) {
            boxes.push_back(text);
            boxTypes.push_back(type);
            return qor::defaultAnswer(type);
        });
        configPath = dir.filePath(QStringLiteral("FireServerInfo.cfg"));
        dbPath = dir.filePath(QStringLiteral("QorFireSystem.db"));
        makeCore();
    }

    void TearDown() override
    {
        client.reset();
        core.reset();
        qor::setMessageBoxHandler(m_previousBoxes);
        ResetLanguageStrings();
        qunsetenv("QORFIRE_REGISTRY_DIR");
    }

    void makeCore()
    {
        client.reset();
        core = std::make_unique<CFireServerCore>(&view);
        core->m_strConfigPath = configPath;
        core->m_nowText = [this] { return now; };
        core->m_syslog.setClock([this] { return now; });
        core->m_driverFactory = [this](QString* error) -> std::unique_ptr<qor::facp::IFacpLinkDriver> {
            if (failDriver) {
                if (error)
                    *error = QStringLiteral("no driver in this test");
                return nullptr;
            }
            auto driver = std::make_unique<qortest::FakeFacpLinkDriver>();
            driver->adviseFails = failAdvise;
            drivers.push_back(driver.get());
            return driver;
        };
    }

    // Builds the database, opens it and loads the tables.
    void loadDatabase(const std::vector<PanelRow>& panels, const std::vector<DeviceRow>& devices)
    {
        QString error;
        ASSERT_TRUE(makeDatabase(dbPath, panels, devices, &error)) << qPrintable(error);
        qor::DataSource source;
        source.databaseName = dbPath;
        ASSERT_TRUE(coretest::openCoreDatabase(*core, source));
    }

    // Listens on a free port and connects one client, logged in (what the
    // panels report goes to logged-in clients only) unless told not to.
    void connectClient(bool login = true)
    {
        ASSERT_TRUE(core->StartListening(0));
        client = std::make_unique<TestClient>(core->GetPort());
        ASSERT_TRUE(client->waitConnected());
        ASSERT_TRUE(qortest::waitUntil([this] { return core->GetConnectionCount() == 1; }));
        if (login) {
            ASSERT_TRUE(logIn(*client, *core));
        }
        // What the login brought is not what a test looks at.
        m_seen = client->messages().size();
    }

    // Everything the client received since the last call: a marker message
    // sent after it proves that nothing sent before it is still on its way.
    std::vector<CNetMessage> drain()
    {
        CNetMessage mark(qor::proto::MSG_TEXT);
        const QString text = QStringLiteral("mark %1").arg(++m_marks);
        mark.AddValue(text);
        core->SendToAllClients(mark);
        const std::vector<CNetMessage>& all = client->messages();
        std::size_t at = 0;
        const bool arrived = qortest::waitUntil([&] {
            const auto found = std::find(all.begin() + qsizetype(m_seen), all.end(), mark);
            at = std::size_t(found - all.begin());
            return found != all.end();
        });
        EXPECT_TRUE(arrived) << "the marker did not arrive";
        std::vector<CNetMessage> out(all.begin() + qsizetype(m_seen), all.begin() + qsizetype(at));
        m_seen = arrived ? at + 1 : all.size();
        return out;
    }

    QTemporaryDir dir;
    QString configPath;
    QString dbPath;
    QString now = FixedTime;
    RecordingView view;
    std::unique_ptr<CFireServerCore> core;
    std::vector<qortest::FakeFacpLinkDriver*> drivers;
    bool failDriver = false;
    bool failAdvise = false;
    std::vector<QString> boxes;
    std::vector<unsigned> boxTypes;
    std::unique_ptr<TestClient> client;

private:
    qor::MessageBoxHandler m_previousBoxes;
    std::size_t m_seen = 0;
    int m_marks = 0;
};

} // namespace coretest
