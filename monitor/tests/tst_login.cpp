/*
 * Checks FrmLoginLogic::CmdLogin: what makes it refuse, what it copies into the shared state, and
 * what it writes to Userinfo.ini in the fixture's home folder. DialogFixture supplies the state,
 * the texts and the lists of shown messages and titles that each test inspects. A refused login
 * leaves state and files untouched. An accepted one stores the values exactly as typed, counts the
 * login and rewrites Userinfo.ini without the password.
 */
#include "DialogFixture.h"
#include "FrmLoginLogic.h"
#include "Profile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qor::monitor;

namespace {

class LoginTest : public DialogFixture
{
protected:
    QString userInfo(const QString& key) const
    {
        return qor::GetPrivateProfileString(
            QStringLiteral("Userinfo"), key, QStringLiteral("<none>"), 256, homeFile(QStringLiteral("Userinfo.ini")));
    }
};

TEST_F(LoginTest, EmptyServerOrUserKeepsTheDialogOpen)
{
    struct Case {
        QString server;
        QString user;
        QString message;
    };
    // The server is checked before the user, so when both are empty only the server message
    // appears.
    const Case cases[] = {
        { "", "operator", "Please input server name" },
        { "", "", "Please input server name" },
        { "host", "", "Please input user name" },
    };
    FrmLoginLogic logic(state, texts);
    for (const Case& c : cases) {
        messages.clear();
        titles.clear();
        // A false result keeps the dialog open. Each refusal shows exactly one message, titled
        // "Information".
        EXPECT_FALSE(logic.CmdLogin(c.server, c.user, QStringLiteral("pw")));
        EXPECT_EQ(messages, QStringList { c.message });
        EXPECT_EQ(titles, QStringList { QStringLiteral("Information") });
    }
    // After three refusals nothing has been stored: the state fields are still empty, the serial
    // is still 0 and no file exists.
    EXPECT_TRUE(state.strCurServer.isEmpty());
    EXPECT_TRUE(state.strCurUser.isEmpty());
    EXPECT_TRUE(state.strCurPasswd.isEmpty());
    EXPECT_EQ(state.nLoginSerial, 0u);
    EXPECT_FALSE(QFile::exists(homeFile(QStringLiteral("Userinfo.ini"))));
}

TEST_F(LoginTest, AcceptedValuesAreKeptAsTyped)
{
    struct Case {
        QString server;
        QString user;
        QString password;
    };
    // Nothing is trimmed or checked beyond being non-empty: a single blank counts as a server
    // name, and an empty password is accepted.
    const Case cases[] = {
        { " ", "operator", "" }, // a blank is a server name; no password
        { "fire-host:6001", " Op ", " secret " },
    };
    FrmLoginLogic logic(state, texts);
    std::uint64_t serial = state.nLoginSerial;
    for (const Case& c : cases) {
        ASSERT_TRUE(logic.CmdLogin(c.server, c.user, c.password));
        EXPECT_EQ(state.strCurServer, c.server);
        EXPECT_EQ(state.strCurUser, c.user);
        EXPECT_EQ(state.strCurPasswd, c.password);
        // Each accepted login raises nLoginSerial by exactly one.
        EXPECT_EQ(state.nLoginSerial, ++serial);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// The second login overwrites the first one's entries.
TEST_F(LoginTest, UserinfoHoldsTheLastLoginAndNeverAPassword)
{
    FrmLoginLogic logic(state, texts);
    ASSERT_TRUE(logic.CmdLogin(QStringLiteral("first-host"), QStringLiteral("alice"), QStringLiteral("alice-pw-1")));
    ASSERT_TRUE(logic.CmdLogin(QStringLiteral("second-host"), QStringLiteral("bob"), QStringLiteral("bob-pw-2")));
    EXPECT_EQ(userInfo(QStringLiteral("server")), QStringLiteral("second-host"));
    EXPECT_EQ(userInfo(QStringLiteral("username")), QStringLiteral("bob"));
    EXPECT_EQ(userInfo(QStringLiteral("password")), QString());
    const QByteArray file = qortest::readFile(homeFile(QStringLiteral("Userinfo.ini")));
    EXPECT_FALSE(file.contains("first-host"));
    EXPECT_FALSE(file.contains("pw-1"));
    EXPECT_FALSE(file.contains("pw-2"));
    // server, username, password, in this order.
    EXPECT_LT(file.indexOf("server="), file.indexOf("username="));
    EXPECT_LT(file.indexOf("username="), file.indexOf("password="));
}

TEST_F(LoginTest, LineBreakInANameStartsNoKey)
{
    FrmLoginLogic logic(state, texts);
    // The login itself still succeeds. Only the text before the line break is stored as the user
    // name, and nothing after it reaches the file as a key or as text.
    ASSERT_TRUE(logic.CmdLogin(QStringLiteral("host"), QStringLiteral("eve\npassword=planted"), QStringLiteral("x")));
    EXPECT_EQ(userInfo(QStringLiteral("username")), QStringLiteral("eve"));
    EXPECT_EQ(userInfo(QStringLiteral("password")), QString());
    EXPECT_FALSE(qortest::readFile(homeFile(QStringLiteral("Userinfo.ini"))).contains("planted"));
}

TEST_F(LoginTest, UnwritableUserinfoDoesNotStopTheLogin)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Userinfo.ini")));
    FrmLoginLogic logic(state, texts);
    EXPECT_TRUE(logic.CmdLogin(QStringLiteral("host"), QStringLiteral("op"), QStringLiteral("pw")));
    EXPECT_EQ(state.strCurServer, QStringLiteral("host"));
}

} // namespace
