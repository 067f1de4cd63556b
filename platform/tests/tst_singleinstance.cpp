/*
 * Tests SingleInstance, which makes one process the holder of a name in a folder, using a lock
 * file and a local socket there. The first claim makes an instance primary. A later claim by
 * another instance fails and leads the primary to emit showRequested. runningInstance gives the
 * holder's process id, or 0 when nothing holds the name. localServerExists tells whether a server
 * listens on a socket path.
 */
#include "SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

TEST(SingleInstance, SecondStartAsksTheFirstToShowAndEnds)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("QorFireServer"), dir.path());
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    // Before any claim nothing holds the name, so 0 comes back.
    EXPECT_EQ(runningInstance(QStringLiteral("QorFireServer"), dir.path()), 0);
    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isPrimary());
    EXPECT_TRUE(first.claim()) << "claiming again keeps the role";
    // Once claimed, the holder reported is this very process.
    EXPECT_EQ(runningInstance(QStringLiteral("QorFireServer"), dir.path()), QCoreApplication::applicationPid());

    {
        SingleInstance second(QStringLiteral("QorFireServer"), dir.path());
        EXPECT_FALSE(second.claim());
        EXPECT_FALSE(second.isPrimary());
    }
    // showRequested does not come from within claim, so the test waits for it, and the count shows
    // one request per failed claim.
    EXPECT_TRUE(qortest::waitUntil([&] { return shown == 1; }));

    SingleInstance third(QStringLiteral("QorFireServer"), dir.path());
    EXPECT_FALSE(third.claim());
    EXPECT_TRUE(qortest::waitUntil([&] { return shown == 2; }));

    // Another program's name is not affected.
    EXPECT_EQ(runningInstance(QStringLiteral("QorMonitor"), dir.path()), 0);
    SingleInstance other(QStringLiteral("QorMonitor"), dir.path());
    EXPECT_TRUE(other.claim());
}

TEST(SingleInstance, EndOfTheFirstFreesTheName)
{
    QTemporaryDir dir;
    {
        SingleInstance first(QStringLiteral("prog"), dir.path());
        ASSERT_TRUE(first.claim());
    }
    // Destroying the primary frees the name, so the next instance can claim it.
    EXPECT_EQ(runningInstance(QStringLiteral("prog"), dir.path()), 0);
    SingleInstance next(QStringLiteral("prog"), dir.path());
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, LockAndSocketOfADeadInstanceAreTakenOver)
{
    QTemporaryDir dir;
    // A lock file that names a process that does not exist on this host, and
    // the socket file it left.
    ASSERT_TRUE(qortest::writeFile(dir.filePath(QStringLiteral("prog.lock")),
        QByteArray("99999999\nprog\n") + QSysInfo::machineHostName().toUtf8() + "\n"));
    ASSERT_TRUE(qortest::writeFile(dir.filePath(QStringLiteral("prog.sock")), QByteArray()));
    // A lock whose process is gone from this host counts as free, and the leftover socket file is
    // replaced so that the new primary listens there.
    EXPECT_EQ(runningInstance(QStringLiteral("prog"), dir.path()), 0) << "the holder died";
    SingleInstance next(QStringLiteral("prog"), dir.path());
    ASSERT_TRUE(next.claim());
    EXPECT_TRUE(localServerExists(next.socketPath()));
}

TEST(SingleInstance, UnrelatedTextOnTheSocketShowsNothing)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("prog"), dir.path());
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    ASSERT_TRUE(first.claim());
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_EQ(socket.state(), QLocalSocket::ConnectedState);
    socket.write("hello\n");
    socket.flush();
    // The primary drops a connection whose text it does not recognise, and no show is requested.
    EXPECT_TRUE(qortest::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(shown, 0);
}

TEST(LocalServerExists, OnlyWhileAServerListens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QorDef Defining Tool"));
    EXPECT_FALSE(localServerExists(path));
    {
        QLocalServer server;
        ASSERT_TRUE(server.listen(path));
        EXPECT_TRUE(localServerExists(path));
    }
    // Closing the server at the end of the scope is enough to turn the check false.
    EXPECT_FALSE(localServerExists(path));
}
