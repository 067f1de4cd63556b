/*
 * Tests Registry, a key and value store split into Machine and User scopes. Each test points
 * QORFIRE_REGISTRY_DIR at a temporary folder, and the store's files live there. Key paths take
 * either separator and are matched without regard to case. Values keep their type, and a new
 * Registry object reads what an earlier one wrote. The files may hold secrets, so the folder and
 * files are kept for the owner alone.
 */
#include "Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

namespace {
class RegistryTest : public ::testing::Test {
protected:
    // A fresh folder per test gives each one empty storage, so no test sees another's data.
    void SetUp() override { qputenv("QORFIRE_REGISTRY_DIR", dir.path().toLocal8Bit()); }
    // Unset so that later tests do not write into a folder QTemporaryDir has removed.
    void TearDown() override { qunsetenv("QORFIRE_REGISTRY_DIR"); }
    QTemporaryDir dir;
};
} // namespace

TEST_F(RegistryTest, ValuesByTypeAndCaseInsensitiveNames)
{
    Registry reg(RegistryScope::Machine);
    ASSERT_TRUE(reg.setValue("Software\\Qor\\QorFire", "Name", QStringLiteral("text")));
    // Forward slashes work as separators: this writes to the same key as the backslash paths
    // around it.
    ASSERT_TRUE(reg.setValue("Software/Qor/QorFire", "Count", 42));
    ASSERT_TRUE(reg.setValue("Software\\Qor\\QorFire", "Blob", QByteArray("\x01\x02", 2)));
    // An empty name is the key's default value; it is one of the four value names counted below.
    ASSERT_TRUE(reg.setValue("Software\\Qor\\QorFire", "", QStringLiteral("default")));

    EXPECT_EQ(reg.stringValue("SOFTWARE\\qor\\qorfire", "name"), QStringLiteral("text"));
    // value returns an optional variant, so the number and the bytes come back as what they were
    // written as.
    EXPECT_EQ(reg.value("software\\qor\\qorfire", "COUNT")->toUInt(), 42u);
    EXPECT_EQ(reg.value("software\\qor\\qorfire", "blob")->toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reg.stringValue("software\\qor\\qorfire", ""), QStringLiteral("default"));
    EXPECT_FALSE(reg.value("software\\qor\\qorfire", "missing").has_value());
    // A missing key gives the supplied default, as a missing value would.
    EXPECT_EQ(reg.stringValue("software\\none", "x", "dflt"), QStringLiteral("dflt"));
    // Only direct children are listed, in the case they were created with.
    EXPECT_EQ(reg.subKeys("Software\\Qor"), QStringList{QStringLiteral("QorFire")});
    EXPECT_EQ(reg.valueNames("Software\\Qor\\QorFire").size(), 4);
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeys)
{
    Registry reg(RegistryScope::Machine);
    reg.setValue("CLSID\\{A}\\InprocServer32", "", QStringLiteral("lib.so"));
    reg.setValue("CLSID\\{A}\\ProgID", "", QStringLiteral("Qor.Api.1"));
    reg.setValue("CLSID\\{B}", "", QStringLiteral("other"));
    // Deleting matches without regard to case and takes the whole subtree: {A} and both its
    // subkeys go, while the sibling {B} stays.
    ASSERT_TRUE(reg.deleteKey("clsid\\{a}"));
    EXPECT_FALSE(reg.keyExists("CLSID\\{A}"));
    EXPECT_FALSE(reg.keyExists("CLSID\\{A}\\ProgID"));
    EXPECT_TRUE(reg.keyExists("CLSID\\{B}"));
    // Deleting an absent key still succeeds, but deleteValue reports whether a value was there:
    // the second call returns false. A key also outlives its last value.
    EXPECT_TRUE(reg.deleteKey("CLSID\\{missing}"));
    EXPECT_TRUE(reg.deleteValue("CLSID\\{B}", ""));
    EXPECT_FALSE(reg.deleteValue("CLSID\\{B}", ""));
    EXPECT_TRUE(reg.keyExists("CLSID\\{B}"));
}

TEST_F(RegistryTest, ScopesAreApartAndPersist)
{
    Registry machine(RegistryScope::Machine);
    Registry user(RegistryScope::User);
    machine.setValue("Software\\Run", "QorFireServer", QStringLiteral("m"));
    // The Machine write does not show up in the User scope.
    EXPECT_FALSE(user.keyExists("Software\\Run"));
    // createKey makes a key that exists with no values.
    user.createKey("Software\\Run");
    EXPECT_TRUE(user.keyExists("software\\run"));
    EXPECT_TRUE(user.valueNames("Software\\Run").isEmpty());
    // A second object (as another process would) sees the same data.
    EXPECT_EQ(Registry(RegistryScope::Machine).stringValue("Software\\Run", "QorFireServer"), QStringLiteral("m"));
    // storageFile follows the environment variable, so the file sits inside the test folder.
    EXPECT_TRUE(Registry::storageFile(RegistryScope::User).startsWith(dir.path()));
}

// The stand-in may hold a data source's password and password hashes: its
// folder and files are the owner's only, those made before included.
TEST_F(RegistryTest, FolderAndFilesAreTheOwnersOnly)
{
    const QFileDevice::Permissions ownerFolder
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto unixBits = [](const QString& path) {
        // The user bits Qt reports beside the owner's are left out.
        return QFile::permissions(path)
            & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    // Two levels that do not exist yet, so the first write has to create them.
    const QString folder = dir.filePath(QStringLiteral("new/QorFire"));
    qputenv("QORFIRE_REGISTRY_DIR", folder.toLocal8Bit());
    ASSERT_TRUE(Registry(RegistryScope::Machine).setValue("Software\\Qor", "Password", QStringLiteral("secret")));
    EXPECT_EQ(unixBits(folder), ownerFolder);
    EXPECT_EQ(unixBits(Registry::storageFile(RegistryScope::Machine)), ownerFile);

    // Made readable by everyone before (as an earlier version left them):
    // the next write tightens both.
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(folder, ownerFolder | open | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(Registry::storageFile(RegistryScope::Machine), ownerFile | open));
    // The next write sets the loosened permissions back to owner only, and what was written before
    // is still read back.
    ASSERT_TRUE(Registry(RegistryScope::Machine).setValue("Software\\Qor", "Other", 1));
    EXPECT_EQ(unixBits(folder), ownerFolder);
    EXPECT_EQ(unixBits(Registry::storageFile(RegistryScope::Machine)), ownerFile);
    EXPECT_EQ(Registry(RegistryScope::Machine).stringValue("Software\\Qor", "Password"), QStringLiteral("secret"));
}
