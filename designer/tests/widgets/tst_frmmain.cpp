#include "../DemoHomeFixture.h"
#include "../ManyZonesProject.h"
#include "DesignerCanvas.h"
#include "DeviceDrag.h"
#include "FrmAddPrj.h"
#include "FrmAddZone.h"
#include "FrmMain.h"

#include "DemoDatabase.h"
#include "DeviceImageLists.h"
#include "MessageBox.h"
#include "ModBitmap.h"
#include "ModPublic.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

using namespace qor;
using namespace qor::designer;

namespace {

// The designer's main window, offscreen, on the demo database in a program
// folder of its own.
class MainWindowTest : public DemoHomeFixture
{
protected:
    ModLng texts = ModLng::english();
    ModPublic state;
    std::unique_ptr<FrmMain> window;

    void SetUp() override
    {
        DemoHomeFixture::SetUp();
        window = std::make_unique<FrmMain>(state, texts);
        window->Form_Load();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        DemoHomeFixture::TearDown();
    }
    // The dialog of that kind on show: a closed one is deleted later.
    template <typename Dialog> Dialog* shownDialog() const
    {
        for (Dialog* dialog : window->findChildren<Dialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    void addZone(const QString& name)
    {
        window->action("newzone")->trigger();
        auto* dialog = shownDialog<FrmAddZone>();
        ASSERT_TRUE(dialog);
        dialog->Text1->setText(name);
        dialog->CmdOK->click();
    }
    void choosePanel(int index)
    {
        window->CmbController->setCurrentIndex(index);
        emit window->CmbController->activated(index);
    }
    // Opens a project file as the user does, through the open dialog.
    void openProject(const QString& file)
    {
        window->action("openproject")->trigger();
        auto* dialog = window->findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        emit dialog->fileSelected(file);
        dialog->close();
    }
    // Drags the list row onto the plan's viewport point, as the mouse does.
    bool drop(int row, QPoint at)
    {
        const DevicePtr device = window->deviceOfRow(window->LVDevice->topLevelItem(row));
        if (!device)
            return false;
        std::unique_ptr<QMimeData> data(DeviceDrag::mimeData(device));
        QWidget* viewport = window->canvas()->viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent dropEvent(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropEvent);
        return dropEvent.isAccepted();
    }
};

} // namespace

TEST_F(MainWindowTest, FromStartThroughAZoneADropAMoveSaveAndIssue)
{
    EXPECT_EQ(window->windowTitle(), "QorKyn2.0 Graphic Designer");
    EXPECT_EQ(window->treeNodeKeys(), QStringList { "root" });
    EXPECT_EQ(window->TVConstruct->topLevelItem(0)->text(0), "Project1");
    EXPECT_EQ(window->CmbController->count(), 5);
    EXPECT_EQ(window->CmbController->currentIndex(), -1);
    EXPECT_EQ(window->LVDevice->topLevelItemCount(), 0);
    EXPECT_EQ(window->LVDevice->headerItem()->text(7), "Description");
    EXPECT_EQ(window->StatusPanel1->text(), "Working Path: " + QDir::toNativeSeparators(home + "/Project1"));

    addZone("Hall");
    ASSERT_EQ(state.colZones.Count(), 1);
    const ZonePtr zone = state.colZones.Item(1);
    EXPECT_EQ(state.curZone, zone);
    EXPECT_EQ(window->treeSelectedKey(), zone->collectionKey());
    EXPECT_TRUE(window->action("saveproject")->isEnabled());

    choosePanel(0);
    const int listed = window->LVDevice->topLevelItemCount();
    ASSERT_GT(listed, 1);
    EXPECT_EQ(window->CmbZone->currentText(), "All");
    EXPECT_EQ(window->CmbLoop->currentText(), "All");
    const DevicePtr first = window->deviceOfRow(window->LVDevice->topLevelItem(0));
    ASSERT_TRUE(drop(0, QPoint(100, 80)));
    ASSERT_EQ(zone->devices.Count(), 1);
    const DevicePtr placed = zone->devices.Item(1);
    EXPECT_EQ(placed->DeviceNumber, first->DeviceNumber);
    EXPECT_EQ(window->LVDevice->topLevelItemCount(), listed - 1);
    EXPECT_TRUE(placed->Selected);

    const int left = placed->oldLeft;
    QTest::keyClick(window->canvas(), Qt::Key_Right);
    EXPECT_EQ(placed->oldLeft, left + 1);

    window->action("saveproject")->trigger();
    EXPECT_FALSE(state.bEdited);
    EXPECT_FALSE(window->action("saveproject")->isEnabled());
    const QByteArray saved = read(home + "/Project1/config.xml");
    ASSERT_FALSE(saved.isEmpty());

    ASSERT_TRUE(QDir().mkpath(home + "/Project/Server"));
    ASSERT_TRUE(QFile(home + "/Project/Server/previous.xml").open(QIODevice::WriteOnly));
    window->action("descirbe")->trigger();
    EXPECT_EQ(boxes, QStringList { "Issue this project successful" });
    EXPECT_EQ(QDir(home + "/Project/Server").entryList(QDir::Files), QStringList { "config.xml" });
    const QString size = QStringLiteral("width=\"%1\" height=\"%2\"").arg(state.m_NormalX).arg(state.m_NormalY);
    const QString expected
        // The demo site's panels 2 and 3 form a panel network, which the
        // project names for the monitoring client.
        = QStringLiteral("<project name=\"Project1\" %1 backpic=\"\" network=\"2 3\">"
                         "<zone name=\"Hall\" backcolor=\"-2147483643\" description=\"\" picpath=\"\" %1 type=\"0\">"
                         "<device controllerid=\"1\" devicenumber=\"%2\" deviceTypeid=\"%3\" devicetypename=\"%4\" "
                         "devprop=\"%5\" height=\"16\" imageid=\"%6\" left=\"%7\" loopnumber=\"%8\" mark=\"%9\" "
                         "onecode=\"%10\" top=\"%11\" width=\"16\" zonenumber=\"%12\" hideico=\"false\" "
                         "controllertype=\"25\"/></zone></project>")
              .arg(size, placed->DeviceNumber)
              .arg(placed->DeviceTypeID)
              .arg(placed->DeviceTypeName)
              .arg(placed->DevProp)
              .arg(placed->ImageID)
              .arg(left + 1)
              .arg(placed->LoopNumber)
              .arg(placed->Mark)
              .arg(placed->OneCode)
              .arg(placed->oldTop)
              .arg(placed->ZoneNumber);
    EXPECT_EQ(QString::fromUtf8(read(home + "/Project/Server/config.xml")), expected);
    EXPECT_EQ(read(home + "/Project/Server/config.xml"), saved);
}

// A project of more zones than 16 bits can number, opened as the user opens
// one: every zone gets a node of its own in the tree, and the last one shows
// its zone with its device and is deleted by itself.
TEST_F(MainWindowTest, OpensAProjectOfMoreZonesThanSixteenBitsCanNumber)
{
    constexpr int zones = 40000;
    const QString file = home + "/Big/config.xml";
    ASSERT_TRUE(QDir().mkpath(home + "/Big"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(manyZonesProjectXml(zones, { { zones, "004002" } }));
    }
    state.SetEdited(false);
    window->action("openproject")->trigger();
    auto* dialog = window->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    emit dialog->fileSelected(file);
    dialog->close();

    ASSERT_EQ(state.colZones.Count(), zones);
    QTreeWidgetItem* root = window->TVConstruct->topLevelItem(0);
    ASSERT_EQ(root->childCount(), zones);
    QSet<QString> keys;
    for (int i = 0; i < zones; ++i)
        keys.insert(root->child(i)->data(0, Qt::UserRole).toString());
    EXPECT_EQ(keys.size(), zones);

    QTreeWidgetItem* last = root->child(zones - 1);
    EXPECT_EQ(last->text(0), "Z40000");
    window->TVConstruct->scrollToItem(last);
    QTest::mouseClick(window->TVConstruct->viewport(), Qt::LeftButton, Qt::NoModifier,
        window->TVConstruct->visualItemRect(last).center());
    ASSERT_TRUE(state.curZone);
    EXPECT_EQ(state.curZone, state.colZones.Item(zones));
    EXPECT_EQ(state.curZone->name, "Z40000");
    ASSERT_EQ(state.curZone->devices.Count(), 1);
    EXPECT_EQ(state.curZone->devices.Item(1)->DeviceNumber, "004002");

    const QString lastKey = state.curZone->collectionKey();
    window->action("delzone")->trigger();
    EXPECT_EQ(state.colZones.Count(), zones - 1);
    EXPECT_EQ(root->childCount(), zones - 1);
    EXPECT_FALSE(window->treeNodeZone(lastKey));
    EXPECT_EQ(window->treeNodeZone(state.colZones.Item(zones - 1)->collectionKey()), state.colZones.Item(zones - 1));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainWindowTest, ClosingAsksForModifiedProjectsAndKeepsTheWindowOnAFailedSave)
{
    QSignalSpy closed(window.get(), &FrmMain::closed);
    addZone("Hall");
    // A project named after a folder of the program cannot be saved: the
    // failure is shown and the window stays.
    state.strPrjName = "Language";
    answers = { IDYES };
    EXPECT_FALSE(window->close());
    EXPECT_EQ(closed.size(), 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0), texts.mc_StrIfSavePrj);
    EXPECT_TRUE(boxes.at(1).startsWith("Save project : Language error")) << boxes.at(1).toStdString();
    // No: the window closes and nothing is saved.
    answers = { IDNO };
    EXPECT_TRUE(window->close());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home + "/Language/config.xml"));
}

TEST_F(MainWindowTest, ZoomButtonsExcludeOneAnother)
{
    QAction* move = window->action("move");
    QAction* zoomIn = window->action("zoomin");
    QAction* zoomOut = window->action("zoomout");
    zoomOut->trigger();
    EXPECT_TRUE(zoomOut->isChecked());
    EXPECT_EQ(window->StatusPanel2->text(), "Zooming out the canvas... ");
    zoomIn->trigger();
    EXPECT_TRUE(zoomIn->isChecked());
    EXPECT_FALSE(zoomOut->isChecked());
    EXPECT_FALSE(move->isChecked());
    EXPECT_EQ(window->logic().tool(), CanvasTool::ZoomIn);
    zoomIn->trigger();
    EXPECT_FALSE(zoomIn->isChecked());
    EXPECT_EQ(window->logic().tool(), CanvasTool::Select);
    EXPECT_EQ(window->StatusPanel2->text(), "   ");

    // The tree's root shows the project view; the device information switch
    // changes its caption.
    window->menuzoomsub1->trigger();
    EXPECT_EQ(window->menuzoomsub1->text(), "Hide device message");
    window->menuzoomsub1->trigger();
    EXPECT_EQ(window->menuzoomsub1->text(), "Show device message");
}

// The canvas menu takes the release of the right press that opened it; the
// plan must go on taking clicks after the menu is used or dismissed.
TEST_F(MainWindowTest, PlanTakesClicksAfterItsMenu)
{
    addZone("Hall");
    const ZonePtr zone = state.curZone;
    choosePanel(0);
    ASSERT_TRUE(drop(0, QPoint(100, 80)));
    ASSERT_TRUE(drop(0, QPoint(200, 80)));
    ASSERT_EQ(zone->devices.Count(), 2);
    const DevicePtr first = zone->devices.Item(1);
    const DevicePtr second = zone->devices.Item(2);
    ASSERT_TRUE(second->Selected);
    QWidget* plan = window->canvas()->viewport();
    const auto centre = [&](const DevicePtr& d) {
        return window->canvas()->viewportPoint(window->canvas()->controller().editor().iconRect(*d).center());
    };

    // Dismissed with Escape, then a zoom factor chosen from it.
    QTest::mousePress(plan, Qt::RightButton, {}, QPoint(300, 200));
    ASSERT_TRUE(window->menuzoom->isVisible());
    QTest::keyClick(window->menuzoom, Qt::Key_Escape);
    ASSERT_FALSE(window->menuzoom->isVisible());
    QTest::mouseClick(plan, Qt::LeftButton, {}, centre(first));
    EXPECT_TRUE(first->Selected);
    EXPECT_FALSE(second->Selected);

    QTest::mousePress(plan, Qt::RightButton, {}, QPoint(300, 200));
    ASSERT_TRUE(window->menuzoom->isVisible());
    window->action("zoom3")->trigger();
    window->menuzoom->hide();
    EXPECT_EQ(zone->scaling, 2.0f);
    QTest::mouseClick(plan, Qt::LeftButton, {}, centre(second));
    EXPECT_TRUE(second->Selected);
    EXPECT_FALSE(first->Selected);
    // A drag still moves the selection.
    const int left = second->oldLeft;
    const QPoint from = centre(second);
    QTest::mousePress(plan, Qt::LeftButton, {}, from);
    QTest::mouseMove(plan, from + QPoint(40, 0));
    QTest::mouseRelease(plan, Qt::LeftButton, {}, from + QPoint(40, 0));
    EXPECT_EQ(second->oldLeft, left + 20);
}

// Deleted devices come back into the device list in its order: by device
// number, or by the column the user chose. A deleted zone leaves nothing of
// itself in the status bar.
TEST_F(MainWindowTest, DeviceListOrderAndStatusAfterDeletes)
{
    const auto column = [this](int c) {
        QStringList texts;
        for (int i = 0; i < window->LVDevice->topLevelItemCount(); ++i)
            texts << window->LVDevice->topLevelItem(i)->text(c);
        return texts;
    };
    const auto sorted = [](QStringList texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    addZone("Hall");
    EXPECT_EQ(window->StatusPanel2->text(), "Zone Hall Zoom:100%   ");
    choosePanel(0);
    ASSERT_GT(window->LVDevice->topLevelItemCount(), 6);
    ASSERT_EQ(column(0), sorted(column(0)));
    ASSERT_TRUE(drop(0, QPoint(100, 80)));
    ASSERT_TRUE(drop(4, QPoint(200, 80)));
    QTest::keyClick(window->canvas(), Qt::Key_Delete);
    EXPECT_EQ(state.curZone->devices.Count(), 1);
    EXPECT_EQ(column(0), sorted(column(0)));

    // By the user's column: the device type names.
    emit window->LVDevice->header()->sectionClicked(1);
    ASSERT_EQ(column(1), sorted(column(1)));
    ASSERT_TRUE(drop(0, QPoint(300, 80)));
    window->action("delzone")->trigger();
    EXPECT_EQ(state.colZones.Count(), 0);
    EXPECT_EQ(column(1), sorted(column(1)));
    EXPECT_EQ(window->StatusPanel2->text(), "   ");
    EXPECT_TRUE(boxes.isEmpty());
}

// Issued from the content an issue replaced (Project/Server.previous), the
// project would be swapped for the server's old content under the open
// window. The issue is refused with its reason and both folders stay as they
// were; renamed, the project is saved into a folder of its own and issued
// from there, and what it replaces is kept in turn.
TEST_F(MainWindowTest, IssueFromTheKeptPreviousContentIsRefusedUntilRenamed)
{
    const QString server = home + "/Project/Server";
    const QString previous = home + "/Project/Server.previous";
    addZone("Hall");
    window->action("descirbe")->trigger();
    addZone("Stairs");
    window->action("descirbe")->trigger();
    ASSERT_EQ(boxes, QStringList(2, "Issue this project successful"));
    const QByteArray first = read(previous + "/config.xml");
    const QByteArray second = read(server + "/config.xml");
    ASSERT_TRUE(first.contains("\"Hall\"") && !first.contains("\"Stairs\"")) << first.toStdString();
    ASSERT_TRUE(second.contains("\"Stairs\"")) << second.toStdString();

    boxes.clear();
    openProject(previous + "/config.xml");
    ASSERT_EQ(state.colZones.Count(), 1);
    window->action("descirbe")->trigger();
    EXPECT_EQ(boxes,
        QStringList { "Failed to issue this project\n"
            + texts.mc_StrIssuePrevious.arg(QDir::toNativeSeparators(QFileInfo(previous).canonicalFilePath())) });
    EXPECT_EQ(read(previous + "/config.xml"), first);
    EXPECT_EQ(QDir(previous).entryList(QDir::Files), QStringList { "config.xml" });
    EXPECT_EQ(read(server + "/config.xml"), second);
    EXPECT_TRUE(QFileInfo(state.strPrjPath + "/config.xml").isFile());

    window->action("mnuEditProject")->trigger();
    auto* dialog = shownDialog<FrmAddPrj>();
    ASSERT_TRUE(dialog);
    dialog->Text1->setText("Rollback");
    dialog->CmdOK->click();
    boxes.clear();
    window->action("descirbe")->trigger();
    EXPECT_EQ(boxes, QStringList { "Issue this project successful" });
    EXPECT_EQ(state.strPrjPath, home + "/Rollback");
    const QByteArray rolledBack = read(server + "/config.xml");
    EXPECT_TRUE(rolledBack.startsWith("<project name=\"Rollback\"")) << rolledBack.toStdString();
    EXPECT_TRUE(rolledBack.contains("\"Hall\"") && !rolledBack.contains("\"Stairs\"")) << rolledBack.toStdString();
    EXPECT_EQ(read(previous + "/config.xml"), second);
}

// A new project saved into a folder that holds another asks whether to
// replace it. No is the person's own answer: nothing is written and nothing
// more is said, whether the save came from Save, Issue or the close prompt
// (the window then stays open with the work in it).
TEST_F(MainWindowTest, DecliningToReplaceAProjectSaysNothingMore)
{
    addZone("Hall");
    const QString taken = home + "/Project1/config.xml";
    ASSERT_TRUE(qortest::writeFile(taken, "<project name=\"other\"/>"));
    const QString question = texts.mc_StrPrjFolderTaken.arg(QDir::toNativeSeparators(home + "/Project1"));
    QSignalSpy closed(window.get(), &FrmMain::closed);
    struct {
        const char* command;
        std::deque<int> answers;
        QStringList boxes;
    } cases[] = {
        { "saveproject", { IDNO }, { question } },
        { "descirbe", { IDNO }, { question } },
        { "close", { IDYES, IDNO }, { texts.mc_StrIfSavePrj, question } },
    };
    for (const auto& c : cases) {
        boxes.clear();
        answers = c.answers;
        if (QLatin1String(c.command) == QLatin1String("close"))
            EXPECT_FALSE(window->close());
        else
            window->action(c.command)->trigger();
        EXPECT_EQ(boxes, c.boxes) << c.command;
        EXPECT_EQ(read(taken), "<project name=\"other\"/>") << c.command;
        EXPECT_TRUE(state.bEdited) << c.command;
        EXPECT_TRUE(state.bNewPrj) << c.command;
    }
    EXPECT_EQ(closed.size(), 0);
    EXPECT_FALSE(QFileInfo::exists(home + "/Project/Server"));
}

// The device list shows each device's icon as the plan draws it: the key
// colour shows through, every other pixel is opaque.
TEST_F(MainWindowTest, DeviceListIconsShowTheKeyColourThrough)
{
    window.reset();
    ASSERT_TRUE(QDir().mkpath(home + "/Data"));
    for (const char* file : { DeviceImageLists::IconsFile, DeviceImageLists::StatesFile })
        ASSERT_TRUE(QFile::copy(qortest::sourceDir() + "/Data/" + file, home + "/Data/" + file)) << file;
    window = std::make_unique<FrmMain>(state, texts);
    window->Form_Load();
    window->show();
    DeviceImageLists icons;
    ASSERT_TRUE(icons.load(home + "/Data"));

    addZone("Hall");
    choosePanel(0);
    ASSERT_GT(window->LVDevice->topLevelItemCount(), 0);
    int transparent = 0;
    for (int row = 0; row < window->LVDevice->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = window->LVDevice->topLevelItem(row);
        const DevicePtr device = window->deviceOfRow(item);
        ASSERT_TRUE(device);
        const QImage shown = item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(16, 16));
        const QImage source = icons.icon(device->ImageID == 0 ? 1 : device->ImageID);
        const QImage keyed = KeyedBitmap(source, 16, 16, kIconKeyColour);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb p = shown.pixel(x, y);
                ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << row << " " << x << "," << y;
                ASSERT_FALSE(qAlpha(p) == 255 && (p & RGB_MASK) == (kIconKeyColour & RGB_MASK)) << row;
                ASSERT_EQ(qAlpha(p), qAlpha(keyed.pixel(x, y))) << row << " " << x << "," << y;
                transparent += qAlpha(p) == 0;
            }
        }
    }
    EXPECT_GT(transparent, 0);
}
