#include "../DemoHomeFixture.h"
#include "DesignerCanvas.h"
#include "DeviceDrag.h"
#include "FrmAddZone.h"
#include "FrmMain.h"

#include "DemoDatabase.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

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
    void addZone(const QString& name)
    {
        window->action("newzone")->trigger();
        auto* dialog = window->findChild<FrmAddZone*>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->isVisible());
        dialog->Text1->setText(name);
        dialog->CmdOK->click();
    }
    void choosePanel(int index)
    {
        window->CmbController->setCurrentIndex(index);
        emit window->CmbController->activated(index);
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
        = QStringLiteral("<project name=\"Project1\" %1 backpic=\"\">"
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
