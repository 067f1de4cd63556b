/*
 * Tests the account rules: the fixed list of account kinds and their display labels, reading a
 * kind back from typed or translated text, the user dialog's input checks, and adding, editing,
 * deleting and finding users in a CFireServerInfo. Each test points QORFIRE_REGISTRY_DIR at a
 * temporary directory of its own and resets the language strings before and after it, so a
 * translated label set in one test cannot reach the next.
 */
#include "AccountRules.h"
#include "CFireServerInfo.h"
#include "ServerLanguage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

namespace {

class Accounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The QTemporaryDir member is built before SetUp runs, so its path exists here and is
        // deleted along with the fixture.
        qputenv("QORFIRE_REGISTRY_DIR", dir.path().toLocal8Bit());
        ResetLanguageStrings();
    }
    void TearDown() override
    {
        // Undoes the assignment to gc_StrApi made in KindsAndLabels.
        ResetLanguageStrings();
        qunsetenv("QORFIRE_REGISTRY_DIR");
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Accounts, KindsAndLabels)
{
    EXPECT_EQ(accountKinds(),
        (QStringList {
            QStringLiteral("Local"), QStringLiteral("Remote"), QStringLiteral("QorAPI"), QStringLiteral("QorOPC") }));
    // Only the API and OPC kinds have labels that differ from the kind.
    EXPECT_EQ(accountTypeLabel(QStringLiteral("QorAPI")), QStringLiteral("QorApi"));
    EXPECT_EQ(accountTypeLabel(QStringLiteral("QorOPC")), QStringLiteral("QorOpc"));
    EXPECT_EQ(accountTypeLabel(QStringLiteral("Remote")), QStringLiteral("Remote"));
    // The index is the kind's position in accountKinds(); it matches the kind's exact text, so the
    // label "QorOpc" gives -1.
    EXPECT_EQ(accountKindIndex(QStringLiteral("QorOPC")), 3);
    EXPECT_EQ(accountKindIndex(QStringLiteral("QorOpc")), -1);
    // Privilege 0 means monitor only; any other value, 1 or 7, also grants control.
    EXPECT_EQ(privilegeLabel(0), QStringLiteral("Monitor"));
    EXPECT_EQ(privilegeLabel(1), QStringLiteral("Monitor && Control"));
    EXPECT_EQ(privilegeLabel(7), QStringLiteral("Monitor && Control"));

    // A translated label reads back as the kind.
    gc_StrApi = QStringLiteral("Programmschnittstelle");
    // Once the string is translated, the label follows it.
    EXPECT_EQ(accountTypeLabel(QStringLiteral("QorAPI")), gc_StrApi);
    const struct {
        const char* text;
        const char* kind;
    } cases[] = {
        { "QorApi", "QorAPI" },
        { "QORAPI", "QorAPI" },
        { "QorAPI", "QorAPI" },
        { "Programmschnittstelle", "QorAPI" },
        { "QorOpc", "QorOPC" },
        { "qoropc", "QorOPC" },
        { "local", "Local" },
        { "REMOTE", "Remote" },
        { "QorClient", "QorClient" },
        { "", "" },
    };
    // Kinds are matched regardless of letter case, from either the kind or its label, translated
    // or not. Unknown text such as "QorClient" and empty text come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(accountKindFromText(QString::fromUtf8(c.text)), QString::fromUtf8(c.kind)) << c.text;
}

TEST_F(Accounts, InputChecksOfTheUserDefineDialog)
{
    CFireServerInfo info;
    // The accounts are kept so that the edit cases can pass the account being edited.
    CUserAccount* anna = info.AddUser(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Local"), 1);
    CUserAccount* ben = info.AddUser(QStringLiteral("ben"), QStringLiteral("pw"), QStringLiteral("Remote"), 0);

    const struct {
        const char* what;
        const char* name;
        const char* type;
        CUserAccount* edited;
        AccountInputError expected;
    } cases[] = {
        { "empty name", "", "Local", nullptr, AccountInputError::EmptyName },
        { "empty type", "carl", "", nullptr, AccountInputError::EmptyType },
        { "new name", "carl", "QorAPI", nullptr, AccountInputError::None },
        { "name taken", "anna", "Local", nullptr, AccountInputError::NameTaken },
        { "other letter case", "Anna", "Local", nullptr, AccountInputError::None },
        { "edit keeps own name", "anna", "Remote", anna, AccountInputError::None },
        { "edit to another's name", "ben", "Local", anna, AccountInputError::NameTaken },
        { "edit to a new name", "bert", "Local", ben, AccountInputError::None },
    };
    for (const auto& c : cases) {
        // A name counts as taken only with the same letter case, and never by the edited account
        // itself.
        EXPECT_EQ(checkAccountInput(info, QString::fromUtf8(c.name), QString::fromUtf8(c.type), c.edited), c.expected)
            << c.what;
    }
    EXPECT_EQ(accountInputMessage(AccountInputError::EmptyName), QStringLiteral("Please input a username"));
    EXPECT_EQ(accountInputMessage(AccountInputError::EmptyType), QStringLiteral("Please input user type"));
    EXPECT_EQ(accountInputMessage(AccountInputError::NameTaken), QStringLiteral("The user name already exist!"));
    EXPECT_TRUE(accountInputMessage(AccountInputError::None).isEmpty());
}

TEST_F(Accounts, AddEditDeleteAndFind)
{
    CFireServerInfo info;
    CUserAccount* api = info.AddUser(QStringLiteral("robot"), QStringLiteral("k3y"), QStringLiteral("QorAPI"), 1);
    // A new account's last download time starts at the default, midnight on 1 January 2000.
    EXPECT_EQ(api->m_tmLastDownload, CUserAccount::DefaultDownloadTime());
    EXPECT_EQ(api->m_tmLastDownload, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    EXPECT_TRUE(api->HasControlRight());
    EXPECT_TRUE(api->CheckPassword(QStringLiteral("k3y")));
    // The stored password differs from the text given, yet CheckPassword still accepts that text.
    EXPECT_NE(api->m_strPassword, QStringLiteral("k3y"));

    EXPECT_EQ(info.FindUser(QStringLiteral("robot")), api);
    EXPECT_EQ(info.FindUser(QStringLiteral("Robot")), nullptr) << "names are compared with letter case";

    // std::nullopt keeps the password; privilege 0 takes control away.
    info.EditUser(api, QStringLiteral("robot2"), std::nullopt, QStringLiteral("QorOPC"), 0);
    EXPECT_EQ(api->m_strName, QStringLiteral("robot2"));
    EXPECT_EQ(api->m_strUserType, QStringLiteral("QorOPC"));
    EXPECT_FALSE(api->HasControlRight());
    EXPECT_TRUE(api->CheckPassword(QStringLiteral("k3y"))) << "no new password keeps the old one";
    // An empty QString, unlike std::nullopt, sets an empty password.
    info.EditUser(api, QStringLiteral("robot2"), QString(), QStringLiteral("QorOPC"), 0);
    EXPECT_TRUE(api->CheckPassword(QString()));
    EXPECT_FALSE(api->CheckPassword(QStringLiteral("k3y")));

    EXPECT_TRUE(info.DeleteUser(api));
    EXPECT_TRUE(info.m_arrUsers.empty());
    // Deleting the same account again finds nothing and returns false.
    EXPECT_FALSE(info.DeleteUser(api));
}
