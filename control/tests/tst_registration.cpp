/*
 * Checks that registering the control's server writes its class, ProgIDs, type library and
 * interfaces into a machine-scope registry stored as JSON. It also checks that the host's lookups
 * resolve those entries and that unregistering restores the prior contents exactly. Each test gets
 * its own temporary directory, named to the registry through QORFIRE_REGISTRY_DIR, so every test
 * starts from an empty store. The fixture's Registry handle reads what RegisterServer and
 * UnregisterServer write. machine() snapshots the whole stored file, so states before and after a
 * call compare as JSON objects.
 */
#include "CFireApiApp.h"
#include "FireApiHost.h"
#include "IQorFireApiCtl.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qor::com;
using namespace qor::fireapi;

namespace {

class RegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test stops here if the temporary directory could not be made, before the registry is
        // pointed at it.
        ASSERT_TRUE(dir.isValid());
        // The previous value is kept so that TearDown can put it back.
        old = qgetenv("QORFIRE_REGISTRY_DIR");
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override
    {
        // An empty saved value covers both an absent and an empty variable; in either case the
        // variable is removed rather than set to an empty path.
        if (old.isEmpty())
            qunsetenv("QORFIRE_REGISTRY_DIR");
        else
            qputenv("QORFIRE_REGISTRY_DIR", old);
    }

    // Reads and parses the whole machine-scope storage file; text that does not parse as a JSON
    // object gives an empty object.
    static QJsonObject machine()
    {
        return QJsonDocument::fromJson(qortest::readFile(qor::Registry::storageFile(qor::RegistryScope::Machine)))
            .object();
    }

    QTemporaryDir dir;
    QByteArray old;
    qor::Registry reg { qor::RegistryScope::Machine };
    // Only ever written as the InprocServer32 path; the file itself is absent, which the
    // CO_E_DLLNOTFOUND expectation below depends on.
    const QString lib = QStringLiteral("/opt/qorfire/libQorFireApi.so");
    // The class key that every CLSID expectation is built from.
    const QString cls = QStringLiteral("SOFTWARE\\Classes\\CLSID\\{5C1F71DE-FF02-46FF-8702-A19BCF257C13}");
};

} // namespace

TEST_F(RegistrationTest, WritesTheClassItsProgIdsAndTypeLibrary)
{
    ASSERT_EQ(CFireApiApp::RegisterServer(lib), S_OK);
    const QString root = QStringLiteral("SOFTWARE\\Classes\\");
    struct Value {
        QString key;
        QString name;
        QString value;
    };
    // Each row holds a key, a value name (empty for the key's default value) and the string
    // expected there.
    const Value values[] = {
        { root + "QorVqFireApi.QorVqFireApiCtl.1", {}, "QorVqFireApiCtl Class" },
        { root + "QorVqFireApi.QorVqFireApiCtl.1\\CLSID", {}, "{5C1F71DE-FF02-46FF-8702-A19BCF257C13}" },
        { root + "QorVqFireApi.QorVqFireApiCtl", {}, "QorVqFireApiCtl Class" },
        { root + "QorVqFireApi.QorVqFireApiCtl\\CLSID", {}, "{5C1F71DE-FF02-46FF-8702-A19BCF257C13}" },
        { root + "QorVqFireApi.QorVqFireApiCtl\\CurVer", {}, "QorVqFireApi.QorVqFireApiCtl.1" },
        { cls, {}, "QorVqFireApiCtl Class" },
        { cls + "\\ProgID", {}, "QorVqFireApi.QorVqFireApiCtl.1" },
        { cls + "\\VersionIndependentProgID", {}, "QorVqFireApi.QorVqFireApiCtl" },
        { cls + "\\InprocServer32", {}, lib },
        { cls + "\\InprocServer32", "ThreadingModel", "Apartment" },
        { cls + "\\TypeLib", {}, "{0794E985-B64D-4C1E-869E-818E2ADA221D}" },
        { root + "TypeLib\\{0794E985-B64D-4C1E-869E-818E2ADA221D}\\1.0", {}, "QorFireApi 2.0 Type Library" },
        { root + "Interface\\{4138810C-A22A-422D-815A-F11D1155DED9}", {}, "IQorFireApiCtl" },
        { root + "Interface\\{9517BFD5-F85D-45DB-8C49-4D51D9D9C27C}", {}, "_IQorFireApiCtlEvents" },
    };
    // The <missing> fallback makes an absent value fail as a readable mismatch; the key and value
    // name are printed with each failure.
    for (const Value& v : values)
        EXPECT_EQ(reg.stringValue(v.key, v.name, QStringLiteral("<missing>")), v.value)
            << v.key.toStdString() << " " << v.name.toStdString();
    // Programmable is checked only as a key, because it carries no value to compare.
    EXPECT_TRUE(reg.keyExists(cls + "\\Programmable"));

    // The host finds the class by either ProgID and the library by class id.
    for (const char* progId : { ProgId, VersionIndependentProgId }) {
        QUuid clsid;
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_QorFireApiCtl);
    }
    EXPECT_EQ(InprocServerPath(CLSID_QorFireApiCtl), lib);
    QUuid clsid;
    // A ProgID that was never registered is reported as CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("No.Such.Class"), &clsid), CO_E_CLASSSTRING);
    void* p = nullptr;
    // A freshly made random class id cannot be registered, so creation fails with
    // REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(QUuid::createUuid(), IID_IQorFireApiCtl, &p), REGDB_E_CLASSNOTREG);
    // Registered, but the library is not there.
    EXPECT_EQ(CoCreateInstance(CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p), CO_E_DLLNOTFOUND);
    // Neither failed creation writes to the out pointer.
    EXPECT_EQ(p, nullptr);
}

// Foreign entries sit beside the keys the server writes, including another version under the same
// type library id, so unregistering must remove only its own subkeys and values.
TEST_F(RegistrationTest, UnregisteringRestoresTheRegistry)
{
    // With other classes and libraries registered beside it.
    ASSERT_TRUE(reg.setValue(
        "SOFTWARE\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", {}, "/other/lib.so"));
    // This shares the type library key with the 1.0 entry the server writes, so unregistering must
    // leave this sibling in place.
    ASSERT_TRUE(
        reg.setValue("SOFTWARE\\Classes\\TypeLib\\{0794E985-B64D-4C1E-869E-818E2ADA221D}\\2.0", {}, "a later version"));
    ASSERT_TRUE(reg.setValue("SOFTWARE\\Classes\\Interface\\{AAAAAAAA-2222-3333-4444-555555555555}", {}, "IOther"));
    // An integer value outside Classes shows that non-string values survive the round trip.
    ASSERT_TRUE(reg.setValue("SOFTWARE\\Vendor", "Setting", 5));
    const QJsonObject before = machine();
    ASSERT_EQ(CFireApiApp::RegisterServer(lib), S_OK);
    // Registration must change the stored file; otherwise the final equality would prove nothing.
    EXPECT_NE(machine(), before);
    // Registering twice changes nothing more.
    const QJsonObject once = machine();
    ASSERT_EQ(CFireApiApp::RegisterServer(lib), S_OK);
    // A second registration leaves the stored file identical to the first one.
    EXPECT_EQ(machine(), once);
    ASSERT_EQ(CFireApiApp::UnregisterServer(), S_OK);
    // Equality of the whole JSON object means every foreign key and value is back and nothing of
    // the server remains.
    EXPECT_EQ(machine(), before);
}

// Starting from an empty registry, a register and unregister pair leaves only the container keys
// CLSID, Interface and TypeLib, and each of them has neither subkeys nor values.
TEST_F(RegistrationTest, UnregisteringKeepsOnlyTheSharedKeys)
{
    ASSERT_EQ(CFireApiApp::RegisterServer(lib), S_OK);
    ASSERT_EQ(CFireApiApp::UnregisterServer(), S_OK);
    // An empty path names the root of the scope.
    EXPECT_EQ(reg.subKeys(QString()), QStringList { "SOFTWARE" });
    EXPECT_EQ(reg.subKeys("SOFTWARE"), QStringList { "Classes" });
    QStringList kept = reg.subKeys("SOFTWARE\\Classes");
    // The order of subKeys is not relied on; sorting makes the comparison independent of order.
    kept.sort();
    EXPECT_EQ(kept, (QStringList { "CLSID", "Interface", "TypeLib" }));
    for (const QString& k : kept) {
        EXPECT_TRUE(reg.subKeys("SOFTWARE\\Classes\\" + k).isEmpty()) << k.toStdString();
        EXPECT_TRUE(reg.valueNames("SOFTWARE\\Classes\\" + k).isEmpty()) << k.toStdString();
    }
}
