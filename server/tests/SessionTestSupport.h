#pragma once

// What the tests of the client sessions, commands and timer share: a
// recording view, a driver whose results a test chooses, a protocol client
// over a real socket, and a fixture with a listening server core.

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "IFacpLinkDriver.h"
#include "IServerView.h"
#include "MessageDecoder.h"

#include <QByteArray>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <ostream>

// Readable texts in the failure messages of these tests.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sessiontest {

class RecordingView : public IServerView
{
public:
    void GridChanged(ServerGrid grid) override
    {
        gridChanges.push_back(grid);
        if (onGridChanged)
            onGridChanged(grid);
    }
    void SetLinkButtons(bool, bool) override { }
    void SetStatusText(const QString& text) override { statusTexts.push_back(text); }
    void TrayAnimateIcon() override { ++trayAnimations; }
    void ShowClientText(const QString& text) override { clientTexts.push_back(text); }
    bool VerifyPassword() override
    {
        ++passwordPrompts;
        return passwordAnswer;
    }

    std::vector<ServerGrid> gridChanges;
    // Lets a test act from inside the core's work, as a window could.
    std::function<void(ServerGrid)> onGridChanged;
    QStringList statusTexts;
    int trayAnimations = 0;
    QStringList clientTexts;
    int passwordPrompts = 0;
    bool passwordAnswer = true;
};

// A driver that records its calls and completes each one from the event
// loop with the next result of its list (0 when the list is empty). Like
// the real one it takes one command at a time: a command while another is
// outstanding gets CMD_RESULT_BUSY.
class TestDriver : public qor::facp::IFacpLinkDriver
{
public:
    struct Call {
        QString op;
        QStringList args;
        bool operator==(const Call&) const = default;
    };

    TestDriver();
    ~TestDriver() override;

    qint32 ResetPanel(quint8 address, ResultCallback done) override;
    qint32 OpenLink(quint8 port, quint8 address, quint8 panelType, qint32 parameter, ResultCallback done) override;
    qint32 SetPanelDeviceState(const QString& deviceId, qint32 state, ResultCallback done) override;
    qint32 SetPanelState(
        quint8 address, qint32 autoMode, qint32 manualMode, qint32 spurt, ResultCallback done) override;
    qint32 SetPanelTime(quint8 address, quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute,
        ResultCallback done) override;
    qint32 CloseLink(quint8 port) override;
    qint32 SendPanelCommand(quint8 address, qint32 command, qint32 parameter, ResultCallback done) override;
    qint32 GetLinkState() override { return qor::facp::LINK_STATE_OPEN; }
    qint32 MutePanel(quint8 address, ResultCallback done) override;
    qint32 ClearPanel(ResultCallback done) override;
    bool Advise(qor::facp::IFacpLinkDriverEvents*, quint32* cookie) override;
    bool Unadvise(quint32) override { return true; }

    std::vector<Call> calls;
    std::deque<qint32> results;
    // Calls that completed, with their results, in order.
    std::vector<qint32> completed;

private:
    qint32 command(const QString& op, const QStringList& args, ResultCallback done);

    std::unique_ptr<QObject> m_context;
    bool m_outstanding = false;
};

// A client over a real socket that decodes what it receives.
class TestClient
{
public:
    explicit TestClient(int port);

    bool waitConnected();
    bool waitClosed();
    bool isClosed() const { return m_socket->state() == QAbstractSocket::UnconnectedState; }
    void send(const CNetMessage& message);
    // Everything the server sent before this call has arrived afterwards:
    // the client's ping is echoed behind it on the same stream.
    bool sync();
    // Waits until a message with the id has arrived (not yet taken).
    bool waitFor(int messageId);
    // The messages received and not taken yet, without ping traffic.
    std::vector<CNetMessage> take();
    const std::vector<CNetMessage>& pending() const { return m_messages; }
    int serverPings() const { return m_serverPings; }

    // Sends a login and waits for its reply; the reply's two texts.
    QStringList login(const QString& user, const QString& password, const QString& kind,
        const QString& computer = QStringLiteral("elsewhere"));

private:
    void onReadyRead();

    std::unique_ptr<QTcpSocket> m_socket;
    MessageDecoder m_decoder;
    std::vector<CNetMessage> m_messages;
    long m_nextBarrier = 0x5100;
    long m_echoed = -1;
    int m_serverPings = 0;
};

// A listening core with a temporary program folder.
class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CUserAccount* addAccount(const QString& name, const QString& password, const QString& kind, int privilege);
    // A panel record and a link for it with a test driver.
    TestDriver* addLink(int address, bool started = true);
    // Opens a fresh demo database with an empty system log and plugs its
    // system-log recordset into the core.
    void openDatabase();
    // Logs in a new client and takes the messages of the login.
    std::unique_ptr<TestClient> loggedInClient(const QString& user, const QString& password);

    QTemporaryDir home;
    RecordingView view;
    std::unique_ptr<CFireServerCore> core;
    int port = 0;
};

CNetMessage loginMessage(const QString& user, const QString& password, const QString& kind, const QString& computer);

// The values of a message as texts (numbers in decimal, blocks as sizes),
// for comparing whole messages in one expectation.
QStringList valuesOf(const CNetMessage& message);
std::vector<QStringList> valuesOf(const std::vector<CNetMessage>& messages);

} // namespace sessiontest
