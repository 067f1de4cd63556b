// qor-server-account: a site's accounts without the server's window.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ServerAccount, AddsChangesListsAndRemovesAccountsWithHashedPasswords)
{
    QTemporaryDir home;
    const QStringList inHome { QStringLiteral("--home"), home.path() };
    const QString config = QDir(home.path()).filePath(QStringLiteral("Project/FireServerInfo.cfg"));
    const auto account = [&home](const QStringList& arguments, const QByteArray& input = {}) {
        return runProgram(QStringLiteral("qor-server-account"), arguments, home.path(), input);
    };

    // No configuration yet: the server's first run makes it, with its link.
    ProgramOutcome first = account(inHome + QStringList { "--list" });
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.err.contains("start the server on this folder once")) << first.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config));

    ASSERT_EQ(runProgram(QStringLiteral("qor-make-demo-config"), inHome, home.path()).status, 0);
    const ProgramOutcome added = account(
        inHome + QStringList { "--user", "night shift", "--kind", "remote", "--password-file", "-" }, "Clear-Text-1\n");
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    EXPECT_FALSE(qortest::readFile(config).contains("Clear-Text-1")) << "stored as its hash";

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
    EXPECT_EQ(listed.out.count("\n"), 4) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("night shift\tLocal\tmonitor and control\n")) << listed.out.toStdString();

    EXPECT_EQ(account(inHome + QStringList { "--remove", "viewer" }).status, 0);
    EXPECT_EQ(account(inHome + QStringList { "--remove", "viewer" }).status, 1);
    listed = account(inHome + QStringList { "--list" });
    EXPECT_FALSE(listed.out.contains("viewer")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("operator\tLocal\tmonitor and control\n")) << listed.out.toStdString();
}

} // namespace
