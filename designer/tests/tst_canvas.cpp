/*
 * Tests the zone plan canvas through CanvasFixture: dropping devices, zooming, the right-click
 * menu, arrow keys, selecting by click and rubber band, moving, panning, resize handles, deleting,
 * the device tip and drawing. Each test drives the canvas as input would, through pointerPress,
 * pointerMove, pointerRelease and keyDown. It then checks the devices' stored fields, the zone's
 * seldevs and lastseldev, the editor's status, outlines and band, and what the fake views
 * recorded. Where a test depends on it, the plan is 300 x 200 with 16 x 16 icons.
 */
#include "CanvasFixture.h"

#include <QPainter>

using namespace qor;
using namespace qor::designer;

namespace {

using Canvas = CanvasFixture;

// The first three characters of the key, so a test can check the key's form without depending on
// its running number.
QString deviceKeyPrefix(const DevicePtr& d)
{
    return d->key.left(3);
}

} // namespace

// --- Dropping devices ---

TEST_F(Canvas, DropPlacesASelectedCopyAtTheCursor)
{
    // storedLeft and storedTop are what the device keeps at zoom one; icon is where it appears on
    // the canvas at the row's zoom.
    struct Row {
        const char* name;
        float zoom;
        QPointF at;
        int storedLeft, storedTop;
        QRectF icon; // on the canvas at that zoom
    };
    // In every row the stored corner is (cursor - 13) / zoom. At zoom 2, (100 - 13) / 2 = 43.5 and
    // (60 - 13) / 2 = 23.5; these are drawn at twice the stored corner with the size unchanged.
    const Row rows[] = {
        { "zoom 1", 1.0f, { 100, 60 }, 87, 47, QRectF(87, 47, 16, 16) },
        // 43.5 and 23.5 go to the even neighbours.
        { "zoom 2", 2.0f, { 100, 60 }, 44, 24, QRectF(88, 48, 16, 16) },
        { "near the top-left corner", 1.0f, { 5, 5 }, -8, -8, QRectF(-8, -8, 16, 16) },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setZoom(r.zoom);
        // Selecting another device first shows that the drop replaces the selection instead of
        // adding to it.
        auto other = place("OTHER", 200, 100);
        const QPointF onOther = canvas.editor().iconRect(*other).center();
        click(onOther.x(), onOther.y());
        ASSERT_EQ(selection(), QStringList({ "OTHER" }));
        // Cleared so that only the drop's modified flag is counted.
        view.edited.clear();

        auto listed = std::make_shared<ClsDevice>();
        listed->DeviceNumber = "001002";
        listed->ImageID = 5;
        ASSERT_TRUE(canvas.editor().BGPic_DragDrop(listed, r.at.x(), r.at.y()));

        // Item is 1-based, so Item(Count()) is the device the drop appended last.
        const DevicePtr d = zone->devices.Item(zone->devices.Count());
        EXPECT_NE(d, listed); // a copy
        EXPECT_EQ(d->DeviceNumber, "001002");
        EXPECT_EQ(d->ImageID, 5);
        EXPECT_EQ(d->oldLeft, r.storedLeft);
        EXPECT_EQ(d->oldTop, r.storedTop);
        EXPECT_EQ(canvas.editor().iconRect(*d), r.icon);
        EXPECT_EQ(d->Width, 16);
        EXPECT_EQ(d->Height, 16);
        EXPECT_TRUE(d->bused);
        EXPECT_EQ(deviceKeyPrefix(d), "key");
        // The only selected device, with handle index 1, and the reference
        // for align and size.
        EXPECT_EQ(selection(), QStringList({ "001002" }));
        EXPECT_EQ(d->dotIndex, 1);
        EXPECT_TRUE(zone->seldevs.Contains("key1"));
        EXPECT_FALSE(other->Selected);
        EXPECT_EQ(other->dotIndex, 0);
        EXPECT_EQ(zone->lastseldev, d);
        // The listed device itself, not the copy, is what the canvas view is told was taken.
        ASSERT_FALSE(canvasView.taken.isEmpty());
        EXPECT_EQ(canvasView.taken.last(), listed);
        EXPECT_EQ(view.edited, QList<bool>({ true }));
        // Emptied between rows so the next drop is again the only device in seldevs, under "key1".
        zone->devices.Clear();
        zone->seldevs.Clear();
    }
}

// nDevSize sets the size of each dropped icon; the second drop deselects the first.
TEST_F(Canvas, DropSizeFollowsTheIconSizeAndKeysDiffer)
{
    state.nDevSize = 32;
    auto listed = std::make_shared<ClsDevice>();
    ASSERT_TRUE(canvas.editor().BGPic_DragDrop(listed, 50, 50));
    ASSERT_TRUE(canvas.editor().BGPic_DragDrop(listed, 90, 50));
    const DevicePtr a = zone->devices.Item(1), b = zone->devices.Item(2);
    EXPECT_EQ(a->Width, 32);
    EXPECT_EQ(b->Height, 32);
    EXPECT_NE(a->key, b->key);
    EXPECT_TRUE(a->key.startsWith("key"));
    EXPECT_TRUE(b->key.startsWith("key"));
    // The second drop is the only one selected, and its device number is empty, so the list holds
    // one empty string.
    EXPECT_EQ(selection(), QStringList({ "" }));
    EXPECT_FALSE(a->Selected);
}

TEST_F(Canvas, DropWithoutAZoneIsRefusedWithAMessage)
{
    // The fixture's `zone` still exists; only the state has no current zone, and that is what
    // makes the drop fail.
    state.curZone = nullptr;
    auto listed = std::make_shared<ClsDevice>();
    EXPECT_FALSE(canvas.editor().BGPic_DragDrop(listed, 100, 60));
    EXPECT_EQ(boxes, QStringList({ "Please select a zone or create a zone" }));
    EXPECT_TRUE(canvasView.taken.isEmpty());
    EXPECT_TRUE(zone->devices.isEmpty());
    EXPECT_TRUE(view.edited.isEmpty());
    // A null device is refused as well, even with a zone lost.
    EXPECT_FALSE(canvas.editor().BGPic_DragDrop(nullptr, 1, 1));
}

// --- Zoom clicks ---

TEST_F(Canvas, ZoomClickKeepsThePressedPointUnderTheCursor)
{
    // Worked example: scroll 40 and click x 100 put plan point 100 at viewport x 60. At zoom 1.5
    // that point is at 150, so the scroll becomes 150 - 60 = 90. The canvas grows to 800 x 600
    // times 1.5.
    showZone(800, 600);
    canvas.setScroll(40, 0);
    canvas.editor().setTool(Controller::Tool::ZoomIn);
    click(100, 20); // 60 pixels from the viewport's left edge
    EXPECT_EQ(zone->scaling, 1.5f);
    EXPECT_EQ(zone->oldscaling, 1.0f);
    EXPECT_EQ(canvas.drawing().hScroll(), 90);
    EXPECT_EQ(canvas.drawing().canvasSize(), QSize(1200, 900));
    EXPECT_EQ(canvasView.statusTexts.last(), "Zone Hall Zoom:150%   ");
}

TEST_F(Canvas, ZoomStepsThroughTheFactorsAndStopsAtTheEnds)
{
    showZone(800, 600);
    canvas.editor().setTool(Controller::Tool::ZoomIn);
    // Steps of 0.5 from 1 up to 3; the last click at 3 leaves the factor unchanged.
    const float in[] = { 1.5f, 2.0f, 2.5f, 3.0f, 3.0f };
    for (float f : in) {
        click(10, 10);
        EXPECT_EQ(zone->scaling, f);
    }
    // At 3 the factor stays and, old and new being equal, so does the view.
    canvas.setScroll(300, 200);
    click(500, 400);
    EXPECT_EQ(canvas.drawing().hScroll(), 300);
    EXPECT_EQ(canvas.drawing().vScroll(), 200);
    canvas.editor().setTool(Controller::Tool::ZoomOut);
    const float out[] = { 2.5f, 2.0f, 1.5f, 1.0f, 1.0f };
    for (float f : out) {
        click(10, 10);
        EXPECT_EQ(zone->scaling, f);
    }
    // Without the high zooms the steps stop at 2, so four clicks from 1 end there.
    canvas.editor().setHighZoomsOffered(false);
    canvas.editor().setTool(Controller::Tool::ZoomIn);
    for (int i = 0; i < 4; ++i)
        click(10, 10);
    EXPECT_EQ(zone->scaling, 2.0f);
}

// With a zoom tool, clicks on a device or on empty plan change neither the selection nor the
// modified flag.
TEST_F(Canvas, ZoomClickNeverChangesTheSelection)
{
    auto a = place("A", 10, 10);
    auto b = place("B", 100, 100);
    click(18, 18);
    ASSERT_EQ(selection(), QStringList({ "A" }));
    view.edited.clear();
    canvas.editor().setTool(Controller::Tool::ZoomIn);
    click(108, 108); // on B
    click(250, 150); // on nothing
    EXPECT_EQ(selection(), QStringList({ "A" }));
    EXPECT_EQ(zone->lastseldev, a);
    EXPECT_TRUE(view.edited.isEmpty());
    EXPECT_FALSE(b->Selected);
}

TEST_F(Canvas, ZoomMenuSetsTheFactorAndRightClickRecordsThePoint)
{
    showZone(800, 600);
    auto a = place("A", 10, 10);
    click(18, 18);
    canvas.setScroll(0, 0);
    // A right press and release records the menu's point; the selection and the idle status stay
    // as they were.
    canvas.pointerPress(Controller::RightButton, Controller::RightButton, 0, { 200, 100 });
    canvas.pointerRelease(Controller::RightButton, 0, { 200, 100 });
    ASSERT_EQ(canvasView.menus, QList<QPointF>({ QPointF(200, 100) }));
    EXPECT_EQ(selection(), QStringList({ "A" }));
    EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusIdle);
    canvas.zoomTo(2.0f);
    EXPECT_EQ(zone->scaling, 2.0f);
    // 400 - 200: the right-clicked point stays where it was.
    EXPECT_EQ(canvas.drawing().hScroll(), 200);
    // Vertically the same rule applies: 100 at zoom 2 is 200, minus 100 left in the viewport.
    EXPECT_EQ(canvas.drawing().vScroll(), 100);
    EXPECT_EQ(canvasView.statusTexts.last(), "Zone Hall Zoom:200%   ");
    EXPECT_TRUE(a->Selected);
}

// A popped-up menu takes the release of the press that opened it: the plan
// must take the next click all the same, and the next right press must open
// the menu again.
TEST_F(Canvas, ClicksAfterTheMenuTookTheReleaseStillSelect)
{
    place("A", 10, 10);
    place("B", 100, 10);
    click(18, 18);
    ASSERT_EQ(selection(), QStringList({ "A" }));
    // The menu has the release of each right press.
    canvas.pointerPress(Controller::RightButton, Controller::RightButton, 0, { 200, 100 });
    // The left click is taken even though the earlier right press had no release on the plan.
    click(108, 18);
    EXPECT_EQ(selection(), QStringList({ "B" }));
    canvas.pointerPress(Controller::RightButton, Controller::RightButton, 0, { 150, 100 });
    EXPECT_EQ(canvasView.menus.size(), 2);
    // A band from (5, 5) to (60, 40) lies around A's 10..26 square, so A is selected again.
    drag({ 5, 5 }, { 60, 40 });
    EXPECT_EQ(selection(), QStringList({ "A" }));
    EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusIdle);
}

// --- Arrow keys ---

TEST_F(Canvas, ArrowPressMovesOnePlanPixelAtAnyZoom)
{
    showZone(800, 600);
    auto d = place("D", 100, 100);
    click(108, 108);
    ASSERT_TRUE(d->Selected);
    struct Key {
        int code, dLeft, dTop;
    };
    const Key keys[] = { { Controller::KeyUp, 0, -1 }, { Controller::KeyDown, 0, 1 }, { Controller::KeyLeft, -1, 0 },
        { Controller::KeyRight, 1, 0 } };
    // The move is one plan pixel whatever the zoom, and each key press flags the project modified
    // once.
    for (float zoom : { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f }) {
        setZoom(zoom);
        for (const Key& k : keys) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " key " << k.code);
            const int left = d->oldLeft, top = d->oldTop;
            view.edited.clear();
            canvas.keyDown(k.code, 0);
            EXPECT_EQ(d->oldLeft, left + k.dLeft);
            EXPECT_EQ(d->oldTop, top + k.dTop);
            EXPECT_EQ(view.edited, QList<bool>({ true }));
        }
    }
}

TEST_F(Canvas, ArrowPressStopsAtTheCanvasEdges)
{
    struct Row {
        const char* name;
        int left, top, key;
        int wantLeft, wantTop;
    };
    // A 300 x 200 plan and 16 x 16 icons.
    const Row rows[] = {
        { "up at the top", 50, 0, Controller::KeyUp, 50, 0 },
        { "left at the left", 0, 50, Controller::KeyLeft, 0, 50 },
        { "right at the right", 284, 50, Controller::KeyRight, 284, 50 },
        { "down at the bottom", 50, 184, Controller::KeyDown, 50, 184 },
        { "right one short of the edge", 283, 50, Controller::KeyRight, 284, 50 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = place(r.name, r.left, r.top);
        // Earlier rows' devices stay on the plan; clearing the borders deselects them, and the
        // lines below select the new one by hand the way a click does.
        canvas.editor().ClearAllBorder();
        d->Selected = true;
        d->dotIndex = 1;
        zone->seldevs.Add(d, "key1");
        canvas.keyDown(r.key, 0);
        EXPECT_EQ(d->oldLeft, r.wantLeft);
        EXPECT_EQ(d->oldTop, r.wantTop);
    }
}

TEST_F(Canvas, KeysDoNothingWithoutAZoneButDeleteStillWorks)
{
    auto d = place("D", 10, 10);
    d->Selected = true;
    zone->seldevs.Add(d, "key1");
    state.curZone = nullptr;
    // Without a current zone the arrow key and another key code change nothing.
    canvas.keyDown(Controller::KeyRight, 0);
    EXPECT_EQ(d->oldLeft, 10);
    canvas.keyDown(65, 0);
    EXPECT_EQ(zone->devices.Count(), 1);
    // Delete still removes the selected device from its zone and clears its selection.
    canvas.keyDown(Controller::KeyDelete, 0);
    EXPECT_EQ(zone->devices.Count(), 0);
    EXPECT_TRUE(zone->seldevs.isEmpty());
    EXPECT_FALSE(d->Selected);
}

// --- Selecting ---

TEST_F(Canvas, ShiftClicksNumberTheSelectionInOrder)
{
    auto a = place("A", 10, 10);
    auto b = place("B", 50, 10);
    auto c = place("C", 90, 10);
    click(18, 18);
    // Shift-clicks number the selection 1, 2, 3; each device sits in seldevs under "key" plus its
    // number.
    click(58, 18, Controller::ShiftMask);
    click(98, 18, Controller::ShiftMask);
    EXPECT_EQ(selection(), QStringList({ "A", "B", "C" }));
    EXPECT_EQ(a->dotIndex, 1);
    EXPECT_EQ(b->dotIndex, 2);
    EXPECT_EQ(c->dotIndex, 3);
    for (const char* key : { "key1", "key2", "key3" })
        EXPECT_TRUE(zone->seldevs.Contains(key)) << key;
    EXPECT_EQ(zone->lastseldev, c);
    // A Shift-click on a selected device only makes it the reference.
    click(58, 18, Controller::ShiftMask);
    EXPECT_EQ(selection(), QStringList({ "A", "B", "C" }));
    EXPECT_EQ(zone->lastseldev, b);
    // A plain click on an unselected spot starts afresh.
    click(200, 150);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(zone->lastseldev, nullptr);
    // Clearing the selection also resets the handle numbers, so C is numbered 1 again after the
    // next click.
    EXPECT_EQ(a->dotIndex, 0);
    click(98, 18);
    EXPECT_EQ(selection(), QStringList({ "C" }));
    EXPECT_EQ(c->dotIndex, 1);
}

TEST_F(Canvas, RubberBandSelectsWhatLiesStrictlyInside)
{
    // Each row starts from an empty selection, and a device is picked only when the band lies
    // strictly outside its edges.
    place("A", 100, 50); // 100..116 x 50..66
    place("B", 200, 100);
    struct Row {
        const char* name;
        QPointF from, to;
        int shift;
        QStringList want;
    };
    const Row rows[] = {
        { "through the icon's edges", { 100, 50 }, { 116, 66 }, 0, {} },
        { "one pixel larger", { 99, 49 }, { 117, 67 }, 0, { "A" } },
        { "dragged the other way", { 117, 67 }, { 99, 49 }, 0, { "A" } },
        { "both", { 90, 40 }, { 250, 150 }, 0, { "A", "B" } },
        { "zero height clears", { 90, 40 }, { 250, 40 }, 0, {} },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        click(280, 190); // clears the selection and its handles
        drag(r.from, r.to, Controller::LeftButton, r.shift);
        EXPECT_EQ(selection(), r.want);
        EXPECT_FALSE(canvas.editor().rubberBand().has_value());
    }
}

TEST_F(Canvas, RubberBandShowsWhileDraggedAndShiftAddsTheUnselected)
{
    auto a = place("A", 100, 50);
    place("B", 200, 100);
    click(108, 58);
    ASSERT_EQ(selection(), QStringList({ "A" }));
    // The band spans from the press to the current point: 250 - 90 = 160 wide and 150 - 40 = 110
    // high.
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, Controller::ShiftMask, { 250, 150 });
    canvas.pointerMove(Controller::LeftButton, Controller::ShiftMask, { 90, 40 });
    ASSERT_TRUE(canvas.editor().rubberBand().has_value());
    EXPECT_EQ(*canvas.editor().rubberBand(), QRectF(90, 40, 160, 110));
    // Once the height reaches zero the band is no longer shown.
    canvas.pointerMove(Controller::LeftButton, Controller::ShiftMask, { 90, 150 });
    EXPECT_FALSE(canvas.editor().rubberBand().has_value());
    // The release takes the band from the press point, so Shift adds B to A, and A keeps handle
    // number 1.
    canvas.pointerRelease(Controller::LeftButton, Controller::ShiftMask, { 90, 40 });
    EXPECT_EQ(selection(), QStringList({ "A", "B" }));
    EXPECT_EQ(a->dotIndex, 1);
    // After a band the reference is the last hit device in collection order.
    EXPECT_EQ(zone->lastseldev->DeviceNumber, "B");
}

TEST_F(Canvas, ClickOnOverlappingIconsSelectsTheFirstAdded)
{
    auto first = place("FIRST", 100, 50);
    auto second = place("SECOND", 108, 58);
    // The point lies on both icons; the one added first wins and is the only one selected.
    click(112, 62);
    EXPECT_EQ(selection(), QStringList({ "FIRST" }));
    EXPECT_EQ(zone->lastseldev, first);
    EXPECT_FALSE(second->Selected);
}

TEST_F(Canvas, EveryReleaseOfASelectClickMarksTheProjectModified)
{
    place("A", 100, 50);
    // Even a click on empty plan flags the project modified.
    click(250, 150);
    EXPECT_EQ(view.edited, QList<bool>({ true }));
    view.edited.clear();
    click(108, 58);
    // The device does not move, yet the release still flags the project modified.
    click(108, 58); // press on the selected device, release without moving
    EXPECT_EQ(zone->devices.Item(1)->oldLeft, 100);
    EXPECT_EQ(zone->devices.Item(1)->oldTop, 50);
    EXPECT_FALSE(view.edited.isEmpty());
}

TEST_F(Canvas, MiddleButtonActsLikeLeftButSelectsNothing)
{
    auto a = place("A", 100, 50);
    click(108, 58);
    // A middle-button drag over A clears the selection and the reference but selects nothing.
    drag({ 90, 40 }, { 130, 80 }, Controller::MiddleButton);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(zone->lastseldev, nullptr);
}

// --- Moving with the mouse ---

TEST_F(Canvas, MoveStopsEachOutlineAtTheCanvasEdge)
{
    auto a = place("A", 100, 50);
    auto b = place("B", 200, 50);
    click(108, 58);
    click(208, 58, Controller::ShiftMask);
    // A press on a selected device starts a move and makes that device the reference.
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, { 108, 58 });
    EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusMoving);
    EXPECT_EQ(zone->lastseldev, a);
    // Each outline moves by the mouse's 50 pixels; B's keeps its 100-pixel gap to A's.
    canvas.pointerMove(Controller::LeftButton, 0, { 158, 58 });
    EXPECT_EQ(canvas.editor().outlines().value(1), QRectF(150, 50, 16, 16));
    EXPECT_EQ(canvas.editor().outlines().value(2), QRectF(250, 50, 16, 16));
    // The devices stay until the release.
    EXPECT_EQ(a->oldLeft, 100);
    // 400 - 108 = 292 pixels would take both outlines past 284, so each is held there.
    canvas.pointerMove(Controller::LeftButton, 0, { 400, 58 });
    // Each outline is held inside by itself: the selection closes up.
    EXPECT_EQ(canvas.editor().outlines().value(1).left(), 284);
    EXPECT_EQ(canvas.editor().outlines().value(2).left(), 284);
    canvas.pointerMove(Controller::LeftButton, 0, { 400, -300 });
    EXPECT_EQ(canvas.editor().outlines().value(1).top(), 0);
    // The release writes the held outlines back, not the raw mouse point.
    canvas.pointerRelease(Controller::LeftButton, 0, { 420, -320 });
    EXPECT_EQ(a->oldLeft, 284);
    EXPECT_EQ(b->oldLeft, 284);
    EXPECT_EQ(a->oldTop, 0);
    EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusIdle);
    EXPECT_TRUE(canvas.editor().outlines().isEmpty());
    EXPECT_EQ(selection(), QStringList({ "A", "B" }));
}

// A move ends without its release when the devices it moves are deleted,
// or when the release went to another window: no outline stays behind.
TEST_F(Canvas, MoveEndsWithoutItsRelease)
{
    // The move ends either through Delete or through a move with no button held.
    for (const bool byDelete : { true, false }) {
        SCOPED_TRACE(byDelete ? "Delete pressed" : "release lost");
        zone->devices.Clear();
        zone->seldevs.Clear();
        auto a = place("A", 100, 50);
        click(108, 58);
        canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, { 108, 58 });
        canvas.pointerMove(Controller::LeftButton, 0, { 158, 58 });
        ASSERT_EQ(canvas.editor().outlines().size(), 1);
        // Before the move ends, the outline's dotted edge is drawn black at this pixel.
        ASSERT_EQ(shown().pixel(151, 50), qRgb(0, 0, 0));
        if (byDelete)
            canvas.keyDown(Controller::KeyDelete, 0);
        else
            canvas.pointerMove(0, 0, { 160, 60 });
        EXPECT_TRUE(canvas.editor().outlines().isEmpty());
        EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusIdle);
        // Only Delete removes the device; after a lost release the device stays where it was.
        EXPECT_EQ(zone->devices.isEmpty(), byDelete);
        EXPECT_EQ(a->oldLeft, 100);
        // A release arriving late does nothing.
        canvas.pointerRelease(Controller::LeftButton, 0, { 170, 58 });
        EXPECT_EQ(a->oldLeft, 100);
        EXPECT_TRUE(canvas.editor().outlines().isEmpty());
        // Where the outline's dotted edge was, the plan's white shows.
        EXPECT_EQ(shown().pixel(151, 50), qRgb(255, 255, 255));
    }
}

TEST_F(Canvas, OutlinesAreStoredAtZoomOne)
{
    // At zoom 2 the icon stored at 10 is drawn at 20, and its centre is at 28.
    setZoom(2.0f);
    auto a = place("A", 10, 10); // drawn at 20, 20
    click(28, 28);
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, { 28, 28 });
    canvas.pointerMove(Controller::LeftButton, 0, { 49, 28 });
    // The outline's left is the drawn left 20 plus the 21 pixels moved. The release divides by the
    // zoom: 41 / 2 = 20.5 is stored as the even 20 and drawn at 40.
    EXPECT_EQ(canvas.editor().outlines().value(1).left(), 41);
    canvas.pointerRelease(Controller::LeftButton, 0, { 49, 28 });
    EXPECT_EQ(a->oldLeft, 20); // 20.5 to the even 20
    EXPECT_EQ(canvas.editor().iconRect(*a).left(), 40);
}

// --- Panning ---

TEST_F(Canvas, PanWithTheMoveTool)
{
    showZone(800, 600);
    canvas.editor().setTool(Controller::Tool::Move);
    canvas.setScroll(100, 100);
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, { 300, 200 });
    // A 15-pixel drag to the right lowers the horizontal scroll by 4, and the pan cursor is turned
    // on.
    canvas.pointerMove(Controller::LeftButton, 0, { 315, 200 });
    EXPECT_EQ(canvas.drawing().hScroll(), 96);
    EXPECT_EQ(canvas.drawing().vScroll(), 100);
    EXPECT_EQ(canvasView.panCursor, QList<bool>({ true }));
    // Dragging up by 15 raises the vertical scroll by 4.
    canvas.pointerMove(Controller::LeftButton, 0, { 315, 185 });
    EXPECT_EQ(canvas.drawing().vScroll(), 104);
    // Many further steps to the right take the scroll down to 0, where it stops.
    for (int i = 0; i < 40; ++i)
        canvas.pointerMove(Controller::LeftButton, 0, { 330.0 + 15 * i, 185 });
    EXPECT_EQ(canvas.drawing().hScroll(), 0);
    // The release turns the pan cursor off and leaves no press or band pending.
    canvas.pointerRelease(Controller::LeftButton, 0, { 900, 185 });
    EXPECT_EQ(canvasView.panCursor.last(), false);
    EXPECT_FALSE(canvas.editor().m_bPressed);
    EXPECT_FALSE(canvas.editor().m_bRubberBand);
}

// --- Resize handles ---

TEST_F(Canvas, DraggingAHandleResizesOnRelease)
{
    struct Row {
        const char* name;
        float zoom;
        Handle handle;
        QPointF move; // mouse movement in pixels
        QRectF outline; // at the end of the drag
        int width, height;
    };
    // The outline is in canvas pixels and grows by exactly the mouse movement at any zoom. At zoom
    // 2 the middle-right handle adds 10 to the width and keeps the height.
    const Row rows[] = {
        { "bottom-right", 1.0f, Handle::Con33, { 10, 4 }, QRectF(100, 50, 26, 20), 26, 20 },
        { "top-left", 1.0f, Handle::Con11, { -4, -6 }, QRectF(96, 44, 20, 22), 20, 22 },
        { "middle-right at zoom 2 grows by the pixels", 2.0f, Handle::Con23, { 10, 7 }, QRectF(200, 100, 26, 16), 26,
            16 },
        { "bottom-centre", 1.0f, Handle::Con32, { 9, -3 }, QRectF(100, 50, 16, 13), 16, 13 },
        { "below one half pixel no step", 1.0f, Handle::Con33, { 7.0 / 15, 8.0 / 15 }, QRectF(100, 50, 16, 17), 16,
            17 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zone->devices.Clear();
        zone->seldevs.Clear();
        setZoom(r.zoom);
        auto d = place("D", 100, 50);
        const QRectF icon = canvas.editor().iconRect(*d);
        click(icon.center().x(), icon.center().y());
        ASSERT_TRUE(d->Selected);
        // Two pixels inside the handle's square, so handleAt finds it.
        const QPointF press = HandleRect(r.handle, icon).topLeft() + QPointF(2, 2);
        ASSERT_TRUE(canvas.editor().handleAt(press).has_value());
        EXPECT_EQ(canvas.editor().handleAt(press)->handle, r.handle);
        view.edited.clear();
        canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, press);
        EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusResizing);
        // Small steps: the handle follows its edge and each step adds the
        // movement since the last.
        canvas.pointerMove(Controller::LeftButton, 0, press + r.move / 2);
        canvas.pointerMove(Controller::LeftButton, 0, press + r.move);
        EXPECT_EQ(canvas.editor().outlines().value(1), r.outline);
        EXPECT_EQ(d->Width, 16); // the icon keeps its size until the release
        canvas.pointerRelease(Controller::LeftButton, 0, press + r.move);
        EXPECT_EQ(canvas.editor().m_DrawStatus, Editor::StatusIdle);
        EXPECT_TRUE(canvas.editor().outlines().isEmpty());
        EXPECT_EQ(d->Width, r.width);
        EXPECT_EQ(d->Height, r.height);
        EXPECT_EQ(canvas.editor().iconRect(*d).topLeft(), r.outline.topLeft());
        EXPECT_EQ(view.edited, QList<bool>({ true }));
        // Once the resize is done, focus goes back to the canvas.
        EXPECT_GT(canvasView.focus, 0);
    }
}

TEST_F(Canvas, ResizeHoldsEachOutlineAtTheMinimumAndWidensBack)
{
    auto a = place("A", 100, 50);
    // B is 30 wide, so it has room to take the whole 20-pixel step.
    auto b = place("B", 100, 100, 30, 16);
    click(108, 58);
    click(115, 108, Controller::ShiftMask);
    // The left-middle handle of A is pressed, although B is the later selection.
    const QPointF press = HandleRect(Handle::Con21, canvas.editor().iconRect(*a)).topLeft() + QPointF(2, 2);
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, press);
    canvas.pointerMove(Controller::LeftButton, 0, press + QPointF(20, 0));
    // A is held at 5 with its left edge kept; B (30 wide) takes all 20.
    EXPECT_EQ(canvas.editor().outlines().value(1), QRectF(100, 50, 5, 16));
    EXPECT_EQ(canvas.editor().outlines().value(2), QRectF(120, 100, 10, 16));
    // Back to the left: nothing until the mouse passes the press point.
    canvas.pointerMove(Controller::LeftButton, 0, press + QPointF(3, 0));
    EXPECT_EQ(canvas.editor().outlines().value(1), QRectF(100, 50, 5, 16));
    canvas.pointerMove(Controller::LeftButton, 0, press + QPointF(-4, 0));
    EXPECT_EQ(canvas.editor().outlines().value(1), QRectF(96, 50, 9, 16));
    canvas.pointerRelease(Controller::LeftButton, 0, press + QPointF(-4, 0));
    EXPECT_EQ(a->Width, 9);
    EXPECT_EQ(a->oldLeft, 96);
    // B took every step of the pressed handle: 20 narrower, 3 more, then 4
    // wider again.
    EXPECT_EQ(b->Width, 11);
    EXPECT_EQ(b->oldLeft, 119);
}

TEST_F(Canvas, HandlesFollowTheOutlineWhileResizing)
{
    auto a = place("A", 100, 50);
    click(108, 58);
    // A press just inside the bottom-right handle.
    const QPointF press = HandleRect(Handle::Con33, canvas.editor().iconRect(*a)).topLeft() + QPointF(1, 1);
    canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, 0, press);
    canvas.pointerMove(Controller::LeftButton, 0, press + QPointF(10, 4));
    // The box that places the handles follows the outline, not the stored icon.
    EXPECT_EQ(canvas.editor().handleBox(*a), QRectF(100, 50, 26, 20));
    // The bottom-right handle now sits at the outline's corner, 100 + 26 and 50 + 20, where
    // handleAt finds it.
    EXPECT_EQ(HandleRect(Handle::Con33, canvas.editor().handleBox(*a)).topLeft(), QPointF(126, 70));
    ASSERT_TRUE(canvas.editor().handleAt({ 127, 71 }).has_value());
    EXPECT_EQ(canvas.editor().handleAt({ 127, 71 })->handle, Handle::Con33);
}

TEST_F(Canvas, HandleWithoutAPressDoesNothing)
{
    auto a = place("A", 100, 50);
    click(108, 58);
    view.edited.clear();
    // A handle move with no press produces no outline; the release only returns focus, once.
    canvas.editor().imgCon_MouseMove(Handle::Con33, 30, 30);
    EXPECT_TRUE(canvas.editor().outlines().isEmpty());
    canvas.editor().imgCon_MouseUp();
    EXPECT_EQ(canvasView.focus, 1);
    EXPECT_EQ(a->Width, 16);
    EXPECT_TRUE(view.edited.isEmpty());
    // Hovering a handle does not reach the canvas (no tip, no band).
    state.bShowDevMsg = true;
    // Even with the tip enabled, hovering over a handle records no tip.
    canvas.pointerMove(0, 0, HandleRect(Handle::Con11, canvas.editor().iconRect(*a)).center());
    EXPECT_TRUE(canvasView.tips.isEmpty());
}

// --- Deleting ---

class CanvasDelete : public CanvasFixture
{
protected:
    // Each new device is placed 10 pixels right of the one before, and its panel, loop and zone
    // numbers are set for the filter tests.
    DevicePtr listedLike(int panel, int loop, int zoneNumber, const QString& number)
    {
        auto d = place(number, 10 * zone->devices.Count(), 10);
        d->ControllerID = std::int16_t(panel);
        d->LoopNumber = std::int16_t(loop);
        d->ZoneNumber = std::int16_t(zoneNumber);
        return d;
    }
    // The texts of the rows put back into the device list, in order.
    QStringList listed() const
    {
        QStringList numbers;
        for (const auto& row : view.rows)
            numbers << row.text;
        return numbers;
    }
    // Marks each unselected device the way clicks would: the next handle number from the state,
    // and a seldevs entry under "key" plus that number.
    void selectAll()
    {
        for (const auto& d : zone->devices) {
            if (!d->Selected) {
                d->Selected = true;
                d->dotIndex = state.NewDotIndex();
                zone->seldevs.Add(d, "key" + QString::number(d->dotIndex));
            }
        }
    }
};

TEST_F(CanvasDelete, EverySelectedDeviceGoesEvenWhenNeighbours)
{
    listedLike(1, 1, 1, "A");
    listedLike(1, 1, 1, "B");
    listedLike(1, 1, 1, "C");
    auto keep = listedLike(1, 1, 1, "KEEP");
    selectAll();
    // KEEP stays in seldevs but loses its Selected flag; the Delete still leaves it in place and
    // empties seldevs.
    keep->Selected = false;
    zone->lastseldev = zone->devices.Item(2);
    canvas.keyDown(Controller::KeyDelete, 0);
    ASSERT_EQ(zone->devices.Count(), 1);
    EXPECT_EQ(zone->devices.Item(1), keep);
    EXPECT_TRUE(zone->seldevs.isEmpty());
    // The removed reference goes with it.
    EXPECT_EQ(zone->lastseldev, nullptr);
    // One modified flag for each of the three removed devices.
    EXPECT_EQ(view.edited.count(true), 3);
    // No panel chosen: nothing goes back and nothing is sorted.
    EXPECT_TRUE(view.rows.isEmpty());
    EXPECT_TRUE(view.sorts.isEmpty());
}

TEST_F(CanvasDelete, DeletedDevicesGoBackWhenTheyPassTheListFilters)
{
    struct Row {
        const char* name;
        DeviceListFilter filter;
        QStringList back;
    };
    // The filter fields are panel, loop and zone; "All" and empty text let every value pass, and
    // the panel text picks devices by the number at its start.
    const Row rows[] = {
        { "all loops and zones", { "1-Main", "All", "All" }, { "P1L1Z3", "P1L2Z4" } },
        { "empty filters", { "1-Main", "", "" }, { "P1L1Z3", "P1L2Z4" } },
        { "loop 2", { "1-Main", "2-Loop two", "All" }, { "P1L2Z4" } },
        { "zone 3", { "1-Main", "All", "3-Hall" }, { "P1L1Z3" } },
        { "another panel", { "2-Annex", "All", "All" }, { "P2L1Z3" } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zone->devices.Clear();
        zone->seldevs.Clear();
        view.rows.clear();
        view.sorts.clear();
        listedLike(1, 1, 3, "P1L1Z3");
        listedLike(1, 2, 4, "P1L2Z4");
        listedLike(2, 1, 3, "P2L1Z3");
        selectAll();
        view.filter = r.filter;
        canvas.keyDown(Controller::KeyDelete, 0);
        EXPECT_EQ(listed(), r.back);
        // Sorted again by the device number, whatever came back.
        EXPECT_EQ(view.sorts, QList<int> { 0 });
        EXPECT_TRUE(zone->devices.isEmpty());
    }
}

TEST_F(CanvasDelete, ZoneFilterComparesTheStoredZoneNumber)
{
    // Panel 1 starts its zones at 10: stored zone 3 is zone 12 on the plan.
    state.colStartZone.Add(10, "key1");
    for (const auto& [entry, back] :
        { std::pair<QString, bool> { "3-Hall", true }, { "12-Hall", false }, { "All", true } }) {
        SCOPED_TRACE(entry.toStdString());
        zone->devices.Clear();
        zone->seldevs.Clear();
        view.rows.clear();
        // The device stores zone 12 on panel 1.
        listedLike(1, 1, 12, "012001");
        selectAll();
        view.filter = { "1-Main", "All", entry };
        canvas.keyDown(Controller::KeyDelete, 0);
        // One row back when the filter lets the device through, none otherwise.
        EXPECT_EQ(view.rows.size(), back ? 1 : 0);
    }
}

TEST_F(CanvasDelete, DeleteWorksOnEveryZone)
{
    auto other = addZone("Store");
    auto far = addDevice(other, "FAR", 0);
    // FAR is selected by hand in a zone other than the current one; HERE is not selected.
    far->Selected = true;
    far->dotIndex = 1;
    other->seldevs.Add(far, "key1");
    other->lastseldev = far;
    auto here = listedLike(1, 1, 1, "HERE");
    canvas.keyDown(Controller::KeyDelete, 0);
    EXPECT_TRUE(other->devices.isEmpty());
    EXPECT_TRUE(other->seldevs.isEmpty());
    EXPECT_EQ(other->lastseldev, nullptr);
    EXPECT_EQ(zone->devices.Count(), 1);
    EXPECT_EQ(zone->devices.Item(1), here);
}

// --- Device information pop-up ---

TEST_F(Canvas, TipShowsTheFirstDeviceStrictlyUnderTheMouse)
{
    state.bShowDevMsg = true;
    auto first = place("FIRST", 100, 50);
    place("SECOND", 108, 50);
    // A point on the icon's left edge is not strictly inside, so the tip is cleared, which is
    // recorded as a null entry.
    canvas.pointerMove(0, 0, { 100, 58 }); // on the left edge
    ASSERT_EQ(canvasView.tips.size(), 1);
    EXPECT_EQ(canvasView.tips.last(), nullptr);
    canvas.pointerMove(0, 0, { 101, 58 });
    EXPECT_EQ(canvasView.tips.last(), first.get());
    EXPECT_EQ(canvasView.tipIcons.last(), QRectF(100, 50, 16, 16));
    // The same device under the mouse adds no new tip entry.
    canvas.pointerMove(0, 0, { 110, 60 }); // same device, where both lie
    EXPECT_EQ(canvasView.tips.size(), 2);
    canvas.pointerMove(0, 0, { 250, 150 });
    EXPECT_EQ(canvasView.tips.last(), nullptr);
    EXPECT_EQ(canvas.editor().m_TipDevice, nullptr);
    state.bShowDevMsg = false;
    // With the tip turned off, hovering records nothing.
    canvas.pointerMove(0, 0, { 101, 58 });
    EXPECT_EQ(canvasView.tips.size(), 3);
}

// --- Drawing ---

TEST_F(Canvas, PlanShowsBackColourAndIconsAtTheirZoomedPlaces)
{
    zone->backcolor = 0x0000FF; // red
    canvas.RefreshZone();
    auto a = place("A", 10, 40);
    place("B", 5, 5);
    struct Row {
        float zoom;
        QPoint corner; // top-left pixel of A's placeholder frame
        QPoint cornerB;
    };
    // B at (5, 5) shows at (8, 8) at zoom 1.5: 7.5 rounds to the even 8.
    const Row rows[]
        = { { 1.0f, { 10, 40 }, { 5, 5 } }, { 2.0f, { 20, 80 }, { 10, 10 } }, { 1.5f, { 15, 60 }, { 8, 8 } } };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        setZoom(r.zoom);
        const QImage plan = canvas.composePlan();
        // The plan scales with the zoom, but the placeholder frame stays 16 x 16: black frame,
        // grey inside, back colour beyond.
        EXPECT_EQ(plan.size(), QSize(int(300 * r.zoom), int(200 * r.zoom)));
        EXPECT_EQ(plan.pixel(r.corner), qRgb(0, 0, 0));
        EXPECT_EQ(plan.pixel(r.corner + QPoint(1, 1)), qRgb(192, 192, 192));
        EXPECT_EQ(plan.pixel(r.corner + QPoint(15, 15)), qRgb(0, 0, 0)); // still 16 x 16
        EXPECT_EQ(plan.pixel(r.corner + QPoint(16, 16)), qRgb(255, 0, 0));
        EXPECT_EQ(plan.pixel(r.cornerB), qRgb(0, 0, 0));
        EXPECT_EQ(plan.pixel(r.corner - QPoint(1, 1)), qRgb(255, 0, 0));
    }
    EXPECT_EQ(a->oldLeft, 10);
}

TEST_F(Canvas, LaterDeviceIsDrawnOnTop)
{
    place("UNDER", 10, 10);
    place("OVER", 12, 12);
    const QImage plan = canvas.composePlan();
    // OVER's frame crosses UNDER's inside.
    EXPECT_EQ(plan.pixel(12, 14), qRgb(0, 0, 0));
    EXPECT_EQ(plan.pixel(25, 20), qRgb(192, 192, 192)); // UNDER's frame covered
}

TEST_F(Canvas, BackgroundPictureIsStretchedByTheZoom)
{
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(qRgb(0, 255, 0));
    const QString path = dir.filePath("plan.bmp");
    ASSERT_TRUE(pic.save(path, "BMP"));
    zone->picpath = path;
    // The picture's 10 x 10 pixels are stretched to 20 x 20 at zoom 2, so pixel 19 is still green
    // and pixel 20 shows the back colour.
    zone->backcolor = 0xFF0000; // blue
    setZoom(2.0f);
    const QImage plan = canvas.composePlan();
    EXPECT_EQ(plan.pixel(19, 19), qRgb(0, 255, 0));
    EXPECT_EQ(plan.pixel(20, 20), qRgb(0, 0, 255));
    // A picture that cannot be read leaves the colour alone.
    zone->picpath = dir.filePath("missing.bmp");
    canvas.RefreshZone();
    EXPECT_EQ(canvas.composePlan().pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(canvasView.statusTexts.last(), "Zone Hall Zoom:200%   ");
}

TEST_F(Canvas, PaintDrawsHandlesOutlinesAndTheBand)
{
    auto a = place("A", 100, 50);
    click(108, 58);
    QImage shown = CanvasFixture::shown();
    // The top-left handle: white frame pixel, navy inside.
    EXPECT_EQ(shown.pixel(95, 45), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(97, 47), qRgb(0, 0, 127));
    EXPECT_EQ(shown.pixel(117, 67), qRgb(0, 0, 127));
    // Beyond the 300 x 200 canvas the viewport is left alone.
    EXPECT_EQ(shown.pixel(350, 250), QColor(Qt::gray).rgb());
    // Scrolled, everything moves with the canvas.
    canvas.setViewportSize(QSize(200, 100));
    canvas.setScroll(50, 20);
    // Refilled grey so that only what this paint draws is seen.
    shown.fill(Qt::gray);
    {
        QPainter p(&shown);
        canvas.paint(p, QRect(0, 0, 200, 100));
    }
    // Scrolled by (50, 20), the handle pixel at (97, 47) appears at (47, 27); the device itself is
    // not moved.
    EXPECT_EQ(shown.pixel(47, 27), qRgb(0, 0, 127));
    EXPECT_EQ(a->oldLeft, 100);
}
