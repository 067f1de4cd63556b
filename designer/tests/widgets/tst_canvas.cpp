/*
 * Widget tests of the designer canvas, driven by Qt events sent to it: drags from a device list,
 * mouse clicks and drags, arrow and Delete keys, scroll bars, zoom, painting, the signals for the
 * main window and the device tip. The fixture builds a 600x400 white zone, makes it current and
 * shows it on a 300x200 canvas. The tests then place 16x16 devices straight into the zone and
 * check the records, the shared state and the fake view. DeviceList plays the main window's list:
 * it hands out drag data for a row and takes the row away once deviceDropped names its device.
 */
#include "../ProjectFixture.h"

#include "DesignerCanvas.h"
#include "DeviceDrag.h"
#include "FrmDevice.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace qor;
using namespace qor::designer;

namespace {

// The device list as the main window keeps it: one row per device still to
// be placed, the record in the row, a drag started from the pressed row.
class DeviceList : public QTreeWidget
{
public:
    void add(const DevicePtr& d)
    {
        // The row shows only the device number; the record itself lives in rows, keyed by the
        // item.
        auto* item = new QTreeWidgetItem(this, QStringList { d->DeviceNumber });
        rows.insert(item, d);
    }
    // A row index with no item gives a null device, and DeviceDrag::mimeData returns nullptr for
    // that.
    QMimeData* dragDataOf(int row) const { return DeviceDrag::mimeData(rows.value(topLevelItem(row))); }
    // Finds the row by pointer equality and deletes its item, which also removes it from the tree.
    // A device that has no row leaves the list as it was.
    void take(const DevicePtr& d)
    {
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (it.value() == d) {
                delete it.key();
                rows.erase(it);
                return;
            }
        }
    }
    QHash<QTreeWidgetItem*, DevicePtr> rows;
};

class CanvasWidget : public ProjectFixture
{
protected:
    ModLng texts = ModLng::english();
    std::unique_ptr<DesignerCanvas> canvas;
    ZonePtr zone;

    void SetUp() override
    {
        ProjectFixture::SetUp();
        // This plan size is what the scroll bars span: the maximum is 600 minus the viewport
        // width.
        state.m_NormalX = 600;
        state.m_NormalY = 400;
        zone = addZone("Hall");
        zone->backcolor = 0xFFFFFF;
        canvas = std::make_unique<DesignerCanvas>(state, texts);
        canvas->resize(300, 200);
        canvas->show();
        // The zone is made current before RefreshZone, so the refresh shows this zone.
        state.curZone = zone;
        canvas->controller().RefreshZone();
    }
    void TearDown() override
    {
        // The canvas was built on the fixture's state, so it goes first, before the base teardown
        // clears that state.
        canvas.reset();
        ProjectFixture::TearDown();
    }
    QWidget* viewport() const { return canvas->viewport(); }

    DevicePtr place(const QString& number, int left, int top)
    {
        auto d = addDevice(zone, number, 0);
        // Positions are stored as 16-bit numbers, so the test values are narrowed here.
        d->oldLeft = std::int16_t(left);
        d->oldTop = std::int16_t(top);
        d->Width = 16;
        d->Height = 16;
        return d;
    }

    // A drag over the canvas's viewport, dropped at `at`; whether the
    // canvas took the drag when it entered.
    bool dragOnto(QMimeData* data, QPoint at)
    {
        // Enter, move and drop arrive in the order of a real drag. Only the enter's acceptance is
        // reported; the drop's effect is checked on the zone.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &enter);
        const bool entered = enter.isAccepted();
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &drop);
        return entered;
    }
};

} // namespace

TEST_F(CanvasWidget, DragFromTheDeviceListOntoThePlan)
{
    DeviceList list;
    auto listed = std::make_shared<ClsDevice>();
    listed->DeviceNumber = "001002";
    list.add(listed);
    list.show();
    QObject::connect(canvas.get(), &DesignerCanvas::deviceDropped, [&list](const DevicePtr& d) { list.take(d); });

    canvas->horizontalScrollBar()->setValue(100);
    ASSERT_EQ(canvas->controller().drawing().hScroll(), 100);
    std::unique_ptr<QMimeData> data(list.dragDataOf(0));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(DeviceDrag::MimeType));
    // The canvas scrolls by 100, so the drop at (50, 60) falls at (150, 60) on the plan. The
    // device is stored at (137, 47), 13 less on each axis.
    EXPECT_TRUE(dragOnto(data.get(), QPoint(50, 60)));

    ASSERT_EQ(zone->devices.Count(), 1);
    const DevicePtr placed = zone->devices.Item(1);
    EXPECT_EQ(placed->DeviceNumber, "001002");
    // The drop point on the canvas is the viewport point plus the scroll.
    EXPECT_EQ(placed->oldLeft, 137);
    EXPECT_EQ(placed->oldTop, 47);
    EXPECT_TRUE(placed->Selected);
    EXPECT_EQ(zone->lastseldev, placed);
    // The canvas's deviceDropped signal reached the list, and the list took the dragged row away.
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(state.bEdited);
}

TEST_F(CanvasWidget, OnlyTheDesignersOwnListCanDrop)
{
    QMimeData foreign;
    // The mime type alone is not enough: data carrying a device number that was not made by
    // DeviceDrag::mimeData is refused at enter.
    foreign.setData(DeviceDrag::MimeType, "001002");
    EXPECT_FALSE(dragOnto(&foreign, QPoint(50, 60)));
    QMimeData text;
    text.setText("001002");
    EXPECT_FALSE(dragOnto(&text, QPoint(50, 60)));
    EXPECT_TRUE(zone->devices.isEmpty());
    EXPECT_EQ(DeviceDrag::device(&foreign), nullptr);
    EXPECT_EQ(DeviceDrag::mimeData(nullptr), nullptr);
}

TEST_F(CanvasWidget, BesideASmallPlanNothingIsPressedOrDropped)
{
    // With a plan 100 pixels wide, x = 150 lies beside the plan and x = 90 lies on it. Only the
    // second drop adds a device, and the click beside the plan edits nothing.
    zone->aWidth = 100; // narrower than the view
    canvas->controller().RefreshZone();
    place("001001", 20, 30);
    DeviceList list;
    list.add(std::make_shared<ClsDevice>());
    std::unique_ptr<QMimeData> data(list.dragDataOf(0));
    dragOnto(data.get(), QPoint(150, 60));
    EXPECT_EQ(zone->devices.Count(), 1);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
    EXPECT_FALSE(state.bEdited);
    dragOnto(data.get(), QPoint(90, 60));
    EXPECT_EQ(zone->devices.Count(), 2);
}

TEST_F(CanvasWidget, DropWithoutAZoneTellsTheUserAndKeepsTheRow)
{
    state.curZone = nullptr;
    // The drag is still taken on enter; the drop shows the message and sends no deviceDropped, so
    // the row stays.
    canvas->controller().clearCanvas(); // a project without zones
    DeviceList list;
    list.add(std::make_shared<ClsDevice>());
    QObject::connect(canvas.get(), &DesignerCanvas::deviceDropped, [&list](const DevicePtr& d) { list.take(d); });
    std::unique_ptr<QMimeData> data(list.dragDataOf(0));
    EXPECT_TRUE(dragOnto(data.get(), QPoint(50, 60)));
    EXPECT_EQ(boxes, QStringList({ "Please select a zone or create a zone" }));
    EXPECT_EQ(list.topLevelItemCount(), 1);
}

TEST_F(CanvasWidget, ClickSelectsArrowsMoveDeleteGivesBack)
{
    auto d = place("001001", 20, 30);
    d->ControllerID = 1;
    // The device's controller is 1, as in the filter's first entry. Delete gives the device back
    // as one row of the fake view, and the view is sorted once, with 0.
    view.filter = { "1-Main", "All", "All" };

    // (28, 38) lies inside the 16x16 icon that spans (20, 30) to (36, 46).
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(28, 38));
    ASSERT_TRUE(d->Selected);
    QTest::keyClick(canvas.get(), Qt::Key_Right);
    QTest::keyClick(canvas.get(), Qt::Key_Down);
    QTest::keyClick(canvas.get(), Qt::Key_Down);
    // Each arrow key moves the device by one pixel: one Right and two Down take (20, 30) to (21,
    // 32).
    EXPECT_EQ(d->oldLeft, 21);
    EXPECT_EQ(d->oldTop, 32);
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    EXPECT_TRUE(zone->devices.isEmpty());
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0].tag, d);
    EXPECT_EQ(view.sorts, QList<int> { 0 });
}

TEST_F(CanvasWidget, MouseDragsMoveAndResize)
{
    auto d = place("001001", 20, 30);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(28, 38));
    ASSERT_TRUE(d->Selected);
    // Move by 30, 10.
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(28, 38));
    QTest::mouseMove(viewport(), QPoint(58, 48));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(58, 48));
    // Pressing on the selected icon and moving by (30, 10) takes (20, 30) to (50, 40).
    EXPECT_EQ(d->oldLeft, 50);
    EXPECT_EQ(d->oldTop, 40);
    // The bottom-right handle lies at (66, 56): drag it 10 right, 4 down.
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(67, 57));
    QTest::mouseMove(viewport(), QPoint(77, 61));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(77, 61));
    // Dragging the handle by (10, 4) takes the size from 16x16 to 26x20, and the left edge stays
    // at 50.
    EXPECT_EQ(d->Width, 26);
    EXPECT_EQ(d->Height, 20);
    EXPECT_EQ(d->oldLeft, 50);
}

TEST_F(CanvasWidget, ScrollBarsFollowTheZoomedPlan)
{
    auto* h = canvas->horizontalScrollBar();
    auto* v = canvas->verticalScrollBar();
    EXPECT_EQ(h->maximum(), 600 - viewport()->width());
    EXPECT_EQ(v->maximum(), 400 - viewport()->height());
    canvas->controller().zoomTo(2.0f);
    // Zoom 2 doubles the plan's width to 1200, and the maximum follows it.
    EXPECT_EQ(h->maximum(), 1200 - viewport()->width());
    v->setValue(50);
    EXPECT_EQ(canvas->controller().drawing().vScroll(), 50);
    // canvasPoint adds both scroll offsets: y = 10 + 50 gives 60.
    EXPECT_EQ(canvas->canvasPoint(QPointF(10, 10)), QPointF(10 + h->value(), 60));
}

TEST_F(CanvasWidget, PaintsThePlanAndTheHandles)
{
    zone->backcolor = 0x00FF00; // green
    canvas->controller().RefreshZone();
    auto d = place("001001", 20, 30);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(28, 38));
    ASSERT_TRUE(d->Selected);
    const QImage shown = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0, 255, 0));
    // The device's top-left corner at (20, 30) shows the icon's frame, and (17, 27), 3 pixels up
    // and left of it, shows a handle.
    EXPECT_EQ(shown.pixel(20, 30), qRgb(0, 0, 0)); // the icon's frame
    EXPECT_EQ(shown.pixel(17, 27), qRgb(0, 0, 127)); // top-left handle
}

TEST_F(CanvasWidget, SignalsForTheMainWindow)
{
    QStringList texts;
    QObject::connect(canvas.get(), &DesignerCanvas::statusTextChanged, [&texts](const QString& t) { texts << t; });
    QList<QPoint> menus;
    QObject::connect(canvas.get(), &DesignerCanvas::contextMenuRequested, [&menus](const QPoint& p) { menus << p; });
    canvas->controller().zoomTo(1.5f);
    // One zoom gives exactly one status text: the zone name and the zoom as a percentage.
    EXPECT_EQ(texts, QStringList({ "Zone Hall Zoom:150%   " }));
    QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, QPoint(40, 50));
    ASSERT_EQ(menus.size(), 1);
    // The menu point comes out in global coordinates, mapped from the viewport.
    EXPECT_EQ(menus[0], viewport()->mapToGlobal(QPoint(40, 50)));
}

TEST_F(CanvasWidget, DeviceTipWhileTheMouseRestsOnADevice)
{
    state.bShowDevMsg = true;
    auto d = place("001001", 20, 30);
    d->Mark = "Lobby";
    // Resting on the device shows the tip with its number and location; moving off the device
    // hides it again.
    QTest::mouseMove(viewport(), QPoint(28, 38));
    ASSERT_NE(canvas->deviceTip(), nullptr);
    EXPECT_TRUE(canvas->deviceTip()->isVisible());
    EXPECT_EQ(canvas->deviceTip()->Label7->text(), "001001");
    EXPECT_EQ(canvas->deviceTip()->Text1->text(), "Lobby");
    QTest::mouseMove(viewport(), QPoint(150, 150));
    EXPECT_FALSE(canvas->deviceTip()->isVisible());
}
