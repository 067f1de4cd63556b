// qor-server-account: a site's accounts without the server's window.
#include "CFireServerInfo.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The test walks one temporary home through a fixed order: a listing before any configuration
// exists, making the demo configuration, adding an account, changing it, a refused kind, a
// listing, and removing an account twice. Each step relies on the file the earlier steps left.
TEST(ServerAccount, AddsChangesListsAndRemovesAccountsWithHashedPasswords)
{
    QTemporaryDir home;
    const QStringList inHome { QStringLiteral("--home"), home.path() };
    const QString config = QDir(home.path()).filePath(QStringLiteral("Project/FireServerInfo.cfg"));
    // Each call runs the tool with the temporary home as its working folder. The optional input is
    // fed on standard input, which is where "--password-file -" reads the password from, its
    // trailing newline not part of it.
    const auto account = [&home](const QStringList& arguments, const QByteArray& input = {}) {
        return runProgram(QStringLiteral("qor-server-account"), arguments, home.path(), input);
    };

    // No configuration yet: the server's first run makes it, with its link.
    ProgramOutcome first = account(inHome + QStringList { "--list" });
    // Status 1 is the tool's refusal, and the listing must not create the file itself, as the next
    // check shows.
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.err.contains("start the server on this folder once")) << first.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config));

    // ASSERT stops the test here if the demo configuration could not be made, since every later
    // step reads it.
    ASSERT_EQ(runProgram(QStringLiteral("qor-make-demo-config"), inHome, home.path()).status, 0);
    const ProgramOutcome added = account(
        inHome + QStringList { "--user", "night shift", "--kind", "remote", "--password-file", "-" }, "Clear-Text-1\n");
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    // This only shows that the clear text is absent from the file; how the password is hashed is
    // not checked here.
    EXPECT_FALSE(qortest::readFile(config).contains("Clear-Text-1")) << "stored as its hash";

    // The same name given a second time changes the existing account instead of adding one. The
    // kind is accepted as "remote" above and as "Local" here, so its case does not matter.
    const ProgramOutcome changed = account(
        inHome + QStringList { "--user", "night shift", "--kind", "Local", "--control", "--password-file", "-" },
        "Clear-Text-2\n");
    EXPECT_EQ(changed.status, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains("is changed")) << changed.out.toStdString();

    const ProgramOutcome refused
        = account(inHome + QStringList { "--user", "x", "--kind", "Everywhere", "--password-file", "-" }, "pw\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("--kind must be one of Local, Remote, QorAPI, QorOPC"))
        << refused.err.toStdString();

    ProgramOutcome listed = account(inHome + QStringList { "--list" });
    EXPECT_EQ(listed.status, 0);
    // Four newlines means four listed accounts, and the changed account counts once because the
    // change above replaced it.
    EXPECT_EQ(listed.out.count("\n"), 4) << listed.out.toStdString();
    // Each listed line is name, kind and rights separated by tabs, and "monitor and control"
    // follows from the --control given in the change.
    EXPECT_TRUE(listed.out.contains("night shift\tLocal\tmonitor and control\n")) << listed.out.toStdString();

    EXPECT_EQ(account(inHome + QStringList { "--remove", "viewer" }).status, 0);
    // The second removal of the same name returns 1 because the first already took it out.
    EXPECT_EQ(account(inHome + QStringList { "--remove", "viewer" }).status, 1);
    listed = account(inHome + QStringList { "--list" });
    EXPECT_FALSE(listed.out.contains("viewer")) << listed.out.toStdString();
    // The other demo account survives the removal with its kind and rights.
    EXPECT_TRUE(listed.out.contains("operator\tLocal\tmonitor and control\n")) << listed.out.toStdString();
}

// A site without a display sets its panel links as it sets its accounts:
// what the tool writes is what the server reads at its start, each link
// saved as started so that the server opens it.
TEST(ServerAccount, LinksPanelsMovesAndRemovesTheirLinks)
{
    QTemporaryDir home;
    const QStringList inHome { QStringLiteral("--home"), home.path() };
    const QString config = QDir(home.path()).filePath(QStringLiteral("Project/FireServerInfo.cfg"));
    // Unlike the first test's helper, this one puts --home in front itself and feeds nothing on
    // standard input.
    const auto tool = [&](const QStringList& arguments) {
        return runProgram(QStringLiteral("qor-server-account"), inHome + arguments, home.path());
    };
    ASSERT_EQ(runProgram(QStringLiteral("qor-make-demo-config"), inHome, home.path()).status, 0);
    // The current link list comes back one entry per line, with the empty piece after the final
    // newline dropped.
    const auto links = [&] {
        const ProgramOutcome listed = tool({ "--links" });
        EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
        return QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    EXPECT_EQ(links(), QStringList { "panel 1\tCOM1\ttype 25 (Qor210En)\tstarted" });

    // Each case holds a trace label, the tool's arguments, the expected exit status, the text
    // expected, and the link list once it succeeds.
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        const char* said; // on standard output when it succeeds, else on standard error
        QStringList after; // the --links list
    };
    // The cases run in order and build on each other. The second relinks panel 1 to COM2 with type
    // 160, and the last removes the panel 2 added by the first, leaving only panel 1 on COM2.
    // Status 2 is the usage error for asking for links and accounts at once.
    const Case cases[] = {
        { "a second panel", { "--link", "2", "--port", "3", "--type", "155" }, 0,
            "the panel 2 is linked on COM3 (type 155 (Qor4300En))",
            { "panel 1\tCOM1\ttype 25 (Qor210En)\tstarted", "panel 2\tCOM3\ttype 155 (Qor4300En)\tstarted" } },
        { "the first panel moved to another port and type", { "--link=1", "--port=2", "--type=160" }, 0,
            "the panel 1 is relinked on COM2",
            { "panel 1\tCOM2\ttype 160 (Qor-QX6)\tstarted", "panel 2\tCOM3\ttype 155 (Qor4300En)\tstarted" } },
        { "a port the window does not offer", { "--link", "3", "--port", "9", "--type", "25" }, 1,
            "--port takes a serial port of 1 to 8", {} },
        { "no port", { "--link", "3", "--type", "25" }, 1, "--port takes a serial port of 1 to 8", {} },
        { "an address past a byte", { "--link", "256", "--port", "1", "--type", "25" }, 1,
            "--link takes a panel address of 1 to 255", {} },
        { "an address that is no number", { "--link", "two", "--port", "1", "--type", "25" }, 1,
            "--link takes a panel address of 1 to 255", {} },
        { "a type the window does not offer", { "--link", "3", "--port", "1", "--type", "20" }, 1,
            "--type must be one of 25 (Qor210En), 155 (Qor4300En), 22 (Qor210En-2), 160 (Qor-QX6)", {} },
        { "a panel with no link", { "--remove-link", "7" }, 1, "there is no link to the panel 7", {} },
        { "a link and an account at once", { "--links", "--list" }, 2, "usage: qor-server-account", {} },
        { "the second panel's link removed", { "--remove-link", "2" }, 0, "the link to the panel 2 is removed",
            { "panel 1\tCOM2\ttype 160 (Qor-QX6)\tstarted" } },
    };
    // Only a successful case replaces the expected list with its own after. Each refusal, whose
    // after is empty, is therefore compared with the list the last success left.
    QStringList expected = links();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramOutcome outcome = tool(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE((c.status == 0 ? outcome.out : outcome.err).contains(c.said))
            << outcome.out.toStdString() << outcome.err.toStdString();
        if (c.status == 0)
            expected = c.after;
        EXPECT_EQ(links(), expected) << "a refusal changes nothing";
    }

    // The file as the server reads it, the accounts untouched.
    CFireServerInfo info;
    // Loading through the server's own class shows the tool writes what the server reads at its
    // start.
    ASSERT_EQ(info.LoadServerInfo(config), CFireServerInfo::LoadResult::Loaded);
    ASSERT_EQ(info.m_arrLinks.size(), 1u);
    EXPECT_EQ(info.m_arrLinks[0]->m_nAddress, 1);
    EXPECT_EQ(info.m_arrLinks[0]->m_nPort, 2);
    EXPECT_EQ(info.m_arrLinks[0]->m_nPanelType, 160);
    EXPECT_TRUE(info.m_arrLinks[0]->m_bStarted);
    // The demo's "operator" account is still found, so the link changes left the accounts alone.
    EXPECT_NE(info.FindUser(QStringLiteral("operator")), nullptr);
}

// The administrator password without the window: read as account passwords
// are, refused when the window's prompt could not take it, stored as its
// hash, the accounts and links untouched.
TEST(ServerAccount, SetsTheAdministratorPassword)
{
    QTemporaryDir home;
    const QStringList inHome { QStringLiteral("--home"), home.path() };
    const QString config = QDir(home.path()).filePath(QStringLiteral("Project/FireServerInfo.cfg"));
    ASSERT_EQ(runProgram(QStringLiteral("qor-make-demo-config"), inHome, home.path()).status, 0);
    // These are the bytes exactly as the demo configuration wrote them, used for the comparison at
    // the end.
    const QByteArray before = qortest::readFile(config);
    const QString file = QDir(home.path()).filePath(QStringLiteral("admin.password"));
    // The file ends in a newline like the standard-input cases, and the last case expects the
    // password without it.
    ASSERT_TRUE(qortest::writeFile(file, "From-File\n"));

    struct Case {
        const char* what;
        QStringList arguments;
        QByteArray input;
        int status;
        const char* said; // on standard output when it succeeds, else on standard error
        // A null password marks a refusal, after which the file must be byte for byte what it was
        // before that case.
        const char* password; // what the file's administrator password is then, or none
    };
    // "Eleven-char" has 11 characters, one over the limit of 10. The empty line's expected text is
    // empty, so any error text matches it and only the status and the unchanged file are checked.
    const Case cases[] = {
        { "longer than the window's prompt takes", { "--admin-password", "--password-file", "-" }, "Eleven-char\n", 1,
            "the administrator password may have at most 10 characters", nullptr },
        { "an empty line", { "--admin-password", "--password-file", "-" }, "\n", 1, "", nullptr },
        { "with an account's task", { "--admin-password", "--list" }, {}, 2, "usage: qor-server-account", nullptr },
        { "from standard input", { "--admin-password", "--password-file", "-" }, "Std-In-1\n", 0,
            "the administrator password is set", "Std-In-1" },
        { "from a file", { "--admin-password", "--password-file", file }, {}, 0, "the administrator password is set",
            "From-File" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is read again for every case, so a refusal after a success is compared with the
        // file that success wrote.
        const QByteArray was = qortest::readFile(config);
        const ProgramOutcome outcome
            = runProgram(QStringLiteral("qor-server-account"), inHome + c.arguments, home.path(), c.input);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE((c.status == 0 ? outcome.out : outcome.err).contains(c.said))
            << outcome.out.toStdString() << outcome.err.toStdString();
        if (!c.password) {
            EXPECT_EQ(qortest::readFile(config), was) << "a refusal changes nothing";
            continue;
        }
        EXPECT_FALSE(qortest::readFile(config).contains(c.password)) << "stored as its hash";
        CFireServerInfo info;
        ASSERT_EQ(info.LoadServerInfo(config), CFireServerInfo::LoadResult::Loaded);
        EXPECT_TRUE(info.CheckAdminPassword(QString::fromLatin1(c.password)));
        // A password other than the one just set must be rejected.
        EXPECT_FALSE(info.CheckAdminPassword(QStringLiteral("admin")));
    }

    // Only the administrator password changed.
    CFireServerInfo made, now;
    // The demo configuration is rebuilt from its original bytes without reading the file again.
    ASSERT_TRUE(made.Deserialize(before));
    ASSERT_EQ(now.LoadServerInfo(config), CFireServerInfo::LoadResult::Loaded);
    EXPECT_NE(made.m_strAdminPassword, now.m_strAdminPassword);
    // With the old hash copied back, serializing must reproduce the original bytes exactly. That
    // only holds if every other field, accounts and links included, came through both password
    // writes unchanged.
    now.m_strAdminPassword = made.m_strAdminPassword;
    EXPECT_EQ(now.Serialize(), before);
}

} // namespace
