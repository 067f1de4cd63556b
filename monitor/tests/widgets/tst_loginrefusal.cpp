// The monitoring client as the program composes it, with the real control,
// started with the login options and no display, against a server that
// turns its login away: for the moment (busy with failed logins, the
// account still online), when it must go on by itself and get in, or for
// its credentials, when it ends, since nobody is there to give others.
#include "RealControlFixture.h"

#include "FrmMsgBox.h"
#include "MainDialogs.h"
#include "MessageIds.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <optional>

using namespace qor::monitor;
using namespace qor::proto;

namespace {

const QString Busy = QStringLiteral("The server is busy with failed logins from your network; try again later");

class LoginRefusalTest : public widgettest::RealControlFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealControlFixture::SetUp());
        // Each login is refused as `refusal` says until the test lets them
        // in; a refused connection is closed, as the server closes it.
        server.onMessage = [this](int peer, const CNetMessage& msg) {
            if (msg.GetId() != MSG_LOGIN)
                return;
            ++logins;
            CNetMessage reply(MSG_LOGIN_REPLY);
            if (letIn) {
                reply.AddValue(QString::fromLatin1(LOGIN_CONNECTED));
                reply.AddValue(QStringLiteral("welcome"));
                server.send(peer, reply);
                server.send(peer, ScriptedServer::systemStatus(1, SYSEVT_DEVICE_COUNT, 0));
                return;
            }
            reply.AddValue(QString::fromLatin1(LOGIN_REFUSED));
            reply.AddValue(reason);
            if (kind)
                reply.AddValue(int(*kind));
            server.send(peer, reply);
            server.send(peer, CNetMessage(MSG_SYS_DROP_CLIENT));
        };
        // A plan on show, as after an earlier login.
        auto zone = project.addZone(QStringLiteral("Hall"));
        zone->Width = 400;
        zone->Height = 300;
        project.place(zone, 1, QStringLiteral("001001"), 3);
        state().colControllers.Add(1);
        state().bPrjReady = true;
    }
    QString messageLog() const
    {
        FrmMsgBox* log = client->dialogs().msgBox();
        return log ? log->TextBox->toPlainText() : QString();
    }
    QString status() const { return window->StatusPanels[1]->text(); }

    int logins = 0;
    bool letIn = false;
    QString reason = Busy;
    std::optional<int> kind = LOGIN_REFUSAL_MOMENT;
};

// Refused for the moment, by the busy server and then for an account still
// online: each try is told in the status bar, each new reason once in the
// message log; nobody is asked, the program does not end, the plan stays,
// and the login is taken once the server lets it in.
TEST_F(LoginRefusalTest, ARefusalForTheMomentIsToldAndTriedAgainUntilTheLoginIsTaken)
{
    startClient();
    const QString told = texts.mc_StrLoginRefusedForNow + QStringLiteral(": ");
    ASSERT_TRUE(qortest::waitUntil([&] { return logins >= 2; }, std::chrono::seconds(20)))
        << "logins: " << logins << ", exits: " << exits.size();
    ASSERT_TRUE(qortest::waitUntil([&] { return status().contains(told + Busy); }))
        << status().toStdString();
    reason = QStringLiteral("User <operator>Have already Connected to System!");
    const int busyTries = logins;
    ASSERT_TRUE(qortest::waitUntil([&] { return status().contains(told + reason); }, std::chrono::seconds(20)))
        << status().toStdString();
    letIn = true;
    ASSERT_TRUE(qortest::waitUntil([&] { return state().bConnected; }, std::chrono::seconds(20)))
        << "exits: " << exits.size() << ", status: " << status().toStdString();

    EXPECT_GE(busyTries, 2);
    EXPECT_TRUE(exits.empty());
    // No box but the one of the test's program folder, which has no icons.
    messages.removeAll(QStringLiteral("The device icons could not be read from the Data folder."));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs.loginsShown, 0);
    const QString log = messageLog();
    EXPECT_EQ(log.count(told + Busy), 1) << log.toStdString();
    EXPECT_EQ(log.count(told + reason), 1) << log.toStdString();
    EXPECT_TRUE(state().bPrjReady);
    EXPECT_EQ(state().colShowZones.Count(), 1);
}

// Refused for the credentials, or by a server that does not tell the kind:
// the login is not sent again, and without a display the program ends with
// the status of a refused login.
TEST_F(LoginRefusalTest, ARefusalForTheCredentialsStopsAndEndsTheProgramWithoutADisplay)
{
    struct Case {
        const char* name;
        std::optional<int> kind;
    };
    for (const Case& c : { Case { "credentials", LOGIN_REFUSAL_CREDENTIALS }, Case { "older server", std::nullopt } }) {
        SCOPED_TRACE(c.name);
        kind = c.kind;
        reason = QStringLiteral("Your Password Is not Correct!");
        logins = 0;
        exits.clear();
        startClient();
        ASSERT_TRUE(qortest::waitUntil([&] { return !exits.empty(); }, std::chrono::seconds(20)));
        EXPECT_EQ(exits, std::vector<int> { MonitorClient::ExitLoginRefused });
        qortest::spinFor(std::chrono::milliseconds(2500));
        EXPECT_EQ(logins, 1);
        client.reset();
        window = nullptr;
    }
}

} // namespace
