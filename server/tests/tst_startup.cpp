/*
 * Tests of the server's startup paths: finding and handling a register or unregister switch on the
 * command line, writing and clearing the value and autostart entry that start the server with the
 * system, and seeing whether the defining tool runs. The Startup fixture points the registry at a
 * folder under its own temporary directory, so each test's keys start from nothing and vanish with
 * it. The language strings are reset around each test so that no test's strings reach another.
 */
#include "Autostart.h"
#include "Registry.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "TestSupport.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace qor;

namespace {

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every Registry made during the test reads this variable, so its keys land in the
        // temporary folder rather than anywhere shared.
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        ResetLanguageStrings();
    }
    void TearDown() override
    {
        ResetLanguageStrings();
        // Unset after the folder's owner goes, so a later test cannot inherit a path that no
        // longer exists.
        qunsetenv("QORFIRE_REGISTRY_DIR");
    }
    QTemporaryDir dir;
};

// The subkey that registering writes and unregistering removes: AppIdKey, a backslash, then
// ServerAppId.
QString appIdKey()
{
    return QString::fromLatin1(AppIdKey) + QLatin1Char('\\') + QString::fromLatin1(ServerAppId);
}

// The executable's subkey, whose AppID value must name ServerAppId after registering.
QString exeKey()
{
    return QString::fromLatin1(AppIdKey) + QStringLiteral("\\QorFireServer.EXE");
}

} // namespace

// A switch counts only as the last argument, after -, / or --, in any case, as the whole word:
// "--home /opt/qor -RegServer" registers, while "-RegServer --home /opt/qor" does nothing. A lone
// program path is never taken for a switch.
TEST(RegistrationSwitch, FoundOnlyAsTheEndOfTheLine)
{
    const struct {
        QStringList args;
        RegistrationSwitch expected;
    } cases[] = {
        { { "QorFireServer", "-RegServer" }, RegistrationSwitch::RegServer },
        { { "QorFireServer", "/regserver" }, RegistrationSwitch::RegServer },
        { { "QorFireServer", "-REGSERVER" }, RegistrationSwitch::RegServer },
        { { "QorFireServer", "--RegServer" }, RegistrationSwitch::RegServer },
        { { "QorFireServer", "-UnregServer" }, RegistrationSwitch::UnregServer },
        { { "QorFireServer", "/UNREGSERVER" }, RegistrationSwitch::UnregServer },
        { { "QorFireServer", "--home", "/opt/qor", "-RegServer" }, RegistrationSwitch::RegServer },
        { { "QorFireServer", "-RegServer", "--home", "/opt/qor" }, RegistrationSwitch::None },
        { { "QorFireServer", "RegServer" }, RegistrationSwitch::None },
        { { "QorFireServer", "-RegServerX" }, RegistrationSwitch::None },
        { { "QorFireServer", "-Reg", "Server" }, RegistrationSwitch::None },
        { { "QorFireServer" }, RegistrationSwitch::None },
        { { "/usr/bin/-RegServer" }, RegistrationSwitch::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(findRegistrationSwitch(c.args), c.expected) << qPrintable(c.args.join(' '));
}

TEST_F(Startup, RegServerAndUnregServer)
{
    Registry registry(RegistryScope::Machine);
    // An unrelated sibling under AppIdKey, which unregistering must leave in place.
    registry.setValue(QString::fromLatin1(AppIdKey) + QStringLiteral("\\{other}"), QString(), QStringLiteral("x"));

    // Without a switch the call returns false, so the program goes on, and it writes nothing.
    EXPECT_FALSE(handleRegistrationSwitch({ QStringLiteral("QorFireServer") }));
    EXPECT_FALSE(registry.keyExists(appIdKey()));

    EXPECT_TRUE(handleRegistrationSwitch({ QStringLiteral("QorFireServer"), QStringLiteral("/regserver") }));
    EXPECT_EQ(registry.stringValue(appIdKey(), QString()), QStringLiteral("QorFireServer"));
    EXPECT_EQ(registry.stringValue(exeKey(), QStringLiteral("AppID")), QString::fromLatin1(ServerAppId));

    EXPECT_TRUE(handleRegistrationSwitch({ QStringLiteral("QorFireServer"), QStringLiteral("-UnRegServer") }));
    EXPECT_FALSE(registry.keyExists(appIdKey()));
    EXPECT_FALSE(registry.keyExists(exeKey()));
    EXPECT_TRUE(registry.keyExists(QString::fromLatin1(AppIdKey))) << "AppID itself is never removed";
    EXPECT_TRUE(registry.keyExists(QString::fromLatin1(AppIdKey) + QStringLiteral("\\{other}")));

    // The return value says whether the program should end; written separately says whether the
    // registry change succeeded.
    bool written = false;
    EXPECT_TRUE(handleRegistrationSwitch({ QStringLiteral("QorFireServer"), QStringLiteral("-UnregServer") }, &written))
        << "removing what is not there still ends the program";
    EXPECT_TRUE(written);
    EXPECT_TRUE(handleRegistrationSwitch({ QStringLiteral("QorFireServer"), QStringLiteral("-RegServer") }, &written));
    EXPECT_TRUE(written);

    // A registry that cannot be written: the switch still ends the program,
    // and says it failed.
    QTemporaryDir blocked;
    // A regular file where the registry folder should be, so no key can be written there.
    const QString notAFolder = blocked.filePath(QStringLiteral("file"));
    ASSERT_TRUE(qortest::writeFile(notAFolder, "x"));
    qputenv("QORFIRE_REGISTRY_DIR", notAFolder.toLocal8Bit());
    // Preset to true, so a false afterwards can only come from the call.
    written = true;
    EXPECT_TRUE(handleRegistrationSwitch({ QStringLiteral("QorFireServer"), QStringLiteral("-RegServer") }, &written));
    EXPECT_FALSE(written);
}

TEST_F(Startup, StartupValueAndAutostartEntry)
{
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    const QString program = QStringLiteral("/opt/qorfire/bin/QorFireServer");
    // One call writes both the Run value and a desktop entry in the given folder, with the program
    // path quoted on its Exec line.
    ASSERT_TRUE(writeStartupValue(program, folder));
    Registry registry(RegistryScope::Machine);
    EXPECT_EQ(registry.stringValue(QString::fromLatin1(RunKey), QStringLiteral("QorKyn2.1 Server")), program);
    const QByteArray entry = qortest::readFile(autostartEntryPath(QStringLiteral("QorFireServer"), folder));
    EXPECT_TRUE(entry.contains("\nName=QorKyn2.1 Server\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/qorfire/bin/QorFireServer\"\n"));

    // Clearing removes both the value and the entry, and it still succeeds when nothing is left to
    // remove.
    ASSERT_TRUE(clearStartupValue(folder));
    EXPECT_FALSE(registry.value(QString::fromLatin1(RunKey), QStringLiteral("QorKyn2.1 Server")).has_value());
    EXPECT_FALSE(QFile::exists(autostartEntryPath(QStringLiteral("QorFireServer"), folder)));
    EXPECT_TRUE(clearStartupValue(folder)) << "clearing twice is fine";
}

TEST_F(Startup, DefiningToolCountsAsRunningWhileItsServerExists)
{
    // Unique titles, so no tool running on this machine interferes.
    gc_StrFoundDef = QStringLiteral("QorDef test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
    EXPECT_FALSE(isDefiningToolRunning());
    {
        // A local server listening under gc_StrFoundDef is what the check looks for; once it
        // closes at the end of this scope, the check turns false again.
        QLocalServer tool;
        ASSERT_TRUE(tool.listen(gc_StrFoundDef));
        EXPECT_TRUE(isDefiningToolRunning());
    }
    EXPECT_FALSE(isDefiningToolRunning());
}
