/*
 * Tests CConnectionDlg against a ScriptedServer. Each test builds a dialog with its timer off and
 * calls OnTimer by hand in place of the ticks. It then checks what RecordingTarget stored and what
 * the server received. The helpers build the server's messages: login replies, refusals and the
 * parts of a file transfer. sync sends a beam marker and waits for it to come back as an event,
 * which works because one connection's messages are handled in order. The fixture's temporary
 * folder is the work folder, so downloads land under its Project/Client and message boxes are
 * recorded in boxes.
 */
#include "CArchive.h"
#include "CConnectionDlg.h"
#include "ControlGlobals.h"
#include "FireApiCodes.h"
#include "IFireEventTarget.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PlainFileName.h"
#include "ScriptedServer.h"
#include "ScriptedServerTest.h"
#include "TestSupport.h"
#include "TextCut.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <csignal>
#include <sys/resource.h>

using namespace qor::proto;

namespace {

// One command result as the dialog raised it, with its three arguments.
struct CommandEvent {
    short id;
    QString text;
    long value;
};

// Keeps every event in arrival order, one vector per kind. onSystem lets a test act from inside a
// system event while the dialog is still raising it.
class RecordingTarget : public IFireEventTarget
{
public:
    std::vector<CSystemEventInfo> system;
    std::vector<CDeviceEventInfo> devices;
    std::vector<CommandEvent> commands;
    std::vector<QStringList> syslogs;
    std::vector<QString> beams;
    std::function<void(const CSystemEventInfo&)> onSystem;

    void FireSystemEvent(const CSystemEventInfo& info) override
    {
        system.push_back(info);
        if (onSystem)
            onSystem(info);
    }
    void FireDeviceEvent(const CDeviceEventInfo& info) override { devices.push_back(info); }
    void FireCommandEvent(short id, const QString& text, long value) override
    {
        commands.push_back({ id, text, value });
    }
    void FireSyslogEvent(const QString& user, const QString& action, const QString& content, const QString& controller,
        const QString& atime) override
    {
        syslogs.push_back({ user, action, content, controller, atime });
    }
    void FireBeamInformationEvent(const QString& content) override { beams.push_back(content); }

    // The control's own connection codes, in order.
    std::vector<long> codes() const
    {
        std::vector<long> out;
        // Only events of controller 1 and of the connection type count, and values 10 to 12 are
        // skipped, so a link state the server relays (the 12 in ServerMessagesBecomeEventsOrBoxes)
        // is not taken for one of the control's own codes.
        for (const CSystemEventInfo& e : system)
            if (e.nControllerId == 1 && e.nEventType == SYSEVT_CONNECTION && (e.lValue < 10 || e.lValue > 12))
                out.push_back(e.lValue);
        return out;
    }
    bool hasSystem(short type, long value) const
    {
        for (const CSystemEventInfo& e : system)
            if (e.nEventType == type && e.lValue == value)
                return true;
        return false;
    }
};

// The result word comes first, then a text.
CNetMessage loginReply(const char* result)
{
    CNetMessage m(MSG_LOGIN_REPLY);
    m.AddValue(QString::fromLatin1(result));
    m.AddValue(QStringLiteral("some text"));
    return m;
}

// A refusal as the server sends it: its words, and its kind when the server
// tells one.
CNetMessage refusal(const QString& reason, std::optional<int> kind)
{
    CNetMessage m(MSG_LOGIN_REPLY);
    m.AddValue(QString::fromLatin1(LOGIN_REFUSED));
    m.AddValue(reason);
    // The kind is added only when given, so std::nullopt yields the two-value reply of a server
    // that tells no kind.
    if (kind)
        m.AddValue(int(*kind));
    return m;
}

// Every transfer message starts with the name and the kind word; data and end messages add their
// own values after these two.
CNetMessage transfer(const QString& name, const char* kind)
{
    CNetMessage m(MSG_FILE_TRANSFER);
    m.AddValue(name);
    m.AddValue(QString::fromLatin1(kind));
    return m;
}

CNetMessage dataBlock(const QString& name, const QByteArray& bytes)
{
    CNetMessage m = transfer(name, FILE_DATA);
    // The byte count precedes the bytes. DownloadInterruptedByOtherMessagesIsDropped sends a count
    // larger than its block to show that only the block is written.
    m.AddValue(long(bytes.size()));
    m.AddValue(bytes);
    return m;
}

CNetMessage fileEnd(const QString& name, const QString& time)
{
    CNetMessage m = transfer(name, FILE_END);
    m.AddValue(time);
    return m;
}

QByteArray randomBytes(int size)
{
    // Random content, so a file written from the wrong blocks or cut short does not compare equal.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QString modifiedText(const QString& path)
{
    // Seconds only, in the form the file end carries its time, so the result compares directly
    // with the time that was sent.
    return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class ConnectionDlgTest : public ScriptedServerTest
{
protected:
    void TearDown() override
    {
        // The dialog is deleted before the base TearDown puts back the old message box handler, so
        // boxes raised while it closes are still recorded. The short spin lets socket events still
        // queued run before the next test.
        delete dlg;
        dlg = nullptr;
        ScriptedServerTest::TearDown();
        qortest::spinFor(std::chrono::milliseconds(5));
    }

    QString clientFolder() const { return QDir(work.path()).filePath(QStringLiteral("Project/Client")); }

    void makeDlg(const QString& address, const char* kind = "QorAPI")
    {
        // Each call makes a new dialog, so a loop that calls it deletes the previous one first.
        dlg = new CConnectionDlg(&target);
        dlg->m_strUser = QStringLiteral("operator");
        dlg->m_strPassword = QStringLiteral("secret");
        dlg->m_strClientKind = QString::fromLatin1(kind);
        ASSERT_TRUE(dlg->StartConnection(address, SERVER_PORT));
        // With the timer off, only the test's calls to OnTimer advance the dialog. With auto
        // connect on, the first call starts an attempt.
        dlg->SetTimerEnabled(false);
        dlg->SetAutoConnect(true);
    }

    // A connection of its own to `local`, listening from now on, with no
    // event told yet; its first tick sends the login.
    void sendLoginTo(ScriptedServer& local)
    {
        ASSERT_TRUE(local.listen());
        // Cleared so that codes() and hasSystem see only this connection's events.
        target.system.clear();
        makeDlg(local.address());
        dlg->OnTimer();
        ASSERT_TRUE(local.waitForMessages(0, 1));
    }

    // First tick: connects and sends the login, which the server accepts.
    void login(const char* kind = "QorAPI", int peer = 0)
    {
        if (!dlg)
            makeDlg(server.address(), kind);
        dlg->OnTimer();
        ASSERT_TRUE(server.waitForMessages(peer, 1));
        ASSERT_EQ(server.received(peer).at(0).GetId(), MSG_LOGIN);
        // Codes left from earlier logins stay in target, so the wait is for one more code, not for
        // any code.
        const size_t before = target.codes().size();
        server.send(peer, loginReply(LOGIN_CONNECTED));
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() > before; }));
        ASSERT_EQ(target.codes().back(), qor::fireapi::CONN_CONNECTED);
    }

    // Sends a marker and waits until the control has raised it: every
    // message sent before it has been handled by then.
    void sync(int peer = 0)
    {
        // Numbered, so a marker left from an earlier sync cannot end this wait.
        const QString marker = QStringLiteral("sync-%1").arg(++syncCount);
        CNetMessage m(MSG_BEAM_INFO);
        m.AddValue(marker);
        server.send(peer, m);
        ASSERT_TRUE(qortest::waitUntil([&] { return !target.beams.empty() && target.beams.back() == marker; }));
    }

    void sendFile(const QString& name, const QByteArray& bytes, const QString& time)
    {
        server.send(0, transfer(name, FILE_BEGIN));
        // Blocks of 40960 bytes. For example, 409600 + 12345 bytes go as ten full blocks and one
        // block of 12345; an empty file gets only its begin and end.
        for (qsizetype pos = 0; pos < bytes.size(); pos += 40960)
            server.send(0, dataBlock(name, bytes.mid(pos, 40960)));
        server.send(0, fileEnd(name, time));
    }

    QStringList clientEntries() const
    {
        // Hidden and system entries are listed too, so any temporary file from a download also
        // counts.
        return QDir(clientFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    RecordingTarget target;
    CConnectionDlg* dlg = nullptr;
    int syncCount = 0;
};

} // namespace

TEST_F(ConnectionDlgTest, LoginMessageAndFileListByKind)
{
    ASSERT_TRUE(qortest::writeFile(QDir(clientFolder()).filePath(QStringLiteral("Config.XML")), "<x/>"));
    ASSERT_TRUE(qortest::writeFile(QDir(clientFolder()).filePath(QStringLiteral("plan.bmp")), "BM"));
    const QDateTime t1(QDate(2005, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    const QDateTime t2(QDate(2011, 12, 31), QTime(23, 59, 58), Qt::LocalTime);
    // The times are set after the files are written, so the list's times are known in advance.
    for (auto [name, t] : { std::pair { "Config.XML", t1 }, std::pair { "plan.bmp", t2 } }) {
        QFile f(QDir(clientFolder()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    // Each entry is name@time followed by #. The names come out lower case: Config.XML is listed
    // as config.xml.
    const QString expectedList = QStringLiteral("config.xml@2005-03-04 05:06:07#plan.bmp@2011-12-31 23:59:58#");

    for (const char* kind : { "QorAPI", "Client", "QorClient" }) {
        SCOPED_TRACE(kind);
        // A new server for each kind, so peer 0 is always this dialog's connection.
        ScriptedServer local;
        ASSERT_TRUE(local.listen());
        makeDlg(local.address(), kind);
        dlg->OnTimer();
        EXPECT_TRUE(dlg->IsConnecting());
        ASSERT_TRUE(local.waitForMessages(0, 1));
        const CNetMessage& loginMsg = local.received(0).at(0);
        ASSERT_EQ(loginMsg.GetId(), MSG_LOGIN);
        ASSERT_EQ(loginMsg.GetCount(), 4);
        // The fourth value is the host name cut by qor::cutToBuffer to 55.
        const QStringList expected { QStringLiteral("operator"), QStringLiteral("secret"), QString::fromLatin1(kind),
            qor::cutToBuffer(QSysInfo::machineHostName(), 55) };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(loginMsg.ValueAt(i).Type(), VALUE_TYPE_STRING) << i;
            EXPECT_EQ(loginMsg.ValueAt(i).StringValue(), expected.at(i)) << i;
        }
        local.send(0, loginReply(LOGIN_CONNECTED));
        // The ping echo comes back after anything sent in answer to the reply.
        CNetMessage ping(MSG_SYS_SERVER_PING);
        ping.AddValue(long(77));
        local.send(0, ping);
        // The echo is the last message the control sends here, so once it arrives every answer to
        // the reply has been sent as well.
        ASSERT_TRUE(qortest::waitUntil([&] { return local.received(0).back().GetId() == MSG_SYS_SERVER_PING; }));
        EXPECT_EQ(target.codes().back(), qor::fireapi::CONN_CONNECTED);
        const auto& got = local.received(0);
        // QorClient sends only the login and the echo; the other two kinds also send a file sync
        // request between them.
        if (QByteArray(kind) == "QorClient") {
            EXPECT_EQ(got.size(), 2u);
        } else {
            ASSERT_EQ(got.size(), 3u);
            const CNetMessage& sync = got.at(1);
            EXPECT_EQ(sync.GetId(), MSG_FILE_SYNC_REQUEST);
            ASSERT_EQ(sync.GetCount(), 3);
            EXPECT_EQ(sync.ValueAt(0).Type(), VALUE_TYPE_INT);
            EXPECT_EQ(sync.ValueAt(1).Type(), VALUE_TYPE_INT);
            int a = 0, b = 0;
            sync.GetValue(0, a);
            sync.GetValue(1, b);
            EXPECT_EQ(a, 1);
            EXPECT_EQ(b, 1);
            EXPECT_EQ(sync.ValueAt(2).StringValue(), expectedList);
        }
        // While connected every tick pings and keeps the schedule fresh.
        dlg->OnTimer();
        ASSERT_TRUE(local.waitForMessages(0, got.size() + 1));
        EXPECT_EQ(local.received(0).back().GetId(), MSG_SYS_CLIENT_PING);
        EXPECT_EQ(local.received(0).back().ValueAt(0).Type(), VALUE_TYPE_LONG);
        EXPECT_EQ(dlg->TickCount(), 0);
        EXPECT_EQ(dlg->RetryTick(), 1);
        // Deleted inside the loop, so that TearDown only ever has the last dialog to delete.
        delete dlg;
        dlg = nullptr;
    }
}

// A refusal about the credentials (so told, or from a server that does not
// tell the kind, or of a kind this control does not know) stops the attempts
// until the host asks again: the same login would only be refused again.
TEST_F(ConnectionDlgTest, ARefusalOfTheCredentialsEndsReconnectionUntilAskedAgain)
{
    struct Case {
        const char* what;
        // std::nullopt means the refusal carries no third value.
        std::optional<int> kind;
    };
    const Case cases[] = {
        { "credentials", LOGIN_REFUSAL_CREDENTIALS },
        { "an older server", std::nullopt },
        { "a kind not known", 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer local;
        ASSERT_NO_FATAL_FAILURE(sendLoginTo(local));
        local.send(0, refusal(QStringLiteral("Your Password Is not Correct!"), c.kind));
        local.send(0, CNetMessage(MSG_SYS_DROP_CLIENT));
        // The refusal and the drop each give a code, so the check waits for both.
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() >= 2; }));
        EXPECT_EQ(target.codes(),
            (std::vector<long> { qor::fireapi::CONN_LOGIN_REFUSED, qor::fireapi::CONN_DROPPED_BY_SERVER }));
        EXPECT_FALSE(dlg->AutoConnect());
        EXPECT_EQ(dlg->RefusalReason(), QStringLiteral("Your Password Is not Correct!"));
        // The refused text is not shown.
        EXPECT_TRUE(boxes.isEmpty());
        // Forty ticks are more than the longest pause of thirty seen in
        // BackOffGrowsBySecondsUpToThirty, so a pending attempt would have shown up here.
        for (int i = 0; i < 40; ++i) {
            dlg->OnTimer();
            ASSERT_FALSE(dlg->IsConnecting()) << i;
        }
        // Gives any attempt time to reach the server; the count must still be one.
        qortest::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(local.connectionCount(), 1);
        // A new request connects on the next tick.
        dlg->SetAutoConnect(true);
        dlg->OnTimer();
        EXPECT_TRUE(dlg->IsConnecting());
        ASSERT_TRUE(local.waitForMessages(1, 1));
        EXPECT_EQ(local.received(1).at(0).GetId(), MSG_LOGIN);
        delete dlg;
        dlg = nullptr;
    }
}

// A refusal about the moment (the server busy with failed logins, the
// account still online) leaves the control trying: each such refusal
// pauses it a second longer, as a failed attempt does, every try is told,
// and the login is taken once the server lets it in. A connection lost
// after that is tried again on the next tick.
TEST_F(ConnectionDlgTest, ARefusalForTheMomentGoesOnTryingAtAGrowingPause)
{
    const QString busy = QStringLiteral("The server is busy with failed logins from your network; try again later");
    makeDlg(server.address());
    std::vector<int> gaps;
    // Ticks until the next attempt starts; its login is then at `peer`.
    const auto nextAttempt = [&](int peer) {
        // Counts the ticks until an attempt is under way or connected, stopping at 40, and stores
        // that count in gaps.
        int ticks = 0;
        while (!dlg->IsConnecting() && !dlg->IsConnected() && ticks < 40) {
            dlg->OnTimer();
            ++ticks;
        }
        gaps.push_back(ticks);
        return server.waitForMessages(peer, 1);
    };
    // The server drops each refused client, so every attempt is a new connection at the next peer
    // index.
    for (int peer = 0; peer < 3; ++peer) {
        ASSERT_TRUE(nextAttempt(peer)) << peer;
        const size_t before = target.codes().size();
        server.send(peer, refusal(busy, LOGIN_REFUSAL_MOMENT));
        server.send(peer, CNetMessage(MSG_SYS_DROP_CLIENT));
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() >= before + 2; }));
        EXPECT_TRUE(dlg->AutoConnect());
        EXPECT_EQ(dlg->RefusalReason(), busy);
    }
    EXPECT_EQ(target.codes(),
        (std::vector<long> { qor::fireapi::CONN_LOGIN_REFUSED_FOR_NOW, qor::fireapi::CONN_DROPPED_BY_SERVER,
            qor::fireapi::CONN_LOGIN_REFUSED_FOR_NOW, qor::fireapi::CONN_DROPPED_BY_SERVER,
            qor::fireapi::CONN_LOGIN_REFUSED_FOR_NOW, qor::fireapi::CONN_DROPPED_BY_SERVER }));
    // The server lets it in.
    ASSERT_TRUE(nextAttempt(3));
    server.send(3, loginReply(LOGIN_CONNECTED));
    ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().back() == qor::fireapi::CONN_CONNECTED; }));
    EXPECT_TRUE(dlg->RefusalReason().isEmpty());
    // The first attempt starts on the first tick. Each of the three refusals then adds one tick to
    // the pause, so the fourth attempt comes after 4 ticks.
    EXPECT_EQ(gaps, (std::vector<int> { 1, 2, 3, 4 }));
    // Lost: tried again on the next tick.
    server.closePeer(3);
    ASSERT_TRUE(qortest::waitUntil([&] { return !dlg->IsConnected(); }));
    ASSERT_TRUE(nextAttempt(4));
    // The accepted login resets the pause, so after a loss one tick is enough to try again.
    EXPECT_EQ(gaps.back(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConnectionDlgTest, BackOffGrowsBySecondsUpToThirty)
{
    // Once the listener is stopped nothing listens on this port, so every attempt fails to
    // connect.
    const quint16 closedPort = server.port();
    server.stop();
    makeDlg(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    std::vector<int> gaps;
    int ticks = 0;
    size_t failures = 0;
    // 33 attempts: thirty with a growing pause, then three at the cap.
    while (gaps.size() < 33) {
        dlg->OnTimer();
        ++ticks;
        // A tick that started no attempt. Reaching 40 ticks would mean the pause went past the
        // cap.
        if (!dlg->IsConnecting()) {
            ASSERT_LT(ticks, 40) << "no attempt after " << gaps.size() << " attempts";
            continue;
        }
        gaps.push_back(ticks);
        ticks = 0;
        // Each failure is waited for before the next tick, so no attempt is still running when the
        // next one is counted.
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() > failures; }));
        failures = target.codes().size();
        ASSERT_EQ(target.codes().back(), qor::fireapi::CONN_CONNECT_FAILED);
    }
    std::vector<int> expected;
    for (int i = 1; i <= 30; ++i)
        expected.push_back(i);
    // Pauses 1 through 30, then 30 three more times; RetryTick stays at the cap.
    expected.insert(expected.end(), { 30, 30, 30 });
    EXPECT_EQ(gaps, expected);
    EXPECT_EQ(dlg->RetryTick(), 30);
}

TEST_F(ConnectionDlgTest, EachEndOfConnectionHasItsCode)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedServer&)> act;
        long code;
    };
    // Each case ends an established connection in its own way and gives the code expected for it.
    const Case cases[] = {
        { "server stop", [](ScriptedServer& s) { s.send(0, CNetMessage(MSG_SYS_SERVER_STOP)); },
            qor::fireapi::CONN_SERVER_STOPPED },
        { "dropped", [](ScriptedServer& s) { s.send(0, CNetMessage(MSG_SYS_DROP_CLIENT)); },
            qor::fireapi::CONN_DROPPED_BY_SERVER },
        { "closed without a word", [](ScriptedServer& s) { s.closePeer(0); }, qor::fireapi::CONN_RECEIVE_FAILED },
        { "message over the limits",
            [](ScriptedServer& s) {
                // Only a header is written: one bytes value whose stated length is one past
                // MAX_VALUE_BYTES. That length alone must end the connection with the receive
                // failure code.
                QByteArray bytes;
                CArchive ar(&bytes);
                ar.WriteInt32(MSG_BEAM_INFO);
                ar.WriteInt32(1);
                ar.WriteByte(VALUE_TYPE_BYTES);
                ar.WriteInt32(MAX_VALUE_BYTES + 1);
                s.sendRaw(0, bytes);
            },
            qor::fireapi::CONN_RECEIVE_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer local;
        ASSERT_NO_FATAL_FAILURE(sendLoginTo(local));
        local.send(0, loginReply(LOGIN_CONNECTED));
        // sendLoginTo cleared the events, so the login's code is the only one so far.
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() == 1; }));
        c.act(local);
        ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() == 2; }));
        // The spin, followed by an exact comparison, shows that no further code comes after the
        // expected one.
        qortest::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(target.codes(), (std::vector<long> { qor::fireapi::CONN_CONNECTED, c.code }));
        // Still enabled: the next tick tries again.
        dlg->OnTimer();
        EXPECT_TRUE(dlg->IsConnecting());
        ASSERT_TRUE(local.waitForConnections(2));
        // Closing from this side reports code 1.
        ASSERT_TRUE(qortest::waitUntil([&] { return dlg->IsConnected(); }));
        // Closing from this side sends MSG_SYS_CLIENT_CLOSE as the second message on the new
        // connection, right after its login.
        dlg->DestroyWindow();
        EXPECT_EQ(target.codes().back(), qor::fireapi::CONN_CLOSED);
        ASSERT_TRUE(local.waitForMessages(1, 2));
        EXPECT_EQ(local.received(1).back().GetId(), MSG_SYS_CLIENT_CLOSE);
        delete dlg;
        dlg = nullptr;
    }
}

TEST_F(ConnectionDlgTest, ServerMessagesBecomeEventsOrBoxes)
{
    login();
    // Eight values, in the order of the CDeviceEventInfo fields checked below.
    CNetMessage device(MSG_DEVICE_STATE);
    device.AddValue(short(3));
    device.AddValue(QStringLiteral("00101203"));
    device.AddValue(QStringLiteral("2024-01-02 03:04:05 Hall"));
    device.AddValue(short(0x110));
    device.AddValue(QStringLiteral("03-Smoke"));
    device.AddValue(QStringLiteral("001-Ground floor"));
    device.AddValue(QStringLiteral("001-012"));
    device.AddValue(short(-2));
    server.send(0, device);
    server.send(0, ScriptedServer::systemStatus(5, SYSEVT_PANEL, 0x103));
    server.send(0, ScriptedServer::systemStatus(2, SYSEVT_CONNECTION, 12));
    CNetMessage result(MSG_COMMAND_RESULT);
    result.AddValue(short(4));
    result.AddValue(QStringLiteral("Reset FACP"));
    result.AddValue(long(255));
    server.send(0, result);
    CNetMessage row(MSG_SYSLOG_ROW);
    for (const char* v : { "admin", "Fire", "Hall fire", "3", "2024-01-02 03:04:05" })
        row.AddValue(QString::fromLatin1(v));
    server.send(0, row);
    CNetMessage text(MSG_TEXT);
    text.AddValue(QStringLiteral("Test message from the server"));
    server.send(0, text);
    // MSG_LOGOUT and the bare ids 6 and 10 carry no values; the counts at the end show that none
    // of them raised an event.
    server.send(0, CNetMessage(MSG_LOGOUT));
    server.send(0, CNetMessage(6));
    server.send(0, CNetMessage(10));
    // Once the marker comes back, every message sent above has been handled.
    sync();

    ASSERT_EQ(target.devices.size(), 1u);
    const CDeviceEventInfo& d = target.devices.at(0);
    EXPECT_EQ(d.nControllerId, 3);
    EXPECT_EQ(d.strDeviceId, QStringLiteral("00101203"));
    EXPECT_EQ(d.strDescription, QStringLiteral("2024-01-02 03:04:05 Hall"));
    EXPECT_EQ(d.nStatus, 0x110);
    EXPECT_EQ(d.strDeviceTypeName, QStringLiteral("03-Smoke"));
    EXPECT_EQ(d.strZoneDescription, QStringLiteral("001-Ground floor"));
    EXPECT_EQ(d.strDeviceLoopCode, QStringLiteral("001-012"));
    EXPECT_EQ(d.nDevProperty, -2);
    EXPECT_TRUE(target.hasSystem(SYSEVT_PANEL, 0x103));
    // Link states from the server pass through unchanged.
    EXPECT_TRUE(target.hasSystem(SYSEVT_CONNECTION, 12));
    ASSERT_EQ(target.commands.size(), 1u);
    EXPECT_EQ(target.commands.at(0).id, 4);
    EXPECT_EQ(target.commands.at(0).text, QStringLiteral("Reset FACP"));
    EXPECT_EQ(target.commands.at(0).value, 255);
    ASSERT_EQ(target.syslogs.size(), 1u);
    EXPECT_EQ(target.syslogs.at(0), (QStringList { "admin", "Fire", "Hall fire", "3", "2024-01-02 03:04:05" }));
    EXPECT_EQ(boxes, QStringList { QStringLiteral("Test message from the server") });
    // Ids the control does not use raise nothing.
    EXPECT_EQ(target.system.size(), 3u);
    EXPECT_EQ(target.beams.size(), 1u);
}

// A text from the server stands until the operator reads it; a fire sent
// after it is raised at once, and the pings are answered meanwhile.
TEST_F(ConnectionDlgTest, AServerTextHoldsNothingThatComesAfterIt)
{
    login();
    // A person reads a box and clicks OK some seconds later; a box that waits
    // for the click runs the event loop until then, as a modal box does.
    bool answered = false;
    QStringList shown;
    // Replaces the fixture's handler, so boxes stays empty here. The fixture's TearDown still puts
    // back the handler saved in SetUp. A modeless box returns at once and leaves answered false.
    qor::setMessageBoxHandler([&](const QString& text, const QString&, unsigned type) {
        shown << text;
        if (!(type & qor::MB_MODELESS)) {
            qortest::spinFor(std::chrono::seconds(3));
            answered = true;
        }
        return qor::IDOK;
    });
    CNetMessage text(MSG_TEXT);
    text.AddValue(QStringLiteral("Test message from the server"));
    server.send(0, text);
    CNetMessage device(MSG_DEVICE_STATE);
    device.AddValue(short(1));
    device.AddValue(QStringLiteral("00100105"));
    device.AddValue(QStringLiteral("2024-01-02 03:04:05 Hall"));
    device.AddValue(short(0x10));
    for (int i = 0; i < 3; ++i)
        device.AddValue(QString());
    device.AddValue(short(0));
    server.send(0, device);
    server.send(0, ScriptedServer::systemStatus(1, SYSEVT_PANEL, 0x103));
    CNetMessage ping(MSG_SYS_SERVER_PING);
    ping.AddValue(long(77));
    server.send(0, ping);

    const auto echoed = [&] {
        const auto& got = server.received(0);
        return std::any_of(
            got.begin(), got.end(), [](const CNetMessage& m) { return m.GetId() == MSG_SYS_SERVER_PING; });
    };
    // Only a modal box makes its handler spin for three seconds before setting answered. The
    // device and the echo arriving while answered is still false shows that they were not held
    // behind the box.
    ASSERT_TRUE(qortest::waitUntil([&] { return target.devices.size() == 1 && echoed(); }));
    EXPECT_FALSE(answered) << "the fire waited for the text's OK";
    EXPECT_EQ(shown, QStringList { QStringLiteral("Test message from the server") });
    EXPECT_EQ(target.devices.at(0).nStatus, 0x10);
    EXPECT_TRUE(target.hasSystem(SYSEVT_PANEL, 0x103));
    EXPECT_TRUE(dlg->IsLoggedIn());
}

// A folder whose list passes the wire's limit for one value (a server that
// wrote tens of thousands of files) would end the connection at every login;
// the client asks for the whole project instead, and says so.
TEST_F(ConnectionDlgTest, AFileListTooLongToSendAsksForTheWholeProject)
{
    ASSERT_TRUE(QDir().mkpath(clientFolder()));
    // Long names: the list passes the limit with a few thousand files.
    const QString stem = QString(230, QLatin1Char('f'));
    int files = 0;
    // Each entry takes 260 bytes: 230 for the stem, 9 for five digits and .bmp, and 21 for @, the
    // 19-character time and #. Files are written until the running total passes MAX_VALUE_BYTES,
    // so the full list is just over the limit.
    for (qsizetype listed = 0; listed <= MAX_VALUE_BYTES; listed += stem.size() + 9 + 21, ++files)
        ASSERT_TRUE(qortest::writeFile(
            QDir(clientFolder()).filePath(stem + QStringLiteral("%1.bmp").arg(files, 5, 10, QLatin1Char('0'))), "BM"));
    login("Client");
    ASSERT_TRUE(server.waitForMessages(0, 2));
    const CNetMessage& sync = server.received(0).at(1);
    ASSERT_EQ(sync.GetId(), MSG_FILE_SYNC_REQUEST);
    // The list in the request is empty.
    EXPECT_EQ(sync.ValueAt(2).StringValue(), QString());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("whole project"))) << boxes.at(0).toStdString();
    // The connection stays: the server's ping is answered.
    CNetMessage ping(MSG_SYS_SERVER_PING);
    ping.AddValue(long(5));
    server.send(0, ping);
    ASSERT_TRUE(server.waitForMessages(0, 3));
    EXPECT_EQ(server.received(0).at(2).GetId(), MSG_SYS_SERVER_PING);

    // One file fewer than the limit: listed as usual.
    QFile::remove(QDir(clientFolder()).filePath(stem + QStringLiteral("00000.bmp")));
    QFile::remove(QDir(clientFolder()).filePath(stem + QStringLiteral("00001.bmp")));
    delete dlg;
    dlg = nullptr;
    boxes.clear();
    // The second connection to the fixture's server is peer 1.
    login("Client", 1);
    ASSERT_TRUE(server.waitForMessages(1, 2));
    const QString list = server.received(1).at(1).ValueAt(2).StringValue();
    EXPECT_LE(list.toUtf8().size(), MAX_VALUE_BYTES);
    // One # ends each entry, so this counts the files listed.
    EXPECT_EQ(list.count(QLatin1Char('#')), files - 2);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConnectionDlgTest, DownloadsProjectFilesWithTheirTimes)
{
    // An older copy of one file is replaced.
    ASSERT_TRUE(qortest::writeFile(QDir(clientFolder()).filePath(QStringLiteral("config.xml")), "old contents"));
    login();
    struct File {
        QString name;
        QByteArray bytes;
        QString time;
    };
    // Sizes that give one short file, ten full blocks plus a partial block, and a file with no
    // data blocks at all.
    const std::vector<File> files {
        { QStringLiteral("config.xml"), "<project name=\"x\"/>", QStringLiteral("2005-03-04 05:06:07") },
        { QStringLiteral("zone1.jpg"), randomBytes(409600 + 12345), QStringLiteral("2019-07-08 09:10:11") },
        { QStringLiteral("empty.txt"), QByteArray(), QStringLiteral("2020-02-29 00:00:01") },
    };
    for (const File& f : files)
        sendFile(f.name, f.bytes, f.time);
    sync();
    for (const File& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        const QString path = QDir(clientFolder()).filePath(f.name);
        EXPECT_EQ(qortest::readFile(path), f.bytes);
        // Each file gets the time from its end message as its modification time.
        EXPECT_EQ(modifiedText(path), f.time);
    }
    // Sorted by name. The old config.xml has been replaced, and no temporary file is left.
    EXPECT_EQ(clientEntries(), (QStringList { "config.xml", "empty.txt", "zone1.jpg" }));
    // The next file list names each file with the time it was given.
    QString list;
    CConnectionDlg::BuildClientFileList(clientFolder(), QStringLiteral("*.*"), list);
    EXPECT_EQ(list,
        QStringLiteral("config.xml@2005-03-04 05:06:07#empty.txt@2020-02-29 00:00:01#"
                       "zone1.jpg@2019-07-08 09:10:11#"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConnectionDlgTest, DownloadCutInTheMiddleLeavesNoFile)
{
    login();
    const QString name = QStringLiteral("zone2.jpg");
    server.send(0, transfer(name, FILE_BEGIN));
    // Two blocks and no end message: the download stays open.
    server.send(0, dataBlock(name, randomBytes(40960)));
    server.send(0, dataBlock(name, randomBytes(40960)));
    sync();
    // Written so far, under a temporary name only.
    EXPECT_FALSE(QFile::exists(QDir(clientFolder()).filePath(name)));
    // The one entry is the temporary file, counted because hidden and system entries are listed.
    EXPECT_EQ(clientEntries().size(), 1);
    server.closePeer(0);
    ASSERT_TRUE(qortest::waitUntil([&] { return target.codes().size() == 2; }));
    EXPECT_EQ(target.codes().back(), qor::fireapi::CONN_RECEIVE_FAILED);
    // After the connection is lost, the temporary file is gone too.
    EXPECT_TRUE(clientEntries().isEmpty()) << clientEntries().join(QLatin1Char(',')).toStdString();
}

TEST_F(ConnectionDlgTest, DownloadInterruptedByOtherMessagesIsDropped)
{
    login();
    const QString a = QStringLiteral("a.bmp");
    // Data for another name closes the open download; its later data and
    // end are ignored.
    server.send(0, transfer(a, FILE_BEGIN));
    server.send(0, dataBlock(a, "first"));
    // Data for b.bmp while a.bmp is open closes a.bmp's download.
    server.send(0, dataBlock(QStringLiteral("b.bmp"), "other"));
    server.send(0, dataBlock(a, "second"));
    server.send(0, fileEnd(a, QStringLiteral("2005-03-04 05:06:07")));
    // An unknown kind closes it as well.
    server.send(0, transfer(QStringLiteral("c.bmp"), FILE_BEGIN));
    server.send(0, dataBlock(QStringLiteral("c.bmp"), "third"));
    // A kind word other than begin, data or end.
    server.send(0, transfer(QStringLiteral("c.bmp"), "FileAbort"));
    server.send(0, fileEnd(QStringLiteral("c.bmp"), QStringLiteral("2005-03-04 05:06:07")));
    sync();
    // Nothing is written for a.bmp or c.bmp.
    EXPECT_TRUE(clientEntries().isEmpty()) << clientEntries().join(QLatin1Char(',')).toStdString();
    // A new begin starts afresh; a count larger than the block writes only
    // the block.
    server.send(0, transfer(a, FILE_BEGIN));
    CNetMessage over = transfer(a, FILE_DATA);
    // The count claims 1000 bytes, but only the 3 bytes of the block are written.
    over.AddValue(long(1000));
    over.AddValue(QByteArray("abc"));
    server.send(0, over);
    server.send(0, dataBlock(a, "def"));
    server.send(0, fileEnd(a, QStringLiteral("2005-03-04 05:06:07")));
    sync();
    EXPECT_EQ(qortest::readFile(QDir(clientFolder()).filePath(a)), QByteArray("abcdef"));
    EXPECT_EQ(clientEntries(), QStringList { a });
}

TEST_F(ConnectionDlgTest, FileNamesThatAreNotPlainAreRefused)
{
    login();
    // A parent reference, both separators, the dot names, an empty name, an embedded NUL and an
    // absolute path.
    const QString names[] = {
        QStringLiteral("../escape.txt"),
        QStringLiteral("sub/file.txt"),
        QStringLiteral("sub\\file.txt"),
        QStringLiteral(".."),
        QStringLiteral("."),
        QString(),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("x.txt"),
        QStringLiteral("/etc/passwd"),
    };
    for (const QString& name : names) {
        // Each name is refused by qor::IsPlainFileName, and the dialog writes no file under it.
        EXPECT_FALSE(qor::IsPlainFileName(name)) << name.toStdString();
        server.send(0, transfer(name, FILE_BEGIN));
        server.send(0, dataBlock(name, "evil"));
        server.send(0, fileEnd(name, QStringLiteral("2005-03-04 05:06:07")));
    }
    sync();
    EXPECT_TRUE(clientEntries().isEmpty());
    // Nothing was written one level up or into a subfolder.
    EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath(QStringLiteral("Project/escape.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath(QStringLiteral("Project/Client/sub"))));
    EXPECT_TRUE(qor::IsPlainFileName(QStringLiteral("config.xml")));
    // A leading dot is allowed.
    EXPECT_TRUE(qor::IsPlainFileName(QStringLiteral(".hidden")));

    // Dots inside a name are ordinary characters: such a file is written.
    server.send(0, transfer(QStringLiteral("Plan..v2.png"), FILE_BEGIN));
    server.send(0, dataBlock(QStringLiteral("Plan..v2.png"), "plan"));
    server.send(0, fileEnd(QStringLiteral("Plan..v2.png"), QStringLiteral("2005-03-04 05:06:07")));
    sync();
    EXPECT_EQ(clientEntries(), QStringList { QStringLiteral("Plan..v2.png") });
}

TEST_F(ConnectionDlgTest, FolderThatCannotBeMadeIsReported)
{
    EXPECT_EQ(CConnectionDlg::CreateDirectories(QString()), QStringLiteral("Can't create NULL Directory"));
    // A file stands where the project folder should be.
    ASSERT_TRUE(qortest::writeFile(QDir(work.path()).filePath(QStringLiteral("Project")), "not a folder"));
    login();
    server.send(0, transfer(QStringLiteral("x.txt"), FILE_BEGIN));
    server.send(0, dataBlock(QStringLiteral("x.txt"), "data"));
    server.send(0, fileEnd(QStringLiteral("x.txt"), QStringLiteral("2005-03-04 05:06:07")));
    sync();
    // One box, carrying both the error code and the error message.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("ErrorCode:"))) << boxes.at(0).toStdString();
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral(") ErrorMsg:")));
}

TEST_F(ConnectionDlgTest, EndedFromItsOwnEventOnlyAfterTheEventReturns)
{
    makeDlg(server.address());
    bool ended = false;
    target.onSystem = [&](const CSystemEventInfo& info) {
        if (info.nEventType == SYSEVT_CONNECTION && info.lValue == qor::fireapi::CONN_CONNECTED && dlg) {
            // dlg is nulled before Dispose, so TearDown does not delete the dialog a second time.
            CConnectionDlg* d = dlg;
            dlg = nullptr;
            d->Dispose();
            ended = true;
        }
    };
    dlg->OnTimer();
    ASSERT_TRUE(server.waitForMessages(0, 1));
    // The reply and a file in one go: nothing after the reply is handled.
    server.sendRaw(0, loginReply(LOGIN_CONNECTED).Encode() + transfer(QStringLiteral("f.txt"), FILE_BEGIN).Encode());
    ASSERT_TRUE(qortest::waitUntil([&] { return ended; }));
    ASSERT_TRUE(server.waitForMessages(0, 2));
    // Dispose closes from the client's side, which sends MSG_SYS_CLIENT_CLOSE.
    EXPECT_EQ(server.received(0).back().GetId(), MSG_SYS_CLIENT_CLOSE);
    EXPECT_EQ(target.codes(), (std::vector<long> { qor::fireapi::CONN_CONNECTED, qor::fireapi::CONN_CLOSED }));
    qortest::spinFor(std::chrono::milliseconds(20));
    // The transfer begin after the reply left no file.
    EXPECT_TRUE(clientEntries().isEmpty());
}

TEST_F(ConnectionDlgTest, FailedWriteLeavesNoHalfFile)
{
    login();
    // Files of this process may not grow past 64 KiB for a while: the
    // download's writes fail part way.
    struct FileSizeLimit {
        rlimit old {};
        void (*oldHandler)(int) = nullptr;
        FileSizeLimit()
        {
            getrlimit(RLIMIT_FSIZE, &old);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the process.
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = old;
            // 65536 bytes: the 3 × 40960 = 122880-byte file crosses it during its second block, at
            // 81920 bytes.
            limited.rlim_cur = 65536;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    {
        // sync runs inside the scope, so the writes happen under the limit. The limit is lifted
        // before the checks and before the next file.
        FileSizeLimit limit;
        sendFile(QStringLiteral("big.jpg"), randomBytes(3 * 40960), QStringLiteral("2019-07-08 09:10:11"));
        sync();
    }
    EXPECT_TRUE(clientEntries().isEmpty()) << clientEntries().join(QLatin1Char(',')).toStdString();
    // The connection goes on; the next file arrives whole.
    sendFile(QStringLiteral("small.txt"), "fine", QStringLiteral("2019-07-08 09:10:11"));
    sync();
    EXPECT_EQ(clientEntries(), QStringList { QStringLiteral("small.txt") });
}
