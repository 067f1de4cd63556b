#include "DemoHomeFixture.h"
#include "FakeMainView.h"
#include "FrmMainLogic.h"

#include "ClsDatabase.h"
#include "DemoDatabase.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

using namespace qor;
using namespace qor::designer;

namespace {

// The main window's logic on the demo database in a program folder of its
// own, with a fake window and message boxes answered from a list.
class MainLogicTest : public DemoHomeFixture
{
protected:
    FakeMainView view;
    ModPublic state { &view };
    // As the program has it: one set of texts, the state's.
    ModLng& texts = state.texts;
    ClsDatabase db;
    FrmMainLogic logic { state, texts, db, view };

    void TearDown() override
    {
        db.CloseDb();
        DemoHomeFixture::TearDown();
    }
    // Adds a zone through the zone dialog's own path.
    ZonePtr addZone(const QString& name)
    {
        auto zone = std::make_shared<ClsZone>();
        zone->name = name;
        ++state.nZoneKey;
        zone->key = state.nZoneKey;
        zone->oldWidth = zone->aWidth = state.m_NormalX;
        zone->OldHeight = zone->aHeight = state.m_NormalY;
        state.colZones.Add(zone, zone->collectionKey());
        view.treeAddZoneNode(zone->collectionKey(), name, zone);
        zone->nd = zone->collectionKey();
        return zone;
    }
    // Places the listed row's device on the zone, as a drop does.
    DevicePtr place(const ZonePtr& zone, int row, int left, int top)
    {
        const DevicePtr d = view.core.rows.at(row).tag->Clone();
        d->key = state.NewDeviceKey();
        d->Width = d->Height = state.nDevSize;
        d->oldLeft = std::int16_t(left);
        d->oldTop = std::int16_t(top);
        d->bused = true;
        zone->devices.Add(d, d->key);
        view.core.rows.removeAt(row);
        state.SetEdited(true);
        return d;
    }
    QStringList listedNumbers() const
    {
        QStringList n;
        for (const DeviceListRow& r : view.core.rows)
            n << r.text;
        return n;
    }
    int countRows(const QString& where)
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "count");
        c.setDatabaseName(path(paths::Database));
        int n = -1;
        if (c.open()) {
            QSqlQuery q("select count(*) from deviceinfo where " + where, c);
            if (q.next())
                n = q.value(0).toInt();
        }
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("count");
        return n;
    }
};

} // namespace

TEST_F(MainLogicTest, StartUpOpensTheDatabaseAndAnEmptyProject)
{
    logic.Form_Load(1024, 768);
    EXPECT_EQ(state.m_NormalX, 1024);
    EXPECT_EQ(state.m_NormalY, 611);
    EXPECT_EQ(state.nDevSize, 16);
    ASSERT_EQ(view.panels.size(), 5);
    EXPECT_EQ(view.panels.first(), "1-Main building");
    EXPECT_EQ(state.colStartZone.Item("key3"), 9);
    EXPECT_EQ(view.treeNodeKeys(), QStringList { "root" });
    EXPECT_EQ(view.core.nodes.first().text, "Project1");
    EXPECT_TRUE(state.bNewPrj);
    EXPECT_FALSE(state.bEdited);
    EXPECT_TRUE(view.core.rows.isEmpty());
    // The project view: white, at the plan size.
    EXPECT_EQ(view.core.backColor, 0xFFFFFF);
    EXPECT_DOUBLE_EQ(view.core.canvasWidth, 1024);
    EXPECT_DOUBLE_EQ(view.core.canvasHeight, 611);
    logic.TimerProjectStatus_Timer();
    EXPECT_EQ(view.status[1], "Working Path: " + QDir::toNativeSeparators(path("Project1")));
    EXPECT_TRUE(boxes.isEmpty());

    // Closing an unchanged project asks nothing.
    EXPECT_TRUE(logic.Form_QueryUnload());
    EXPECT_TRUE(boxes.isEmpty());
    logic.Form_Unload();
    EXPECT_FALSE(db.isOpen());
}

TEST_F(MainLogicTest, DeviceListFiltersAndStartZoneOnTheDemoDatabase)
{
    logic.Form_Load(1280, 1024);
    // Panel 3 numbers its zones from 9: the list shows shifted numbers, the
    // zone filter the stored ones.
    view.panel = view.panels.at(2);
    ASSERT_TRUE(view.panel.startsWith("3-"));
    logic.CmbController_Click();
    EXPECT_EQ(view.zones.first(), "All");
    EXPECT_TRUE(view.zones.at(1).startsWith("1-")) << view.zones.at(1).toStdString();
    EXPECT_EQ(view.loops.first(), "All");
    const int all = countRows("controllerid = 3 and zonenumber <> 0");
    ASSERT_GT(all, 0);
    EXPECT_EQ(view.core.rows.size(), all);
    for (const DeviceListRow& r : view.core.rows) {
        EXPECT_GE(r.tag->ZoneNumber, 9);
        EXPECT_EQ(r.text.left(3).toInt(), r.tag->ZoneNumber) << r.text.toStdString();
        EXPECT_EQ(r.tag->ControllerID, 3);
        EXPECT_EQ(r.tag->ControllerType, 160);
    }

    struct {
        int loop; // index in the loop filter, 0 = All
        int zone; // index in the zone filter
        QString where;
        int shiftedZone; // 0: any
    } cases[] = {
        { 1, 0, "controllerid = 3 and zonenumber <> 0 and loopnumber = 1", 0 },
        { 0, 2, "controllerid = 3 and zonenumber = 2", 10 },
        { 2, 1, "controllerid = 3 and zonenumber = 1 and loopnumber = 2", 9 },
        { 0, 0, "controllerid = 3 and zonenumber <> 0", 0 },
    };
    for (const auto& c : cases) {
        view.loopFilter = view.loops.at(c.loop);
        view.zoneFilter = view.zones.at(c.zone);
        logic.CmbZone_Click();
        EXPECT_EQ(view.core.rows.size(), countRows(c.where)) << c.where.toStdString();
        for (const DeviceListRow& r : view.core.rows) {
            if (c.shiftedZone) {
                EXPECT_EQ(r.tag->ZoneNumber, c.shiftedZone);
            }
        }
    }

    // Panel 1 starts at 0: stored numbers. A placed device leaves the list
    // and is refreshed from the database.
    view.panel = view.panels.at(0);
    logic.CmbController_Click();
    const int panelOne = countRows("controllerid = 1 and zonenumber <> 0");
    ASSERT_EQ(view.core.rows.size(), panelOne);
    const ZonePtr zone = addZone("Ground");
    const DevicePtr placed = place(zone, 0, 10, 10);
    placed->Mark = "stale";
    state.SetEdited(false);
    logic.CmbLoop_Click();
    EXPECT_EQ(view.core.rows.size(), panelOne - 1);
    EXPECT_FALSE(listedNumbers().contains(placed->DeviceNumber));
    EXPECT_NE(placed->Mark, "stale");
    EXPECT_TRUE(state.bEdited);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainLogicTest, TreeClickShowsTheProjectOrAZone)
{
    logic.Form_Load(1024, 768);
    const ZonePtr zone = addZone("Hall");
    view.core.selectedNode = zone->collectionKey();
    logic.TVConstruct_Click();
    EXPECT_EQ(state.curZone, zone);
    EXPECT_EQ(view.refreshes, 1);

    // The root with a picture that is gone: shown blank, picture forgotten.
    state.strPrjPic = path("gone.bmp");
    view.core.pictureLoads = false;
    view.core.selectedNode = "root";
    const int homes = view.homes;
    logic.TVConstruct_Click();
    EXPECT_EQ(view.homes, homes + 1);
    EXPECT_EQ(state.curZone, nullptr);
    EXPECT_TRUE(state.strPrjPic.isEmpty());
    EXPECT_DOUBLE_EQ(view.core.canvasWidth, 1024);

    // A right click on no node: no menu. On a zone: shown first, then its menu.
    EXPECT_EQ(logic.TVConstruct_RightClick(QString()), TreeMenu::None);
    EXPECT_EQ(state.curZone, nullptr);
    EXPECT_EQ(logic.TVConstruct_RightClick(zone->collectionKey()), TreeMenu::EditZone);
    EXPECT_EQ(state.curZone, zone);
    EXPECT_EQ(logic.TVConstruct_RightClick("root"), TreeMenu::EditProject);

    // Edit zone cancelled: still counts as modified.
    view.core.selectedNode = zone->collectionKey();
    logic.TVConstruct_Click();
    state.SetEdited(false);
    logic.mnuEditZone_Click();
    EXPECT_EQ(view.dialogs.last(), "EditZone");
    EXPECT_TRUE(state.bEdited);
}

TEST_F(MainLogicTest, NoProjectNoSaveNoIssueNoZone)
{
    logic.Form_Load(1024, 768);
    addZone("Hall");
    state.SetEdited(true);
    answers = { IDNO };
    logic.ToolbarSystem_ButtonClick("delproject");
    EXPECT_TRUE(view.treeNodeKeys().isEmpty());
    EXPECT_EQ(state.colZones.Count(), 0);
    EXPECT_FALSE(state.bEdited);
    EXPECT_EQ(view.core.canvasClears, 1);
    boxes.clear();

    for (const char* key : { "saveproject", "descirbe", "delzone", "printzone", "delproject" })
        logic.ToolbarSystem_ButtonClick(key);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("Project1")));
    EXPECT_FALSE(QFileInfo::exists(path("Project/Server")));
    EXPECT_EQ(view.prints, 0);
    logic.ToolbarSystem_ButtonClick("newzone");
    EXPECT_EQ(boxes, QStringList { "Please create a project" });
    EXPECT_FALSE(view.dialogs.contains("AddZone"));
    logic.TimerProjectStatus_Timer();
    EXPECT_EQ(view.status[1], "");
}

TEST_F(MainLogicTest, SaveQuestionGuardsOpenDeleteAndClose)
{
    logic.Form_Load(1024, 768);
    const ZonePtr zone = addZone("Hall");
    state.SetEdited(true);

    // Open: a cancelled file dialog, then Cancel to the question, then a
    // file that is not a project: the project stays as it was each time.
    logic.ToolbarSystem_ButtonClick("openproject");
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_TRUE(qortest::writeFile(path("Other/config.xml"),
        "<project name=\"Other\" width=\"800\" height=\"600\" backpic=\"\"><zone name=\"Yard\" backcolor=\"0\" "
        "description=\"\" picpath=\"\" width=\"800\" height=\"600\" type=\"0\"/></project>"));
    ASSERT_TRUE(qortest::writeFile(path("Broken/config.xml"), "<project name=\"B\""));
    view.chosenFile = path("Other/config.xml");
    answers = { IDCANCEL };
    logic.ToolbarSystem_ButtonClick("openproject");
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(state.colZones.Item(1), zone);
    EXPECT_TRUE(state.bEdited);
    view.chosenFile = path("Broken/config.xml");
    answers = { IDNO };
    logic.ToolbarSystem_ButtonClick("openproject");
    EXPECT_EQ(state.colZones.Item(1), zone);
    EXPECT_EQ(view.treeNodeKeys(), (QStringList { "root", zone->collectionKey() }));
    EXPECT_TRUE(state.bEdited);

    // A save that fails is shown and stops the open.
    state.strPrjName = "Data"; // a folder of the program: cannot be saved
    boxes.clear();
    view.chosenFile = path("Other/config.xml");
    answers = { IDYES };
    logic.ToolbarSystem_ButtonClick("openproject");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(1).startsWith("Save project : Data error")) << boxes.at(1).toStdString();
    EXPECT_EQ(state.colZones.Item(1), zone);

    // ...and keeps the window open; No closes without saving.
    answers = { IDYES };
    EXPECT_FALSE(logic.Form_QueryUnload());
    answers = { IDNO };
    EXPECT_TRUE(logic.Form_QueryUnload());

    // Delete project: Cancel keeps it.
    answers = { IDCANCEL };
    logic.ToolbarSystem_ButtonClick("delproject");
    EXPECT_EQ(state.colZones.Count(), 1);

    // An open that goes through rebuilds the tree from the file.
    answers = { IDNO };
    logic.ToolbarSystem_ButtonClick("openproject");
    EXPECT_EQ(state.strPrjName, "Other");
    EXPECT_EQ(state.colZones.Item(1)->name, "Yard");
    EXPECT_EQ(view.treeNodeKeys(), (QStringList { "root", state.colZones.Item(1)->collectionKey() }));
    EXPECT_EQ(view.core.nodes.first().text, "Other");
    EXPECT_EQ(view.core.selectedNode, "root");
    EXPECT_FALSE(state.bEdited);
    EXPECT_FALSE(state.bNewPrj);
    logic.TimerProjectStatus_Timer();
    EXPECT_EQ(view.status[1], "Working Path: " + QDir::toNativeSeparators(path("Other")));
}

TEST_F(MainLogicTest, DeleteZoneReturnsItsDevicesAndShowsTheProject)
{
    logic.Form_Load(1024, 768);
    view.panel = view.panels.at(0);
    logic.CmbController_Click();
    const int listed = int(view.core.rows.size());
    const ZonePtr zone = addZone("Hall");
    place(zone, 0, 5, 5);
    place(zone, 0, 50, 5);
    view.core.selectedNode = zone->collectionKey();
    logic.TVConstruct_Click();
    // The canvas's Delete key returns the selected devices to the list.
    QStringList deleted;
    view.deleteAction = [&] {
        for (const DevicePtr& d : zone->seldevs) {
            deleted << d->DeviceNumber;
            zone->devices.Remove(d->key);
            d->key.clear();
            state.AddDevToList(d);
        }
        zone->seldevs.Clear();
    };
    state.SetEdited(false);
    logic.ToolbarSystem_ButtonClick("delzone");
    EXPECT_EQ(deleted.size(), 2);
    EXPECT_EQ(view.core.rows.size(), listed);
    EXPECT_EQ(state.colZones.Count(), 0);
    EXPECT_EQ(view.treeNodeKeys(), QStringList { "root" });
    EXPECT_EQ(view.core.selectedNode, "root");
    EXPECT_EQ(state.curZone, nullptr);
    EXPECT_TRUE(state.bEdited);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainLogicTest, IssueSavesThenReplacesTheServerFolder)
{
    logic.Form_Load(1024, 768);
    ASSERT_TRUE(qortest::writeFile(path("Project/Server/stale.xml"), "old"));
    view.panel = view.panels.at(0);
    logic.CmbController_Click();
    const ZonePtr zone = addZone("Hall");
    const DevicePtr d = place(zone, 0, 40, 30);
    logic.ToolbarSystem_ButtonClick("descirbe");
    EXPECT_EQ(boxes, QStringList { "Issue this project successful" });
    EXPECT_FALSE(state.bEdited);
    EXPECT_EQ(state.strPrjPath, path("Project1"));
    EXPECT_EQ(QDir(path("Project/Server")).entryList(QDir::Files), QStringList { "config.xml" });
    const QByteArray issued = read(path("Project/Server/config.xml"));
    EXPECT_EQ(issued, read(path("Project1/config.xml")));
    EXPECT_TRUE(issued.contains("devicenumber=\"" + d->DeviceNumber.toUtf8() + "\"")) << issued.toStdString();

    // A failed save issues nothing.
    boxes.clear();
    state.strPrjPath = path("gone/away");
    state.SetEdited(true);
    logic.ToolbarSystem_ButtonClick("descirbe");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Save project")) << boxes.first().toStdString();
    EXPECT_EQ(read(path("Project/Server/config.xml")), issued);

    // A project that lives in the server folder is saved there, and the
    // user is told that this save is all the issue does.
    boxes.clear();
    state.strPrjPath = path("Project/Server");
    logic.ToolbarSystem_ButtonClick("descirbe");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("This project is the server's project folder "
        + QDir::toNativeSeparators(QDir(path("Project/Server")).canonicalPath())))
        << boxes.first().toStdString();
    EXPECT_FALSE(state.bEdited);
    boxes.clear();

    // A project folder holding the server folder is refused.
    state.strPrjPath = path("Project");
    logic.ToolbarSystem_ButtonClick("descirbe");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Failed to issue this project")) << boxes.first().toStdString();
    EXPECT_EQ(read(path("Project/Server/config.xml")), issued);
}

// The designer's own messages are read from the language file like every
// other text, and their boxes take the language's title.
TEST_F(MainLogicTest, OwnMessagesComeFromTheLanguageFile)
{
    ASSERT_TRUE(qortest::writeFile(path("Language/Test.ini"),
        "[gph]\ngc_StrMsgTitle=Hinweis\nmc_StrPrintFail=Nicht gedruckt\nmc_StrFailIssuePrj=Nicht ausgegeben\n"
        "mc_StrIssueNested=%1 liegt ineinander\nmc_StrSavePrj=Sichern\nmc_StrError=Fehler\n"
        "mc_StrPrjFolderFail=Ordner %1 fehlt\n"));
    LoadLanguage(texts, "Test");
    logic.Form_Load(1024, 768);
    state.curZone = addZone("Hall");
    view.printWorks = false;
    logic.ToolbarSystem_ButtonClick("printzone");
    state.bNewPrj = false;
    state.strPrjPath = path("gone/away");
    logic.ToolbarSystem_ButtonClick("saveproject");
    state.strPrjPath = path("Project");
    ASSERT_TRUE(QDir().mkpath(state.strPrjPath));
    logic.ToolbarSystem_ButtonClick("descirbe");
    const QStringList expected { "Nicht gedruckt",
        "Sichern : Project1 Fehler\nOrdner " + QDir::toNativeSeparators(path("gone/away")) + " fehlt",
        "Nicht ausgegeben\n" + QDir::toNativeSeparators(QFileInfo(path("Project")).canonicalFilePath())
            + "/Server liegt ineinander" };
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(titles, QStringList(3, "Hinweis"));
}

TEST_F(MainLogicTest, ZoomAlignAndSizeTools)
{
    logic.Form_Load(1024, 768);
    // Canvas tools.
    EXPECT_EQ(logic.ToolbarZoom_ButtonClick("zoomin", true), CanvasTool::ZoomIn);
    EXPECT_EQ(view.status[2], "Zooming in the canvas... ");
    EXPECT_EQ(logic.ToolbarZoom_ButtonClick("zoomin", false), CanvasTool::Select);
    EXPECT_EQ(view.status[2], "   ");
    EXPECT_EQ(logic.ToolbarZoom_ButtonClick("move", true), CanvasTool::Move);
    EXPECT_EQ(view.status[2], "Moving the canvas... ");
    EXPECT_EQ(logic.ToolbarZoom_ButtonClick("zoomout", true), CanvasTool::ZoomOut);
    EXPECT_EQ(view.tool, CanvasTool::ZoomOut);

    // Device information switch.
    logic.menuzoomsub_Click(1);
    EXPECT_TRUE(state.bShowDevMsg);
    EXPECT_EQ(view.deviceInfoCaption, "Hide device message");
    logic.menuzoomsub_Click(1);
    EXPECT_FALSE(state.bShowDevMsg);
    EXPECT_EQ(view.deviceInfoHides, 1);
    EXPECT_EQ(view.deviceInfoCaption, "Show device message");

    // Without a zone: zoom and sizes do nothing.
    logic.menuzoomsubsub_Click(2);
    logic.ToolbarSize_ButtonMenuClick("smallsize");
    EXPECT_EQ(state.nDevSize, 16);
    EXPECT_EQ(view.refreshes, 0);

    const ZonePtr zone = addZone("Hall");
    state.curZone = zone;
    logic.menuzoomsubsub_Click(3);
    EXPECT_FLOAT_EQ(zone->scaling, 2.0f);
    EXPECT_FLOAT_EQ(zone->oldscaling, 1.0f);
    EXPECT_EQ(view.refreshes, 1);

    // Small with no selection: later drops take 8 pixels, nothing changes.
    logic.ToolbarSize_ButtonMenuClick("smallsize");
    EXPECT_EQ(state.nDevSize, 8);

    // Align rights at zoom 2 against a 32-pixel reference.
    auto ref = std::make_shared<ClsDevice>();
    ref->key = "key1001";
    ref->Width = ref->Height = 32;
    ref->oldLeft = 100;
    ref->oldTop = 40;
    auto dev = std::make_shared<ClsDevice>();
    dev->key = "key1002";
    dev->Width = dev->Height = 16;
    dev->oldLeft = 10;
    dev->oldTop = 10;
    zone->devices.Add(ref, ref->key);
    zone->devices.Add(dev, dev->key);
    zone->seldevs.Add(dev, "key1");
    zone->seldevs.Add(ref, "key2");
    // No reference yet: nothing moves, the plan is still redrawn.
    const int draws = view.draws;
    logic.ToolbarSize_ButtonClick("right");
    EXPECT_EQ(dev->oldLeft, 10);
    EXPECT_EQ(view.draws, draws + 1);
    zone->lastseldev = ref;
    logic.ToolbarSize_ButtonClick("right");
    EXPECT_EQ(dev->oldLeft, 108); // (200 + 32 - 16) / 2
    logic.ToolbarSize_ButtonClick("vcenter");
    EXPECT_EQ(dev->oldTop, 44); // (80 + 8) / 2
    logic.ToolbarSize_ButtonClick("bothsize");
    EXPECT_EQ(dev->Width, 32);

    // Custom size cancelled: the selection still takes the present size.
    logic.ToolbarSize_ButtonMenuClick("customsize");
    EXPECT_EQ(view.dialogs.last(), "IconSize");
    EXPECT_EQ(dev->Width, 8);
    EXPECT_EQ(ref->Height, 8);

    logic.ToolbarSize_ButtonClick("deldev");
    EXPECT_EQ(view.deletes, 1);
}
