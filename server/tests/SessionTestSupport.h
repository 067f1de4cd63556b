#pragma once

// What the tests of the client sessions, commands and timer share: a
// recording view, a protocol client
// over a real socket, and a fixture with a listening server core.

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "FakeFacpLinkDriver.h"
#include "IFacpLinkDriver.h"
#include "IServerView.h"
#include "MessageDecoder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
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
    void ShowClientText(const QString& account, const QString& text) override
    {
        clientTexts.push_back(account + QStringLiteral(": ") + text);
    }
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

// A driver call as the command tests write it: the method and its
// arguments as texts, a device id first.
struct DriverCall {
    QString op;
    QStringList args;
    bool operator==(const DriverCall&) const = default;
};

// The commands the driver was given (GetLinkState, a query, left out).
std::vector<DriverCall> commandCalls(const qortest::FakeFacpLinkDriver& driver);

// A client over a real socket that decodes what it receives.
class TestClient
{
public:
    // From the loopback address, or from another one of 127.0.0.0/8 when
    // given (a peer address of its own).
    explicit TestClient(int port, const QHostAddress& from = {});

    bool waitConnected();
    bool waitClosed();
    bool isClosed() const { return m_socket->state() == QAbstractSocket::UnconnectedState; }
    bool isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    void send(const CNetMessage& message);
    // Closes the socket at once, without the event loop; with a reset in
    // place of the orderly close when asked.
    void closeNow(bool reset);
    // Everything the server sent before this call has arrived afterwards:
    // the client's ping is echoed behind it on the same stream.
    bool sync();
    // Waits until a message with the id has arrived (not yet taken).
    bool waitFor(int messageId, std::chrono::milliseconds timeout = std::chrono::seconds(5));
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
    // A panel record and an open link for it with a fake driver that,
    // like the real one, answers each command in turn.
    qortest::FakeFacpLinkDriver* addLink(int address, bool started = true);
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
