/*
 * Tests LoadProjectXml, which reads a project file into MonitorState. The root attributes set the
 * project's name, size and picture; each zone element becomes a ClsZone in colZones, and each
 * device inside it a ClsDevice held by that zone and, under its DeviceKeyOf key, by colDevices.
 * The helpers build XML from default attribute tables with replacements by position, because the
 * loader reads zone and device attributes by position. The fixture writes each document into a
 * temporary folder and replaces the message-box handler, so errors are recorded instead of shown.
 * Tests cover key formatting, number parsing, picture checks, reloads, failures and a round trip
 * through the designer's SaveProject.
 */
#include "ModProject.h"
#include "MonitorState.h"

#include "MessageBox.h"
#include "ModPublic.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

using namespace qor::monitor;

namespace {

// The attributes the designer writes, in its order; the loader goes by
// position, so tests may name them anything.
const QList<QByteArray> kZoneNames { "name", "backcolor", "description", "picpath", "width", "height", "type" };
// Default zone values in the same order as kZoneNames; position 6 is the zone type.
const QList<QByteArray> kZoneValues { "Floor 1", "16777215", "first floor", "", "1024", "768", "0" };
// Sixteen device attributes; the overrides below use position 0 for controller, 1 for number, 2
// for type, 5 for height, 7 for left, 14 for hideico and 15 for controllertype.
const QList<QByteArray> kDeviceNames { "controllerid", "devicenumber", "deviceTypeid", "devicetypename", "devprop",
    "height", "imageid", "left", "loopnumber", "mark", "onecode", "top", "width", "zonenumber", "hideico",
    "controllertype" };
// With these defaults the device key is key0200100507: controller 2, number 001005, type 7.
const QList<QByteArray> kDeviceValues { "2", "001005", "7", "Smoke", "3", "16", "4", "120", "1", "Hall", "5", "80",
    "24", "11", "false", "3" };
const QByteArray kRoot = R"(name="Site" width="1024" height="700" backpic="")";

using Overrides = std::map<int, QByteArray>;

// An element with the default values, some replaced, and only the first
// `count` attributes (all when negative).
QByteArray element(const QByteArray& tag, const QList<QByteArray>& names, QList<QByteArray> values,
    const Overrides& overrides, int count = -1, const QByteArray& children = {})
{
    // values is taken by copy, so the replacements never touch the shared default tables.
    for (const auto& [position, value] : overrides)
        values[position] = value;
    QByteArray xml = "<" + tag;
    // A count below the table size cuts attributes from the end; for example zoneXml with count 6
    // leaves out the type.
    const int n = count < 0 ? int(names.size()) : count;
    for (int i = 0; i < n; ++i)
        xml += " " + names[i] + "=\"" + values[i] + "\"";
    return xml + ">" + children + "</" + tag + ">";
}

QByteArray zoneXml(const Overrides& overrides = {}, const QByteArray& devices = {}, int count = -1)
{
    return element("zone", kZoneNames, kZoneValues, overrides, count, devices);
}

QByteArray deviceXml(const Overrides& overrides = {}, int count = -1)
{
    return element("device", kDeviceNames, kDeviceValues, overrides, count);
}

QByteArray deviceXml(int controller, const QByteArray& number, int type)
{
    // Replaces exactly the three values that make up a device key.
    return deviceXml({ { 0, QByteArray::number(controller) }, { 1, number }, { 2, QByteArray::number(type) } });
}

QByteArray projectXml(const QByteArray& zones, const QByteArray& rootAttributes = kRoot)
{
    return "<project " + rootAttributes + ">" + zones + "</project>";
}

class ProjectLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets tests build expected picture paths by appending a file name.
        folder = dir.path() + QLatin1Char('/');
        path = folder + QStringLiteral("config.xml");
        // Records the text and title of every box and answers IDOK; the previous handler is saved
        // so that TearDown can put it back.
        oldHandler = qor::setMessageBoxHandler([this](const QString& text, const QString& title, unsigned) {
            boxes << text;
            boxTitles << title;
            return qor::IDOK;
        });
    }
    void TearDown() override { qor::setMessageBoxHandler(oldHandler); }

    bool load(const QByteArray& xml)
    {
        // load returns bool, so it throws instead of asserting; googletest reports the uncaught
        // exception as a failure of the test.
        if (!qortest::writeFile(path, xml))
            throw std::runtime_error("cannot write the project file");
        return LoadProjectXml(state, path);
    }

    std::vector<std::int16_t> controllers() const
    {
        std::vector<std::int16_t> ids;
        for (const std::int16_t id : state.colControllers)
            ids.push_back(id);
        return ids;
    }
    std::vector<QString> zoneKeys() const
    {
        std::vector<QString> keys;
        // The collection is indexed from 1 to Count.
        for (int i = 1; i <= state.colZones.Count(); ++i)
            keys.push_back(state.colZones.KeyAt(i));
        return keys;
    }
    std::vector<int> zoneIndexes() const
    {
        std::vector<int> indexes;
        for (const auto& zone : state.colZones)
            indexes.push_back(zone->index);
        return indexes;
    }
    // The first device of the first zone; the caller must ensure that both exist.
    const ClsDevice& firstDevice() const { return *state.colZones.Item(1)->devices.Item(1); }

    QTemporaryDir dir;
    QString folder;
    QString path;
    MonitorState state;
    QStringList boxes;
    QStringList boxTitles;
    qor::MessageBoxHandler oldHandler;
};

TEST(DeviceKey, PadsPanelNumberAndType)
{
    struct Case {
        int controller;
        const char* number;
        int type;
        const char* key;
    };
    // The key is "key", the controller padded to two digits, the number padded to six and the type
    // padded to two; longer values keep all their digits. A numeric number is trimmed and rounded
    // half to even ("3.5" gives 000004). A sign stays in front of the padding (-5 gives -000005).
    // Anything not numeric is copied as it stands, and an empty number adds nothing.
    const Case cases[] = {
        { 1, "001002", 3, "key0100100203" },
        { 12, "12", 5, "key1200001205" },
        { 123, "1234567", 123, "key1231234567123" },
        { 2, "00012345", 4, "key0201234504" }, // an event's eight-character device id
        { 1, " 42 ", 1, "key0100004201" },
        { 1, "2.5", 1, "key0100000201" }, // half to even
        { 1, "3.5", 1, "key0100000401" },
        { 1, "-0", 1, "key0100000001" },
        { -1, "-5", -2, "key-01-000005-02" },
        { 1, "A-01", 2, "key01A-0102" }, // not a number: as it stands
        { 1, "", 2, "key0102" },
        { 1, "12345678901234567890", 1, "key011234567890123456789001" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceKeyOf(c.controller, QString::fromUtf8(c.number), c.type).toStdString(), c.key) << c.number;
}

// Zone and device attributes land by position whatever their names; element
// names, comments and deeper elements do not matter.
TEST_F(ProjectLoader, ReadsZoneAndDeviceAttributesByPosition)
{
    // Neutral names a0 to a15 on an unknown tag show that device attributes are read by position
    // only.
    QByteArray device = "<item";
    for (int i = 0; i < 16; ++i)
        device += " a" + QByteArray::number(i) + "=\"" + kDeviceValues[i] + "\"";
    device += "><extra x=\"1\"/></item>";
    // A negative backcolor must be accepted as a plain 32-bit value.
    const QByteArray zone = R"(<floor n="Ground" c="-2147483643" d="Main hall" p="plan.png" w="1600" h="900" t="1">)"
        + QByteArray("<!-- a comment -->\n  ") + device + "</floor>";
    // The root attributes come in another order than kRoot and still land correctly, so the root
    // is read by name.
    ASSERT_TRUE(load(projectXml(zone, R"(width="1280" backpic="site.png" height="843" name="Plant")")));

    EXPECT_EQ(state.strPrjName, QStringLiteral("Plant"));
    EXPECT_EQ(state.nPrjWidth, 1280);
    EXPECT_EQ(state.nPrjHeight, 843);
    // A picture name is resolved against the folder of the project file.
    EXPECT_EQ(state.strPrjPic, folder + QStringLiteral("site.png"));

    ASSERT_EQ(state.colZones.Count(), 1);
    // A zone's key is "key" followed by its serial, and the serial starts at 1 for the first load.
    EXPECT_EQ(state.colZones.KeyAt(1), QStringLiteral("key1"));
    const ClsZone& z = *state.colZones.Item(1);
    EXPECT_EQ(z.name, QStringLiteral("Ground"));
    EXPECT_EQ(z.backcolor, -2147483643);
    EXPECT_EQ(z.description, QStringLiteral("Main hall"));
    EXPECT_EQ(z.picpath, folder + QStringLiteral("plan.png"));
    EXPECT_EQ(z.Width, 1600);
    EXPECT_EQ(z.Height, 900);
    EXPECT_EQ(z.ntype, 1);
    EXPECT_EQ(z.key, 1);
    EXPECT_EQ(z.index, 1);
    // The project type follows the type of the last zone.
    EXPECT_EQ(state.m_nZoneType, 1);

    ASSERT_EQ(z.devices.Count(), 1);
    // Devices are stored in their zone without keys; only colDevices keys them.
    EXPECT_TRUE(z.devices.KeyAt(1).isEmpty());
    const ClsDevice& d = *z.devices.Item(1);
    EXPECT_EQ(d.ControllerID, 2);
    EXPECT_EQ(d.DeviceNumber, QStringLiteral("001005"));
    EXPECT_EQ(d.DeviceTypeID, 7);
    EXPECT_EQ(d.DeviceTypeName, QStringLiteral("Smoke"));
    EXPECT_EQ(d.DevProp, 3);
    EXPECT_EQ(d.Height, 16);
    // Each Old field starts equal to the value loaded for it.
    EXPECT_EQ(d.HeightOld, 16);
    EXPECT_EQ(d.ImageID, 4);
    EXPECT_EQ(d.Left, 120);
    EXPECT_EQ(d.LeftOld, 120);
    EXPECT_EQ(d.LoopNumber, 1);
    EXPECT_EQ(d.Mark, QStringLiteral("Hall"));
    EXPECT_EQ(d.OneCode, 5);
    EXPECT_EQ(d.Top, 80);
    EXPECT_EQ(d.TopOld, 80);
    EXPECT_EQ(d.Width, 24);
    EXPECT_EQ(d.WidthOld, 24);
    EXPECT_EQ(d.ZoneNumber, 11);
    EXPECT_FALSE(d.bHideIco);
    EXPECT_EQ(d.ControllerType, 3);
    // nowzone is the zone's position from 1; stat 0 and tempval -1 are the values of a freshly
    // created record.
    EXPECT_EQ(d.nowzone, 1);
    EXPECT_EQ(d.stat, 0);
    EXPECT_EQ(d.tempval, -1);

    ASSERT_EQ(state.colDevices.Count(), 1);
    // colDevices holds the very object the zone holds, not a copy of it.
    EXPECT_EQ(state.colDevices.Item(QStringLiteral("key0200100507")).get(), &d);
    EXPECT_EQ(controllers(), (std::vector<std::int16_t> { 2 }));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ProjectLoader, LastZoneDecidesTheProjectType)
{
    struct Case {
        const char* name;
        std::vector<const char*> types; // nullptr: the zone has no seventh attribute
        std::uint8_t before;
        std::uint8_t after;
        int lastZoneType;
    };
    // m_nZoneType takes the last zone's type only when it fits in a byte; 300 and -1 leave the
    // earlier value although ntype keeps them. A missing or non-numeric type counts as 0.
    const Case cases[] = {
        { "types 0 then 1", { "0", "1" }, 0, 1, 1 },
        { "types 1 then 0", { "1", "0" }, 1, 0, 0 },
        { "no type attribute", { "1", nullptr }, 1, 0, 0 },
        { "type beyond a byte", { "300" }, 1, 1, 300 },
        { "negative type", { "-1" }, 1, 1, -1 },
        { "type not a number", { "x" }, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        QByteArray zones;
        for (const char* type : c.types)
            zones += type ? zoneXml({ { 6, type } }) : zoneXml({}, {}, 6);
        state.m_nZoneType = c.before;
        ASSERT_TRUE(load(projectXml(zones))) << c.name;
        EXPECT_EQ(state.m_nZoneType, c.after) << c.name;
        EXPECT_EQ(state.colZones.Item(state.colZones.Count())->ntype, c.lastZoneType) << c.name;
    }
}

TEST_F(ProjectLoader, ReloadReplacesZonesAndKeepsTheFirstDeviceRecords)
{
    // Three zones A, B and C; A and B each hold one device at the given left position, with the
    // keys key0100100107 and key0200100107.
    const auto file = [](const QByteArray& left) {
        return projectXml(zoneXml({ { 0, "A" } }, deviceXml({ { 0, "1" }, { 1, "001001" }, { 7, left } }))
            + zoneXml({ { 0, "B" } }, deviceXml({ { 0, "2" }, { 1, "001001" }, { 7, left } }))
            + zoneXml({ { 0, "C" } }));
    };
    state.bPrjReady = true;
    ASSERT_TRUE(load(file("100")));
    EXPECT_EQ(zoneKeys(), (std::vector<QString> { "key1", "key2", "key3" }));
    EXPECT_EQ(zoneIndexes(), (std::vector<int> { 1, 2, 3 }));
    const auto firstA = state.colDevices.Item(QStringLiteral("key0100100107"));
    const auto firstB = state.colDevices.Item(QStringLiteral("key0200100107"));
    // A marker state, to tell afterwards whether the record in colDevices was replaced.
    firstA->stat = 0x41; // live state set by the event processing
    const auto oldZone = state.colZones.Item(1);

    // The second load uses serials 4 to 6 while positions start again at 1, and it builds new zone
    // objects.
    ASSERT_TRUE(load(file("300")));
    EXPECT_EQ(zoneKeys(), (std::vector<QString> { "key4", "key5", "key6" }));
    EXPECT_EQ(zoneIndexes(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(state.nZoneKey, 6);
    EXPECT_NE(state.colZones.Item(1), oldZone);
    EXPECT_EQ(state.colZones.Item(1)->name, QStringLiteral("A"));

    // The zones hold the new records; colDevices still the first ones.
    EXPECT_EQ(firstDevice().LeftOld, 300);
    EXPECT_EQ(state.colDevices.Count(), 2);
    EXPECT_EQ(state.colDevices.Item(QStringLiteral("key0100100107")), firstA);
    EXPECT_EQ(state.colDevices.Item(QStringLiteral("key0200100107")), firstB);
    // The record kept in colDevices is not updated by the reload: it still has the first left
    // position and the marker state.
    EXPECT_EQ(firstA->LeftOld, 100);
    EXPECT_EQ(firstA->stat, 0x41);
    // Loading the same panels again adds no duplicates.
    EXPECT_EQ(controllers(), (std::vector<std::int16_t> { 1, 2 }));
}

TEST_F(ProjectLoader, DuplicateDeviceKeyIsFoundOnlyThroughItsZone)
{
    // The first zone's two devices differ only in type. The second zone's number "1001" pads to
    // 001001, giving the same key as the first device, so colDevices keeps the first one and the
    // later device is reachable only through its zone.
    ASSERT_TRUE(load(projectXml(
        zoneXml({}, deviceXml(1, "001001", 7) + deviceXml(1, "001001", 8)) + zoneXml({}, deviceXml(1, "1001", 7)))));
    const auto& first = state.colZones.Item(1)->devices;
    const auto& second = state.colZones.Item(2)->devices;
    ASSERT_EQ(first.Count(), 2);
    ASSERT_EQ(second.Count(), 1);
    EXPECT_EQ(second.Item(1)->nowzone, 2);
    EXPECT_EQ(state.colDevices.Count(), 2);
    EXPECT_EQ(state.colDevices.Item(QStringLiteral("key0100100107")), first.Item(1));
    EXPECT_EQ(state.colDevices.Item(QStringLiteral("key0100100108")), first.Item(2));
}

TEST_F(ProjectLoader, PanelIdsInOrderOfFirstAppearanceForTheWholeRun)
{
    // Panel 3 appears twice but is listed once; the second load adds only panel 4, so earlier
    // panels stay listed across loads.
    ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml(3, "1", 1) + deviceXml(1, "1", 1))
        + zoneXml({}, deviceXml(3, "2", 1) + deviceXml(2, "1", 1)))));
    EXPECT_EQ(controllers(), (std::vector<std::int16_t> { 3, 1, 2 }));
    ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml(4, "1", 1) + deviceXml(1, "1", 1)))));
    EXPECT_EQ(controllers(), (std::vector<std::int16_t> { 3, 1, 2, 4 }));
}

TEST_F(ProjectLoader, PanelType161IsHeldAs160)
{
    // Only 161 is changed, to 160; other panel types are kept as they are.
    const std::array<std::pair<const char*, int>, 3> cases { { { "161", 160 }, { "160", 160 }, { "22", 22 } } };
    for (const auto& [type, held] : cases) {
        ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml({ { 15, type } })))));
        EXPECT_EQ(firstDevice().ControllerType, held) << type;
    }
}

// The project file comes from the server: a picture may only be a file of
// the project folder.
TEST_F(ProjectLoader, PicturesArePlainNamesInTheProjectFolder)
{
    struct Case {
        const char* value;
        bool kept;
    };
    // Only plain file names are kept. Absolute paths, either separator, and a bare "." or ".." are
    // rejected, while ".." inside a name is fine. A rejected or empty value leaves an empty path.
    const Case cases[] = {
        { "", false },
        { "plan.png", true },
        { "Floor 2.bmp", true },
        { "/etc/passwd", false },
        { "C:\\Plans\\plan.png", false },
        { "..\\..\\secret.png", false },
        { "sub/plan.png", false },
        { "..", false },
        { ".", false },
        { "a..png", true },
        { "Plan..v2.png", true },
    };
    for (const Case& c : cases) {
        const QByteArray value(c.value);
        // Starting from "old" makes it visible that a rejected value clears the path instead of
        // keeping the previous one.
        state.strPrjPic = QStringLiteral("old");
        ASSERT_TRUE(load(
            projectXml(zoneXml({ { 3, value } }), "name=\"P\" width=\"1\" height=\"1\" backpic=\"" + value + "\"")))
            << c.value;
        const QString expected = c.kept ? folder + QString::fromUtf8(value) : QString();
        EXPECT_EQ(state.colZones.Item(1)->picpath, expected) << c.value;
        EXPECT_EQ(state.strPrjPic, expected) << c.value;
    }

    // The folder ends at the last separator of either kind.
    const QString odd = folder + QStringLiteral("site\\config.xml");
    ASSERT_TRUE(qortest::writeFile(odd, projectXml(zoneXml({ { 3, "plan.png" } }))));
    ASSERT_TRUE(LoadProjectXml(state, odd));
    EXPECT_EQ(state.colZones.Item(1)->picpath, folder + QStringLiteral("site\\plan.png"));
}

TEST_F(ProjectLoader, UnreadableFileShowsTheReasonAndChangesNothing)
{
    state.bPrjReady = true;
    ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml()) + zoneXml())));
    // A copy of the collection keeps the zone pointers, so later checks can see that a failed load
    // kept the very same objects.
    const auto zones = state.colZones;

    const std::pair<const char*, QByteArray> cases[] = {
        { "mismatched end tag", "<project name=\"X\" width=\"1\" height=\"1\" backpic=\"\"><zone></project>" },
        { "unclosed", "<project name=\"X\" width=\"1\" height=\"1\" backpic=\"\"><zone>" },
        { "empty file", "" },
        { "two roots", projectXml({}) + projectXml({}) },
        { "repeated attribute", "<project name=\"a\" name=\"b\" width=\"1\" height=\"1\" backpic=\"\"/>" },
        { "missing file", {} },
        // Opening it to read would wait for a writer for ever.
        { "a FIFO", {} },
    };
    for (const auto& [name, xml] : cases) {
        boxes.clear();
        boxTitles.clear();
        bool loaded = true;
        if (QByteArray(name) == "missing file") {
            QFile::remove(path);
            loaded = LoadProjectXml(state, path);
        } else if (QByteArray(name) == "a FIFO") {
            QFile::remove(path);
            // mkfifo creates a named pipe at the project path.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // The helper checks that the load returns instead of blocking on the pipe.
            EXPECT_TRUE(qortest::endsWithoutWaitingOn(path, [&] { loaded = LoadProjectXml(state, path); }));
            QFile::remove(path);
        } else {
            loaded = load(xml);
        }
        EXPECT_FALSE(loaded) << name;
        ASSERT_EQ(boxes.size(), 1) << name;
        EXPECT_FALSE(boxes.front().isEmpty()) << name;
        EXPECT_EQ(boxTitles.front(), QStringLiteral("QorMonitor"));
        ASSERT_EQ(state.colZones.Count(), 2) << name;
        EXPECT_EQ(state.colZones.Item(1), zones.Item(1)) << name;
        EXPECT_EQ(state.colZones.Item(2), zones.Item(2)) << name;
        // A failed load consumes no zone serial.
        EXPECT_EQ(state.nZoneKey, 2) << name;
        EXPECT_EQ(state.strPrjName, QStringLiteral("Site")) << name;
    }
}

TEST_F(ProjectLoader, BadRootAttributeFailsAndLeavesNoZones)
{
    struct Case {
        const char* root;
        const char* nameAfter; // the root attributes before the bad one are taken
    };
    // Each root lacks or spoils one of name, width, height and backpic, in that order. Attributes
    // before the bad one are already taken (N1 to N5), and a height of 40000 fails like a
    // non-numeric width. A misspelled "Name" counts as no name at all.
    const Case cases[] = {
        { R"(width="1" height="1" backpic="")", "Site" }, { R"(name="N1" height="1" backpic="")", "N1" },
        { R"(name="N2" width="1" backpic="")", "N2" }, { R"(name="N3" width="1" height="1")", "N3" },
        { R"(name="N4" width="wide" height="1" backpic="")", "N4" },
        { R"(name="N5" width="1" height="40000" backpic="")", "N5" },
        { R"(Name="N6" width="1" height="1" backpic="")", "Site" }, // names match exactly
    };
    state.bPrjReady = true;
    for (const Case& c : cases) {
        state.strPrjName = QStringLiteral("Site");
        // A good load first, so there are zones that the bad root can clear.
        ASSERT_TRUE(load(projectXml(zoneXml())));
        EXPECT_FALSE(load(projectXml(zoneXml() + zoneXml(), c.root))) << c.root;
        // Unlike an unreadable file, a bad root attribute leaves no zones behind.
        EXPECT_TRUE(state.colZones.isEmpty()) << c.root;
        EXPECT_EQ(state.strPrjName, QLatin1String(c.nameAfter)) << c.root;
    }
    // A bad root attribute fails without showing any message box.
    EXPECT_TRUE(boxes.isEmpty());
}

// A value that is missing or cannot be converted leaves its field at the
// value from creation; everything else of the file loads.
TEST_F(ProjectLoader, BadFieldKeepsItsCreationValueAndTheRestLoads)
{
    struct Case {
        const char* name;
        QByteArray zone;
        std::function<void(const ClsZone&, const ClsDevice&)> check;
    };
    // Each case spoils one value. The loop appends a zone "Next" with its own device, to show that
    // loading goes on after the bad value.
    const std::vector<Case> cases {
        { "device left not a number", zoneXml({}, deviceXml({ { 7, "abc" } })),
            [](const ClsZone&, const ClsDevice& d) {
                EXPECT_EQ(d.Left, 0);
                EXPECT_EQ(d.LeftOld, 0);
                EXPECT_EQ(d.Top, 80);
            } },
        { "device height beyond 16 bits", zoneXml({}, deviceXml({ { 5, "40000" } })),
            [](const ClsZone&, const ClsDevice& d) {
                EXPECT_EQ(d.Height, 0);
                EXPECT_EQ(d.HeightOld, 0);
                EXPECT_EQ(d.ImageID, 4);
            } },
        { "device controller id empty", zoneXml({}, deviceXml({ { 0, "" } })),
            [this](const ClsZone&, const ClsDevice& d) {
                EXPECT_EQ(d.ControllerID, 0);
                EXPECT_TRUE(state.colDevices.Contains(QStringLiteral("key0000100507")));
            } },
        { "device hide flag not a boolean", zoneXml({}, deviceXml({ { 14, "yes" } })),
            [](const ClsZone&, const ClsDevice& d) {
                EXPECT_FALSE(d.bHideIco);
                EXPECT_EQ(d.ControllerType, 3);
            } },
        { "device with ten attributes", zoneXml({}, deviceXml({}, 10)),
            [](const ClsZone&, const ClsDevice& d) {
                EXPECT_EQ(d.Mark, QStringLiteral("Hall"));
                // Attributes 10 to 15 are missing, so onecode, width and controllertype keep their
                // creation values.
                EXPECT_EQ(d.OneCode, 0);
                EXPECT_EQ(d.Width, 0);
                EXPECT_EQ(d.ControllerType, 0);
                EXPECT_EQ(d.tempval, -1);
            } },
        { "zone backcolor decimal garbage", zoneXml({ { 1, "1.5e" } }, deviceXml()),
            [](const ClsZone& z, const ClsDevice& d) {
                EXPECT_EQ(z.backcolor, 0);
                EXPECT_EQ(z.description, QStringLiteral("first floor"));
                EXPECT_EQ(d.Left, 120);
            } },
        { "zone width beyond 32 bits", zoneXml({ { 4, "3000000000" } }, deviceXml()),
            [](const ClsZone& z, const ClsDevice&) {
                // 3000000000 does not fit in 32 bits, so the width stays 0 while the height still
                // loads.
                EXPECT_EQ(z.Width, 0);
                EXPECT_EQ(z.Height, 768);
            } },
        { "zone with four attributes", zoneXml({ { 3, "p.png" } }, deviceXml(), 4),
            [this](const ClsZone& z, const ClsDevice&) {
                EXPECT_EQ(z.picpath, folder + QStringLiteral("p.png"));
                EXPECT_EQ(z.Width, 0);
                EXPECT_EQ(z.Height, 0);
                EXPECT_EQ(z.ntype, 0);
            } },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(projectXml(c.zone + zoneXml({ { 0, "Next" } }, deviceXml(9, "1", 1))))) << c.name;
        ASSERT_EQ(state.colZones.Count(), 2) << c.name;
        const ClsZone& zone = *state.colZones.Item(1);
        ASSERT_EQ(zone.devices.Count(), 1) << c.name;
        SCOPED_TRACE(c.name);
        c.check(zone, *zone.devices.Item(1));
        const ClsZone& next = *state.colZones.Item(2);
        EXPECT_EQ(next.name, QStringLiteral("Next"));
        ASSERT_EQ(next.devices.Count(), 1);
        EXPECT_EQ(next.devices.Item(1)->ControllerID, 9);
        EXPECT_EQ(next.devices.Item(1)->LeftOld, 120);
    }
}

TEST_F(ProjectLoader, NumbersAreRoundedHalfToEvenAndMustFit)
{
    // Integers may have spaces around them, a sign and a decimal point, and are rounded half to
    // even ("-2.5" gives -2). The result must fit in 16 bits, so 32767.5 rounds to 32768 and is
    // rejected. Exponents, hex, trailing text, blanks, nan and inf all leave 0.
    const std::pair<const char*, int> integers[] = {
        { " 2.5 ", 2 },
        { "3.5", 4 },
        { "-2.5", -2 },
        { "+7", 7 },
        { ".5", 0 },
        { "7.", 7 },
        { "-32768", -32768 },
        { "32767.4", 32767 },
        { "32767.5", 0 }, // 32768 does not fit
        { "1e3", 0 },
        { "0x10", 0 },
        { "12abc", 0 },
        { "", 0 },
        { "   ", 0 },
        { "nan", 0 },
        { "inf", 0 },
    };
    for (const auto& [text, value] : integers) {
        ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml({ { 7, text } })))));
        EXPECT_EQ(firstDevice().Left, value) << '"' << text << '"';
    }

    // Booleans accept true or false in any case, or a number where anything non-zero is true;
    // other words such as "yes" leave false.
    const std::pair<const char*, bool> booleans[] = {
        { "TRUE", true },
        { "true", true },
        { "False", false },
        { "2", true },
        { "-0.5", true },
        { "0", false },
        { "0.0", false },
        { " 1 ", true },
        { "yes", false },
    };
    for (const auto& [text, value] : booleans) {
        ASSERT_TRUE(load(projectXml(zoneXml({}, deviceXml({ { 14, text } })))));
        EXPECT_EQ(firstDevice().bHideIco, value) << '"' << text << '"';
    }

    // Zone fields take 32-bit values: the int32 minimum fits and 70000 fits, but 2147483648 does
    // not, so the height stays 0.
    ASSERT_TRUE(load(projectXml(zoneXml({ { 1, "-2147483648" }, { 4, "70000" }, { 5, "2147483648" } }))));
    EXPECT_EQ(state.colZones.Item(1)->backcolor, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(state.colZones.Item(1)->Width, 70000);
    EXPECT_EQ(state.colZones.Item(1)->Height, 0);
}

// Zone serials only need to be unique within one load: after the largest
// one they start again rather than losing zones in a long run.
TEST_F(ProjectLoader, ZoneSerialStartsAgainAfterTheLargest)
{
    // The first zone takes the largest serial, and the next two start again at 1 and 2.
    state.nZoneKey = std::numeric_limits<std::int32_t>::max() - 1;
    ASSERT_TRUE(load(projectXml(zoneXml() + zoneXml() + zoneXml())));
    EXPECT_EQ(zoneKeys(), (std::vector<QString> { "key2147483647", "key1", "key2" }));
    EXPECT_EQ(zoneIndexes(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(state.nZoneKey, 2);
}

// A project saved by the designer loads into the monitor's fields.
TEST_F(ProjectLoader, LoadsWhatTheDesignerWrites)
{
    ASSERT_TRUE(qortest::writeFile(folder + QStringLiteral("floor1.png"), "png"));
    ASSERT_TRUE(qortest::writeFile(folder + QStringLiteral("site.png"), "png"));

    qor::designer::ModPublic designer;
    // The & and < in the name check that escaping survives the save and the load.
    designer.strPrjName = QStringLiteral("Plant & <Co>");
    designer.strPrjPath = dir.path();
    designer.bNewPrj = false;
    designer.m_NormalX = 1280;
    designer.m_NormalY = 843;
    designer.strPrjPic = folder + QStringLiteral("site.png");

    // The designer's oldLeft and oldTop must come back as the monitor's LeftOld and TopOld.
    auto makeDevice = [](std::int16_t controller, const char* number, std::int16_t type, std::int16_t panelType) {
        auto d = std::make_shared<qor::designer::ClsDevice>();
        d->ControllerID = controller;
        d->DeviceNumber = QString::fromLatin1(number);
        d->DeviceTypeID = type;
        d->DeviceTypeName = QStringLiteral("Rauchmelder \"optisch\"");
        d->DevProp = 2;
        d->Width = 24;
        d->Height = 20;
        d->ImageID = 6;
        d->oldLeft = -15;
        d->oldTop = 310;
        d->LoopNumber = 2;
        d->Mark = QStringLiteral("Raum 1.05 <Süd>");
        d->OneCode = 17;
        d->ZoneNumber = 12;
        d->bHideIco = true;
        d->ControllerType = panelType;
        return d;
    };
    auto first = std::make_shared<qor::designer::ClsZone>();
    first->key = 1;
    first->name = QStringLiteral("Ground floor");
    // 0x80000005 does not fit as positive, so as int32 it is negative; it must survive both save
    // and load.
    first->backcolor = std::int32_t(0x80000005u); // a system colour
    first->description = QStringLiteral("Main hall");
    first->picpath = folder + QStringLiteral("floor1.png");
    first->oldWidth = 1600;
    first->OldHeight = 900;
    // These keys belong to the designer's own collection and are unrelated to the monitor's device
    // keys; panel type 161 is saved here.
    first->devices.Add(makeDevice(3, "001017", 41, 161), QStringLiteral("key2"));
    auto second = std::make_shared<qor::designer::ClsZone>();
    second->key = 2;
    second->name = QStringLiteral("Roof");
    second->oldWidth = 800;
    second->OldHeight = 600;
    second->devices.Add(makeDevice(4, "002001", 8, 22), QStringLiteral("key3"));
    designer.colZones.Add(first, first->collectionKey());
    designer.colZones.Add(second, second->collectionKey());
    ASSERT_TRUE(designer.SaveProject()) << designer.lastSaveError().toStdString();

    ASSERT_TRUE(LoadProjectXml(state, folder + QStringLiteral("config.xml")));
    EXPECT_EQ(state.strPrjName, QStringLiteral("Plant & <Co>"));
    EXPECT_EQ(state.nPrjWidth, 1280);
    EXPECT_EQ(state.nPrjHeight, 843);
    EXPECT_EQ(state.strPrjPic, folder + QStringLiteral("site.png"));
    // The saved zones come back with type 1, and m_nZoneType follows the last of them.
    EXPECT_EQ(state.m_nZoneType, 1);

    ASSERT_EQ(state.colZones.Count(), 2);
    const ClsZone& z1 = *state.colZones.Item(1);
    EXPECT_EQ(z1.name, QStringLiteral("Ground floor"));
    EXPECT_EQ(z1.backcolor, std::int32_t(0x80000005u));
    EXPECT_EQ(z1.description, QStringLiteral("Main hall"));
    EXPECT_EQ(z1.picpath, folder + QStringLiteral("floor1.png"));
    EXPECT_EQ(z1.Width, 1600);
    EXPECT_EQ(z1.Height, 900);
    EXPECT_EQ(z1.ntype, 1);
    const ClsZone& z2 = *state.colZones.Item(2);
    EXPECT_EQ(z2.name, QStringLiteral("Roof"));
    EXPECT_TRUE(z2.picpath.isEmpty());
    EXPECT_EQ(z2.Width, 800);
    EXPECT_EQ(z2.index, 2);

    ASSERT_EQ(z1.devices.Count(), 1);
    const ClsDevice& d = *z1.devices.Item(1);
    EXPECT_EQ(d.ControllerID, 3);
    EXPECT_EQ(d.DeviceNumber, QStringLiteral("001017"));
    EXPECT_EQ(d.DeviceTypeID, 41);
    EXPECT_EQ(d.DeviceTypeName, QStringLiteral("Rauchmelder \"optisch\""));
    EXPECT_EQ(d.DevProp, 2);
    EXPECT_EQ(d.WidthOld, 24);
    EXPECT_EQ(d.HeightOld, 20);
    EXPECT_EQ(d.ImageID, 6);
    EXPECT_EQ(d.LeftOld, -15);
    EXPECT_EQ(d.TopOld, 310);
    EXPECT_EQ(d.LoopNumber, 2);
    EXPECT_EQ(d.Mark, QStringLiteral("Raum 1.05 <Süd>"));
    EXPECT_EQ(d.OneCode, 17);
    EXPECT_EQ(d.ZoneNumber, 12);
    EXPECT_TRUE(d.bHideIco);
    // The designer saved 161, and the loader holds it as 160.
    EXPECT_EQ(d.ControllerType, 160);
    EXPECT_EQ(d.nowzone, 1);
    ASSERT_EQ(z2.devices.Count(), 1);
    EXPECT_EQ(z2.devices.Item(1)->ControllerType, 22);
    EXPECT_EQ(z2.devices.Item(1)->nowzone, 2);

    // The keys are built from the loaded values: controller 03, number 001017, type 41, and
    // controller 04, number 002001, type 08.
    EXPECT_TRUE(state.colDevices.Contains(QStringLiteral("key0300101741")));
    EXPECT_TRUE(state.colDevices.Contains(QStringLiteral("key0400200108")));
    EXPECT_EQ(controllers(), (std::vector<std::int16_t> { 3, 4 }));
}

} // namespace
