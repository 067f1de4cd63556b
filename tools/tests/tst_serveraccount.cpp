// qor-server-account: a site's accounts without the server's window.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

Outcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QDir(qortest::binDir()).filePath(program), arguments);
    Outcome result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TEST(ServerAccount, AddsChangesListsAndRemovesAccountsWithHashedPasswords)
{
    QTemporaryDir home;
    const QStringList inHome { QStringLiteral("--home"), home.path() };
    const QString config = QDir(home.path()).filePath(QStringLiteral("Project/FireServerInfo.cfg"));

    // No configuration yet: the server's first run makes it, with its link.
    Outcome first = run(QStringLiteral("qor-server-account"), inHome + QStringList { "--list" });
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.err.contains("start the server on this folder once")) << first.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config));

    ASSERT_EQ(run(QStringLiteral("qor-make-demo-config"), inHome).status, 0);
    const Outcome added = run(QStringLiteral("qor-server-account"),
        inHome + QStringList { "--user", "night shift", "--kind", "remote", "--password-file", "-" }, "Clear-Text-1\n");
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    EXPECT_FALSE(qortest::readFile(config).contains("Clear-Text-1")) << "stored as its hash";

    const Outcome changed = run(QStringLiteral("qor-server-account"),
        inHome + QStringList { "--user", "night shift", "--kind", "Local", "--control", "--password-file", "-" },
        "Clear-Text-2\n");
    EXPECT_EQ(changed.status, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains("is changed")) << changed.out.toStdString();

    const Outcome refused = run(QStringLiteral("qor-server-account"),
        inHome + QStringList { "--user", "x", "--kind", "Everywhere", "--password-file", "-" }, "pw\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("--kind must be one of Local, Remote, QorAPI, QorOPC"))
        << refused.err.toStdString();

    Outcome listed = run(QStringLiteral("qor-server-account"), inHome + QStringList { "--list" });
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out.count("\n"), 4) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("night shift\tLocal\tmonitor and control\n")) << listed.out.toStdString();

    EXPECT_EQ(run(QStringLiteral("qor-server-account"), inHome + QStringList { "--remove", "viewer" }).status, 0);
    EXPECT_EQ(run(QStringLiteral("qor-server-account"), inHome + QStringList { "--remove", "viewer" }).status, 1);
    listed = run(QStringLiteral("qor-server-account"), inHome + QStringList { "--list" });
    EXPECT_FALSE(listed.out.contains("viewer")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("operator\tLocal\tmonitor and control\n")) << listed.out.toStdString();
}

} // namespace
