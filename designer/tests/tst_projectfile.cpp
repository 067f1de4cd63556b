/*
 * Tests ModPublic's project files: SaveProject writes config.xml into a folder named after the
 * project and copies the pictures beside it, and OpenProject reads the file back into colZones and
 * their devices. ProjectFixture supplies state, view, the temporary dir, home() paths and helpers
 * that add zones, devices and pictures. It also supplies boxes, which collects shown messages, and
 * answer, the reply given to questions. describe() prints every value the file stores, so matching
 * its output before and after a save and an open checks the round trip. Keys, selection and
 * scaling are not in the file, so they are checked on their own.
 */
#include "ProjectFixture.h"

#include "ManyZonesProject.h"

#include "PathNames.h"

#include <QFile>
#include <QSet>

#include <limits>

using namespace qor;
using namespace qor::designer;

namespace {
// Every member the file holds, for comparing projects.
QString describe(const ModPublic& s)
{
    // Integers print in decimal, so a backcolor with the top bit set shows as negative here just
    // as in the file.
    QString out = QStringLiteral("project %1 %2x%3 pic=%4\n")
                      .arg(s.strPrjName)
                      .arg(s.m_NormalX)
                      .arg(s.m_NormalY)
                      .arg(s.strPrjPic);
    for (const ZonePtr& z : s.colZones) {
        out += QStringLiteral("zone %1 %2 %3 pic=%4 %5x%6 (%7x%8) type=%9\n")
                   .arg(z->name, QString::number(z->backcolor), z->description, z->picpath)
                   .arg(z->oldWidth)
                   .arg(z->OldHeight)
                   .arg(z->aWidth)
                   .arg(z->aHeight)
                   .arg(z->nType);
        for (const DevicePtr& d : z->devices) {
            out += QStringLiteral(
                "  dev %1 %2 %3 %4 %5 %6x%7 img=%8 at %9,%10 loop=%11 mark=%12 code=%13 zone=%14 hide=%15 "
                "type=%16\n")
                       .arg(d->ControllerID)
                       .arg(d->DeviceNumber)
                       .arg(d->DeviceTypeID)
                       .arg(d->DeviceTypeName)
                       .arg(d->DevProp)
                       .arg(d->Width)
                       .arg(d->Height)
                       .arg(d->ImageID)
                       .arg(d->oldLeft)
                       .arg(d->oldTop)
                       .arg(d->LoopNumber)
                       .arg(d->Mark)
                       .arg(d->OneCode)
                       .arg(d->ZoneNumber)
                       .arg(d->bHideIco)
                       .arg(d->ControllerType);
        }
    }
    return out;
}
} // namespace

// Adds buildProject, which fills a project with values that test escaping, negative coordinates
// and pictures from outside the folder, and configXml, which reads back the saved file of Site A.
class ProjectFile : public ProjectFixture
{
protected:
    // Two zones, devices of panel types 160 and 25, a project picture and a
    // zone picture from outside the project folder.
    void buildProject()
    {
        // NewProject only names the project; nothing is written until SaveProject runs.
        ASSERT_TRUE(state.NewProject("Site A"));
        state.m_NormalX = 1024;
        state.m_NormalY = 624;
        state.strPrjPic = picture(dir.filePath("pictures/Site.BMP"), 0xFF102030);
        const ZonePtr hall = addZone("Hall & Stairs", picture(dir.filePath("pictures/Plan.bmp"), 0xFF405060));
        // A value with the top bit set; it is written back as the negative decimal -2147483643.
        hall->backcolor = std::int32_t(0x80000005u);
        // The quotes here, like the angle brackets in the mark below, must be stored escaped.
        hall->description = "Ground \"floor\"";
        const DevicePtr a = addDevice(hall, "003012", 160);
        a->ControllerID = 1;
        a->DeviceTypeID = 41;
        a->DeviceTypeName = "Smoke";
        a->DevProp = 2;
        a->Width = 16;
        a->Height = 16;
        a->ImageID = 3;
        a->oldLeft = 100;
        a->oldTop = 51;
        a->LoopNumber = 1;
        a->Mark = "Hall <east>";
        a->OneCode = 12;
        a->ZoneNumber = 3;
        const ZonePtr store = addZone("Store");
        store->backcolor = 0x00FFFF;
        const DevicePtr b = addDevice(store, "004001", 25);
        b->ControllerID = 2;
        b->DeviceTypeID = 7;
        b->DeviceTypeName = "Sounder";
        b->Width = 32;
        b->Height = 24;
        b->ImageID = 6;
        // A negative left and a top beyond the normal height of 624 are kept as they are.
        b->oldLeft = -3;
        b->oldTop = 640;
        b->LoopNumber = 2;
        b->OneCode = 1;
        b->ZoneNumber = 4;
        b->bHideIco = true;
    }
    QByteArray configXml() const { return qortest::readFile(home("Site A/config.xml")); }
};

TEST_F(ProjectFile, SavesTheLayoutByteForByteAndReadsItBack)
{
    buildProject();
    // lastSaveError says why a save failed, so its text is printed if this assertion fails.
    ASSERT_TRUE(state.SaveProject()) << state.lastSaveError().toStdString();
    EXPECT_FALSE(state.bNewPrj);
    EXPECT_EQ(state.strPrjPath, home("Site A"));
    // Attributes come in a fixed order, with booleans written as true or false. Picture paths are
    // stored as bare lower-case file names, and both zones carry the same type, which the type
    // test below ties to the panel types.
    const QByteArray expected
        = "<project name=\"Site A\" width=\"1024\" height=\"624\" backpic=\"site.bmp\">"
          "<zone name=\"Hall &amp; Stairs\" backcolor=\"-2147483643\" description=\"Ground &quot;floor&quot;\" "
          "picpath=\"plan.bmp\" width=\"1024\" height=\"624\" type=\"1\">"
          "<device controllerid=\"1\" devicenumber=\"003012\" deviceTypeid=\"41\" devicetypename=\"Smoke\" "
          "devprop=\"2\" height=\"16\" imageid=\"3\" left=\"100\" loopnumber=\"1\" mark=\"Hall &lt;east&gt;\" "
          "onecode=\"12\" top=\"51\" width=\"16\" zonenumber=\"3\" hideico=\"false\" controllertype=\"160\"/>"
          "</zone>"
          "<zone name=\"Store\" backcolor=\"65535\" description=\"\" picpath=\"\" width=\"1024\" height=\"624\" "
          "type=\"1\">"
          "<device controllerid=\"2\" devicenumber=\"004001\" deviceTypeid=\"7\" devicetypename=\"Sounder\" "
          "devprop=\"0\" height=\"24\" imageid=\"6\" left=\"-3\" loopnumber=\"2\" mark=\"\" onecode=\"1\" "
          "top=\"640\" width=\"32\" zonenumber=\"4\" hideico=\"true\" controllertype=\"25\"/>"
          "</zone>"
          "</project>";
    EXPECT_EQ(configXml(), expected);
    // The pictures were copied under lower-case names and are referred to there.
    EXPECT_EQ(state.strPrjPic, home("Site A/site.bmp"));
    EXPECT_EQ(state.colZones.Item(1)->picpath, home("Site A/plan.bmp"));
    EXPECT_TRUE(QFile::exists(home("Site A/site.bmp")));
    EXPECT_TRUE(QFile::exists(home("Site A/plan.bmp")));

    const QString before = describe(state);
    // Kept so the keys handed out on open can be checked against these counters.
    const std::int32_t zoneKeyBefore = state.nZoneKey;
    const std::int64_t devKeyBefore = state.lDevKey;
    // Replacing the project first means describe() can only match what OpenProject reads.
    ASSERT_TRUE(state.NewProject("Other"));
    ASSERT_TRUE(state.OpenProject(home("Site A/config.xml")));
    EXPECT_EQ(describe(state), before);
    EXPECT_FALSE(state.bNewPrj);
    EXPECT_EQ(state.strPrjPath, home("Site A"));
    // Opening a project leaves no zone selected.
    EXPECT_EQ(state.curZone, nullptr);
    // Zone and device keys continue from the counters.
    EXPECT_EQ(state.colZones.Item(1)->key, zoneKeyBefore + 1);
    EXPECT_EQ(state.colZones.KeyAt(2), QStringLiteral("key%1").arg(zoneKeyBefore + 2));
    // The first device read is keyed with lDevKey + 2.
    EXPECT_EQ(state.colZones.Item(1)->devices.KeyAt(1), QStringLiteral("key%1").arg(devKeyBefore + 2));
    // Scaling and selection are not stored in the file, so each zone opens at zoom 1 with nothing
    // selected.
    EXPECT_EQ(state.colZones.Item(1)->scaling, 1.0f);
    EXPECT_FALSE(state.colZones.Item(1)->devices.Item(1)->Selected);

    // Saving what was read gives the same bytes, and copies nothing.
    ASSERT_TRUE(state.SaveProject());
    EXPECT_EQ(configXml(), expected);
    // Exactly three files: pictures already in the folder are not copied again under other names.
    EXPECT_EQ(
        QDir(home("Site A")).entryList(QDir::Files, QDir::Name), QStringList({ "config.xml", "plan.bmp", "site.bmp" }));
    EXPECT_TRUE(boxes.isEmpty());
}

// Zone numbers run on over opens and never come back, so a project of more
// zones than 16 bits can number, or a second open of a large one, needs
// numbers past 32,767. Every zone is read with a key of its own, keeps its
// devices and is written back; the file holds no zone numbers, so it stays
// as the monitoring client and older files have it.

// The panels of the site's network go into the root for the monitoring
// client, by address; a site without one writes the file as before (above),
// and the designer reads either alike.
TEST_F(ProjectFile, NamesThePanelNetworkInTheRoot)
{
    buildProject();
    // Written sorted: {3, 2} becomes network="2 3".
    state.netPanels = { 3, 2 };
    ASSERT_TRUE(state.SaveProject()) << state.lastSaveError().toStdString();
    EXPECT_TRUE(configXml().startsWith(
        "<project name=\"Site A\" width=\"1024\" height=\"624\" backpic=\"site.bmp\" network=\"2 3\"><zone "))
        << configXml().left(120).toStdString();
    // describe() leaves out netPanels, so this shows that the extra attribute disturbs none of the
    // other values.
    const QString before = describe(state);
    ASSERT_TRUE(state.NewProject("Other"));
    ASSERT_TRUE(state.OpenProject(home("Site A/config.xml")));
    EXPECT_EQ(describe(state), before);
}
TEST_F(ProjectFile, MoreZonesThanSixteenBitsCanNumberKeepTheirKeysAndDevices)
{
    // 40000 zones, more than the 32,767 a signed 16-bit number can hold.
    constexpr int zones = 40000;
    // Zones with a device: the first past 16 bits and the last.
    const std::map<int, QByteArray> devices {
        { 32768, "003001" },
        { zones, "004002" },
    };
    // Only zones 32768 and 40000 hold a device; every other zone is empty.
    const QByteArray xml = manyZonesProjectXml(zones, devices);
    ASSERT_TRUE(qortest::writeFile(home("Big/config.xml"), xml));

    // Each open hands out the next `zones` numbers.
    const auto expectEveryZone = [&](int firstKey) {
        ASSERT_EQ(state.colZones.Count(), zones);
        QSet<int> keys;
        int wrong = 0;
        for (int i = 1; i <= zones; ++i) {
            const ZonePtr& zone = state.colZones.Item(i);
            keys.insert(zone->key);
            const auto device = devices.find(i);
            const int held = device == devices.end() ? 0 : 1;
            if (zone->key != firstKey + i - 1 || state.colZones.KeyAt(i) != zone->collectionKey()
                || zone->name != QStringLiteral("Z%1").arg(i) || zone->devices.Count() != held
                || (held && zone->devices.Item(1)->DeviceNumber != QLatin1String(device->second))) {
                ADD_FAILURE() << "zone " << i << " key " << zone->key << " name " << zone->name.toStdString()
                              << " devices " << zone->devices.Count();
                // Stops after five bad zones so a broad failure does not flood the output.
                if (++wrong == 5)
                    return;
            }
        }
        // Every key is distinct, and nZoneKey is left at the last key handed out.
        EXPECT_EQ(keys.size(), zones);
        EXPECT_EQ(state.nZoneKey, firstKey + zones - 1);
    };

    ASSERT_TRUE(state.OpenProject(home("Big/config.xml")));
    // A fresh state's first zone gets key 1, so nZoneKey ends at 40000.
    expectEveryZone(1);

    // Saved, the file comes back byte for byte; read again, its zones take
    // the numbers after the first open's.
    ASSERT_TRUE(state.SaveProject()) << state.lastSaveError().toStdString();
    EXPECT_EQ(qortest::readFile(home("Big/config.xml")), xml);
    ASSERT_TRUE(state.NewProject("Other"));
    ASSERT_TRUE(state.OpenProject(home("Big/config.xml")));
    // Numbers are never reused: the second open runs from 40001 to 80000.
    expectEveryZone(zones + 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ProjectFile, ProjectTypeFollowsThePanelTypes)
{
    struct {
        // Zone A always holds a panel of type 25, and zone B one of lastType. Types 22 and 160
        // make every zone type 1, while 25 and 0 make it 0.
        int lastType;
        const char* type;
    } cases[] = { { 22, " type=\"1\"" }, { 160, " type=\"1\"" }, { 25, " type=\"0\"" }, { 0, " type=\"0\"" } };
    for (const auto& c : cases) {
        state.NewProject("Types");
        state.m_NormalX = 10;
        state.m_NormalY = 10;
        addDevice(addZone("A"), "001001", 25);
        addZone("Empty");
        addDevice(addZone("B"), "002001", c.lastType);
        ASSERT_TRUE(state.SaveProject());
        const QByteArray xml = qortest::readFile(home("Types/config.xml"));
        // The type appears once per zone, the empty zone included, so three times.
        EXPECT_EQ(xml.count(c.type), 3) << c.lastType;
        for (const ZonePtr& z : state.colZones)
            EXPECT_EQ(z->nType, c.type[7] - '0');
        answer = IDYES; // the next new project replaces this one
    }
}

TEST_F(ProjectFile, PicturesKeepDistinctLowerCaseNames)
{
    state.NewProject("Pics");
    // A picture that already sits inside the project folder.
    const QString inFolder = picture(home("Pics/ground.bmp"), 0xFF111111);
    const ZonePtr a = addZone("A", picture(dir.filePath("x/Plan.BMP"), 0xFF222222));
    const ZonePtr b = addZone("B", picture(dir.filePath("y/plan.bmp"), 0xFF333333)); // same name, other picture
    const ZonePtr c = addZone("C", dir.filePath("x/Plan.BMP")); // the same picture again
    const ZonePtr d = addZone("D", inFolder); // already in the folder under its name
    const ZonePtr e = addZone("E", dir.filePath("missing/Gone.bmp")); // cannot be copied
    ASSERT_TRUE(state.SaveProject());
    // plan_2 comes from the clash with A's plan.bmp, and C, having the same source path as A,
    // shares A's copy.
    EXPECT_EQ(a->picpath, home("Pics/plan.bmp"));
    EXPECT_EQ(b->picpath, home("Pics/plan_2.bmp"));
    EXPECT_EQ(c->picpath, home("Pics/plan.bmp"));
    EXPECT_EQ(d->picpath, inFolder);
    EXPECT_EQ(e->picpath, dir.filePath("missing/Gone.bmp"));
    const QByteArray xml = qortest::readFile(home("Pics/config.xml"));
    // The file stores only the lower-case file name, even for the picture that could not be
    // copied.
    for (const char* attr :
        { "picpath=\"plan.bmp\"", "picpath=\"plan_2.bmp\"", "picpath=\"ground.bmp\"", "picpath=\"gone.bmp\"" }) {
        EXPECT_TRUE(xml.contains(attr)) << attr;
    }
    // The pixels show that each copy came from its own source.
    EXPECT_EQ(QImage(home("Pics/plan.bmp")).pixel(0, 0), 0xFF222222);
    EXPECT_EQ(QImage(home("Pics/plan_2.bmp")).pixel(0, 0), 0xFF333333);
    // A second save finds every picture in place.
    ASSERT_TRUE(state.SaveProject());
    EXPECT_EQ(qortest::readFile(home("Pics/config.xml")), xml);
    // Four files: config.xml, plan.bmp, plan_2.bmp and ground.bmp; gone.bmp never appears.
    EXPECT_EQ(QDir(home("Pics")).entryList(QDir::Files).size(), 4);
}

TEST_F(ProjectFile, NewProjectFolderRules)
{
    // Each of these names fails to save and leaves bNewPrj set; the checks after the loop show
    // that no config.xml appears in Project or Language.
    for (const char* name : { "Project", "language", "DATA", "", "  " }) {
        state.NewProject(name);
        EXPECT_FALSE(state.SaveProject()) << name;
        EXPECT_TRUE(state.bNewPrj);
    }
    EXPECT_FALSE(QFile::exists(home("Project/config.xml")));
    EXPECT_FALSE(QFile::exists(home("Language/config.xml")));

    // An existing config.xml in the target folder makes SaveProject ask before replacing it.
    ASSERT_TRUE(qortest::writeFile(home("Taken/config.xml"), "<project name=\"old\"/>"));
    state.NewProject("Taken");
    state.strPrjPath = "/somewhere/else";
    // Answering No keeps the old file and the previous strPrjPath, and exactly one message is
    // shown.
    answer = IDNO;
    EXPECT_FALSE(state.SaveProject());
    EXPECT_EQ(qortest::readFile(home("Taken/config.xml")), "<project name=\"old\"/>");
    EXPECT_EQ(state.strPrjPath, "/somewhere/else");
    ASSERT_EQ(boxes.size(), 1);
    // Answering Yes replaces the file after one more message.
    answer = IDYES;
    EXPECT_TRUE(state.SaveProject());
    EXPECT_TRUE(qortest::readFile(home("Taken/config.xml")).startsWith("<project name=\"Taken\""));
    EXPECT_EQ(boxes.size(), 2);
}

TEST_F(ProjectFile, FailedSaveReportsAndKeepsTheOldFile)
{
    state.NewProject("Locked");
    QDir().mkpath(home("Locked/config.xml")); // a folder where the file should go
    answer = IDYES;
    // The write fails, lastSaveError gives a reason, and the project is still marked new.
    EXPECT_FALSE(state.SaveProject());
    EXPECT_FALSE(state.lastSaveError().isEmpty());
    EXPECT_TRUE(state.bNewPrj);
}

TEST_F(ProjectFile, FailedOpenLeavesTheProjectAsItWas)
{
    buildProject();
    ASSERT_TRUE(state.SaveProject());
    const QString before = describe(state);
    const QString pathBefore = state.strPrjPath;
    const std::int32_t projectZoneKey = state.nZoneKey;
    // The largest int32 value, used by the run-out case.
    constexpr std::int32_t lastZoneNumber = std::numeric_limits<std::int32_t>::max();
    struct {
        const char* name;
        QByteArray text; // empty: no file at all
        bool message;
        std::int32_t zoneKey = 0; // the zone number counter before the open; 0: as the project left it
    } cases[] = {
        { "not_xml", "<project name=\"x\" width=\"1\" height=\"1\" backpic=\"\"><zone>", true },
        { "missing_file", QByteArray(), true },
        { "no_backpic", "<project name=\"x\" width=\"1\" height=\"1\"><zone name=\"z\"/></project>", false },
        { "width_not_a_number", "<project name=\"x\" width=\"wide\" height=\"1\" backpic=\"\"/>", false },
        { "height_past_16_bits", "<project name=\"x\" width=\"1\" height=\"40000\" backpic=\"\"/>", false },
        // One number is left for two zones.
        { "zone_numbers_run_out",
            "<project name=\"x\" width=\"1\" height=\"1\" backpic=\"\"><zone name=\"a\"/><zone name=\"b\"/></project>",
            false, lastZoneNumber - 1 },
    };
    for (const auto& c : cases) {
        boxes.clear();
        // zone_numbers_run_out starts at the largest value minus 1. Zone a takes the largest value
        // and zone b has none left, so the open fails and the counter must stay where it started.
        const std::int32_t zoneKey = c.zoneKey ? c.zoneKey : projectZoneKey;
        state.nZoneKey = zoneKey;
        const QString file = dir.filePath(QStringLiteral("bad/%1/config.xml").arg(c.name));
        // An empty text writes no file, which gives the missing-file case.
        if (!c.text.isEmpty()) {
            ASSERT_TRUE(qortest::writeFile(file, c.text));
        }
        EXPECT_FALSE(state.OpenProject(file)) << c.name;
        // Only the unparsable XML and the missing file show a message; the other failures are
        // silent.
        EXPECT_EQ(boxes.size(), c.message ? 1 : 0) << c.name;
        EXPECT_EQ(describe(state), before) << c.name;
        EXPECT_EQ(state.strPrjPath, pathBefore) << c.name;
        EXPECT_EQ(state.nZoneKey, zoneKey) << c.name;
    }
}

// A picture attribute that is not a plain file name is dropped when the
// project is opened, so a crafted file cannot make Save copy (nor Issue send)
// a file from outside the project folder.
TEST_F(ProjectFile, OpenTakesOnlyPlainPictureNames)
{
    // A real picture outside the crafted folder, whose absolute path is one of the cases.
    const QString outside = picture(dir.filePath("outside/secret.bmp"), qRgb(1, 2, 3));
    struct {
        QString value;
        bool kept;
    } cases[] = {
        { "plan.bmp", true },
        { "Plan..v2.bmp", true },
        { outside, false },
        { "../outside/secret.bmp", false },
        { "..\\outside\\secret.bmp", false },
        { "..", false },
        { "", false },
    };
    const QString folder = dir.filePath("crafted");
    for (const auto& c : cases) {
        // Escaped so that quotes or ampersands in a path cannot break the attribute.
        const QString value = c.value.toHtmlEscaped();
        ASSERT_TRUE(qortest::writeFile(folder + "/config.xml",
            QStringLiteral("<project name=\"Crafted\" width=\"10\" height=\"10\" backpic=\"%1\">"
                           "<zone name=\"Z\" backcolor=\"0\" description=\"\" picpath=\"%1\" width=\"10\" "
                           "height=\"10\" type=\"0\"/></project>")
                .arg(value)
                .toUtf8()));
        ASSERT_TRUE(state.OpenProject(folder + "/config.xml")) << c.value.toStdString();
        // A kept name resolves inside the crafted folder, while a refused one becomes an empty
        // path, for backpic and picpath alike. Plan..v2.bmp shows that dots inside a name are
        // allowed, but .. on its own is refused.
        const QString expected = c.kept ? folder + "/" + c.value : QString();
        EXPECT_EQ(state.strPrjPic, expected) << c.value.toStdString();
        EXPECT_EQ(state.colZones.Item(1)->picpath, expected) << c.value.toStdString();
    }
    // Saving the last one copies nothing from outside into the project.
    state.strPrjPic.clear();
    ASSERT_TRUE(state.OpenProject(folder + "/config.xml"));
    ASSERT_TRUE(state.SaveProject());
    // Only config.xml: nothing was copied into the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "config.xml" });
}

TEST_F(ProjectFile, ReaderTakesZoneAndDeviceAttributesByPosition)
{
    // The zone reader takes attributes by position and ignores both attribute and element names.
    // So <area> is read as a zone, its a to g fill the zone's members in order, and a zone with
    // four attributes leaves the rest at 0.
    const QByteArray text
        = "<project name=\"P\" width=\"800\" height=\"600\" backpic=\"\">\n"
          "  <zone name=\"Short\" backcolor=\"255\" description=\"d\" picpath=\"\"/>\n"
          "  <area a=\"Renamed\" b=\"12.5\" c=\"\" d=\"p.bmp\" e=\"640\" f=\"480\" g=\"1\">\n"
          "    <device controllerid=\"1\" devicenumber=\"001001\" deviceTypeid=\"x\" devicetypename=\"T\" "
          "devprop=\"2\" "
          "height=\"16\" imageid=\"3\" left=\"10.5\" loopnumber=\"1\" mark=\"m\" onecode=\"5\" top=\"11.5\" "
          "width=\"16\" zonenumber=\"1\" hideico=\"TRUE\" controllertype=\"22\"/>\n"
          "    <device controllerid=\"1\" devicenumber=\"001002\" hideico=\"1\"/>\n"
          "    <device devicenumber=\"001003\" controllerid=\"1\"/>\n"
          "  </area>\n"
          "</project>\n";
    ASSERT_TRUE(qortest::writeFile(dir.filePath("read/config.xml"), text));
    ASSERT_TRUE(state.OpenProject(dir.filePath("read/config.xml")));
    EXPECT_EQ(state.strPrjName, "P");
    EXPECT_EQ(state.m_NormalX, 800);
    EXPECT_EQ(state.strPrjPic, QString());
    ASSERT_EQ(state.colZones.Count(), 2);
    const ZonePtr shortZone = state.colZones.Item(1);
    EXPECT_EQ(shortZone->backcolor, 255);
    EXPECT_EQ(shortZone->oldWidth, 0);
    EXPECT_EQ(shortZone->OldHeight, 0);
    EXPECT_EQ(shortZone->nType, 0);
    const ZonePtr area = state.colZones.Item(2);
    EXPECT_EQ(area->name, "Renamed");
    // 12.5 is read as 12.
    EXPECT_EQ(area->backcolor, 12);
    EXPECT_EQ(area->picpath, dir.filePath("read/p.bmp"));
    EXPECT_EQ(area->aWidth, 640);
    EXPECT_EQ(area->OldHeight, 480);
    EXPECT_EQ(area->nType, 1);
    ASSERT_EQ(area->devices.Count(), 3);
    const DevicePtr first = area->devices.Item(1);
    EXPECT_EQ(first->DeviceTypeID, 0); // not a number: stays at its start value
    EXPECT_EQ(first->DevProp, 2);
    EXPECT_EQ(first->oldLeft, 10); // halves to even
    // 11.5 rounds to 12, the even neighbour.
    EXPECT_EQ(first->oldTop, 12);
    // TRUE is read as true whatever its letter case.
    EXPECT_TRUE(first->bHideIco);
    EXPECT_EQ(first->ControllerType, 22);
    EXPECT_TRUE(area->devices.Item(2)->bHideIco == false); // "1" stands at position 2 here, not 14
    // Attributes in another order go into the members of their positions.
    EXPECT_EQ(area->devices.Item(3)->ControllerID, 1003);
    // The third device lists devicenumber first, so 001003 lands in ControllerID as 1003, and the
    // 1 of controllerid lands in DeviceNumber.
    EXPECT_EQ(area->devices.Item(3)->DeviceNumber, "1");
}

TEST_F(ProjectFile, NewProjectEmptiesTheProjectAndTheViews)
{
    buildProject();
    state.curZone = state.colZones.Item(1);
    view.rows << DeviceListRow {};
    state.strPrjPath = "/kept";
    state.bEdited = true;
    ASSERT_TRUE(state.NewProject("Fresh"));
    EXPECT_EQ(state.colZones.Count(), 0);
    EXPECT_EQ(state.curZone, nullptr);
    EXPECT_EQ(state.strPrjName, "Fresh");
    EXPECT_TRUE(state.bNewPrj);
    // NewProject empties the zones, the current zone, the device list and the tree, but leaves
    // strPrjPath and bEdited as they were.
    EXPECT_EQ(state.strPrjPath, "/kept");
    EXPECT_TRUE(state.bEdited);
    EXPECT_TRUE(view.rows.isEmpty());
    // Only the root node is left, named after the new project, and it is selected.
    EXPECT_EQ(view.treeNodeKeys(), QStringList({ "root" }));
    EXPECT_EQ(view.nodes.first().text, "Fresh");
    EXPECT_EQ(view.selectedNode, "root");
}

TEST(NameRule, CharactersOfTheRule)
{
    // 28 characters, with the backslash and the double quote each counted once.
    EXPECT_EQ(ModPublic::nameRuleChars(), QStringLiteral("~`!@#$%^&*()_-+=|\\<,>.?/:;'\""));
    EXPECT_EQ(ModPublic::nameRuleChars().size(), 28);
    struct {
        const char* name;
        bool invalid;
    } cases[] = { { "Hall 2", false }, { "Hall.", true }, { "", false }, { "a/b", true }, { "Zone_1", true },
        { "\xe5\xa4\xa7\xe5\x8e\x85", false }, { "x\"", true }, { "tab\there", false } };
    // Any one of the rule's characters makes a name invalid, so Hall. and Zone_1 fail. An empty
    // name, spaces, tabs and names outside ASCII all pass.
    for (const auto& c : cases)
        EXPECT_EQ(ModPublic::bInvalidName(QString::fromUtf8(c.name)), c.invalid) << c.name;
}
