// Creation of the driver by class id: the plugin found through the
// registry stand-in or beside the program, and its own registration.

#include "FacpLinkDriverFactory.h"
#include "LinkTestSupport.h"
#include "Registry.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor::facp;
using namespace linktest;

namespace {

class DriverFactory : public ::testing::Test
{
protected:
    // Each test points QORFIRE_REGISTRY_DIR at its own temporary folder; TearDown unsets the
    // variable again.
    void SetUp() override { qputenv("QORFIRE_REGISTRY_DIR", registryDir.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("QORFIRE_REGISTRY_DIR"); }

    QString pluginPath() const { return QDir(qortest::binDir()).filePath(facpLinkDriverPluginName()); }
    QString registeredPath(qor::RegistryScope scope) const
    {
        // Reads the path stored under the driver class's InprocServer32 key in the given scope, or
        // the empty default when no value is there.
        return qor::Registry(scope).stringValue(facpLinkDriverClassKey() + QStringLiteral("\\InprocServer32"), {});
    }

    QTemporaryDir registryDir;
    QTemporaryDir emptyDir;
};

} // namespace

TEST_F(DriverFactory, NotRegisteredLoadsThePluginBesideTheProgram)
{
    QString error;
    // With nothing registered, the plugin is looked for in the folder given, here the folder of
    // the test program.
    auto driver = CreateFacpLinkDriverFrom(qortest::binDir(), &error);
    ASSERT_TRUE(driver) << error.toStdString();
    EXPECT_EQ(driver->GetLinkState(), LINK_STATE_CLOSED);

    auto none = CreateFacpLinkDriverFrom(emptyDir.path(), &error);
    EXPECT_FALSE(none);
    // The error must name the plugin's file name, so a caller can tell which file was missing.
    EXPECT_TRUE(error.contains(facpLinkDriverPluginName())) << error.toStdString();
}

TEST_F(DriverFactory, ThePluginRegistersAndUnregistersItself)
{
    QLibrary plugin(pluginPath());
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    using Function = int (*)();
    auto registerServer = reinterpret_cast<Function>(plugin.resolve("DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<Function>(plugin.resolve("DllUnregisterServer"));
    ASSERT_TRUE(registerServer && unregisterServer);

    // A return of 0 means the registration succeeded. Canonical paths are compared, so a relative
    // or linked path to the same file still matches.
    ASSERT_EQ(registerServer(), 0);
    EXPECT_EQ(QFileInfo(registeredPath(qor::RegistryScope::Machine)).canonicalFilePath(),
        QFileInfo(pluginPath()).canonicalFilePath());
    // Registered, it is found without the program's folder.
    QString error;
    // The empty folder holds no plugin, so success here can only come from the machine
    // registration.
    EXPECT_TRUE(CreateFacpLinkDriverFrom(emptyDir.path(), &error)) << error.toStdString();

    // A registration that names a missing file fails, with the path named;
    // the user's registration wins over the machine's.
    const QString missing = emptyDir.filePath(QStringLiteral("gone/FacpLinkDriver.so"));
    qor::Registry(qor::RegistryScope::User)
        .setValue(facpLinkDriverClassKey() + QStringLiteral("\\InprocServer32"), QString(), missing);
    EXPECT_FALSE(CreateFacpLinkDriverFrom(qortest::binDir(), &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    // The user key is deleted again before unregistering, so only the machine entry is left to
    // check.
    qor::Registry(qor::RegistryScope::User).deleteKey(facpLinkDriverClassKey());

    ASSERT_EQ(unregisterServer(), 0);
    // Unregistering removes the whole class key from the machine scope, not only its path value.
    EXPECT_FALSE(qor::Registry(qor::RegistryScope::Machine).keyExists(facpLinkDriverClassKey()));

    // Asked for another class or interface, the plugin refuses.
    using Create = void* (*)(const char*, const char*);
    auto create = reinterpret_cast<Create>(plugin.resolve("FacpLinkDriverCreateInstance"));
    ASSERT_TRUE(create);
    // An interface the plugin does not create, and a class id it does not serve, both give a null
    // pointer.
    EXPECT_EQ(create(CLSID_FacpLinkDriver, IID_IFacpLinkDriverEvents), nullptr);
    EXPECT_EQ(create("{00000000-0000-0000-0000-000000000000}", IID_IFacpLinkDriver), nullptr);
}

TEST_F(DriverFactory, ThePluginsDriverTalksToThePanels)
{
    // Serves the simulator on port 8 and sets QORFIRE_COM8, so the plugin's driver opens this
    // pseudo-terminal.
    SimulatedLine line(8);
    ASSERT_TRUE(line.open());
    QString error;
    auto driver = CreateFacpLinkDriverFrom(qortest::binDir(), &error);
    ASSERT_TRUE(driver) << error.toStdString();
    RecordingSink sink;
    quint32 cookie = 0;
    ASSERT_TRUE(driver->Advise(&sink, &cookie));

    Result opened;
    // Opening on port 8 with panel address 3 returns pending, and the real result arrives later
    // through the callback.
    EXPECT_EQ(driver->OpenLink(8, 3, 25, 445, opened.callback()), FACP_RESULT_PENDING);
    // The plugin's driver runs on real timers, so the waits are long enough for a slow machine.
    ASSERT_TRUE(qortest::waitUntil([&] { return opened.value.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*opened.value, CMD_RESULT_SUCCESSFUL);
    // Its own poll timer fetches the event.
    line.command(QStringLiteral("fire 3 00100112"));
    // Two events are expected: the link-OK notice from the handshake, then the fire.
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.size() >= 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(sink.events[0].code, FACP_EVT_COMM_OK);
    EXPECT_EQ(sink.events[1].code, FACP_EVT_FIRE);
    EXPECT_EQ(sink.events[1].address, 3);
    // CloseLink answers at once, with no callback.
    EXPECT_EQ(driver->CloseLink(8), CMD_RESULT_SUCCESSFUL);
}
