/*
 * Tests the plan painter through the MainLogicTest fixture: each test builds zones and devices,
 * selects a zone, changes the zoom or redraws, then reads pixels from painter().buffer(). Pixels
 * are masked with RGB_MASK, so alpha never affects a comparison. showsPicture checks that a
 * device's picture appears stretched to its rectangle wherever the picture is not key-coloured,
 * and blackPixels counts black pixels to detect device numbers. SetUp loads the program's images,
 * sets a 700 × 500 frame and turns device numbers on.
 */
#include "MainLogicFixture.h"

#include "DeviceImageLists.h"
#include "ModBitmap.h"
#include "PlanPainter.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace qor;
using namespace qor::monitor;

namespace {

// The plan's pixels where the picture is not key-coloured must be the
// picture's, stretched to the rectangle.
::testing::AssertionResult showsPicture(const QImage& plan, const QRect& rect, const QImage& picture)
{
    // Stretching to the rectangle and converting to RGB32 makes the picture's pixels directly
    // comparable with the buffer's.
    const QImage stretched = StretchBitmap(picture, rect.width(), rect.height()).convertToFormat(QImage::Format_RGB32);
    // The top-left pixel is the key colour; where the stretched picture has it, the plan shows
    // through, so those pixels are skipped.
    const QRgb key = picture.pixel(0, 0) & RGB_MASK;
    int compared = 0;
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const QRgb want = stretched.pixel(x, y) & RGB_MASK;
            if (want == key)
                continue;
            const QRgb got = plan.pixel(rect.left() + x, rect.top() + y) & RGB_MASK;
            // The check stops at the first mismatch and reports its coordinates and both colours
            // in hex.
            if (got != want)
                return ::testing::AssertionFailure()
                    << "pixel " << x << "," << y << " is " << std::hex << got << ", the picture has " << want;
            ++compared;
        }
    }
    // A wholly key-coloured picture would otherwise pass without checking anything.
    if (compared == 0)
        return ::testing::AssertionFailure() << "the picture has no pixel to compare";
    return ::testing::AssertionSuccess();
}

int blackPixels(const QImage& plan, const QRect& area)
{
    int n = 0;
    // Clipping to the buffer lets callers pass areas above or beside the plan, such as top − 22
    // for an icon near the top edge.
    const QRect r = area.intersected(plan.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (plan.pixel(x, y) & RGB_MASK) == 0;
    return n;
}

class PlanPainterTest : public MainLogicTest
{
protected:
    // The base SetUp runs first so that logic exists. A failed image load is fatal there, so the
    // test body does not run without images.
    void SetUp() override
    {
        MainLogicTest::SetUp();
        ASSERT_TRUE(logic->painter().loadImages(QDir(qortest::binDir()).filePath("Data")));
        // The pointer refers to the painter's own image lists and is valid as long as logic lives.
        images = &logic->painter().images();
        logic->SetFrameSize(QSize(700, 500));
        // With numbers on, zooms that show them draw them under the icons.
        state.bShowDevNum = true;
    }
    const DeviceImageLists* images = nullptr;
};

} // namespace

// A 400 × 300 zone at zoom 1 gives a 396 × 300 buffer, four pixels narrower. 0x00FF00 is green in
// either byte order, and item 10 moves to zoom 1.5: 600 − 4 by 450.
TEST_F(PlanPainterTest, AZoneWithoutPictureShowsItsColourOnTheScaledCanvas)
{
    const auto zone = addZone("A", 400, 300);
    zone->backcolor = 0x00FF00; // OLE colour: green
    logic->SetCurrentZone(1);
    const QImage& plan = logic->painter().buffer();
    EXPECT_EQ(plan.size(), QSize(396, 300));
    EXPECT_EQ(plan.pixel(0, 0) & RGB_MASK, qRgb(0, 255, 0) & RGB_MASK);
    EXPECT_EQ(plan.pixel(395, 299) & RGB_MASK, qRgb(0, 255, 0) & RGB_MASK);
    logic->menupageopt_Click(10);
    EXPECT_EQ(logic->painter().buffer().size(), QSize(596, 450));
}

TEST_F(PlanPainterTest, ThePlanPictureIsScaledOverTheBackground)
{
    // The 100 × 50 red picture covers 150 × 75 at zoom 1.5, so (149, 74) is inside it and (151,
    // 76) is the white background.
    QTemporaryDir dir;
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 10));
    const QString path = dir.filePath("Plan..v2.png");
    ASSERT_TRUE(picture.save(path));
    const auto zone = addZone("A", 400, 300);
    zone->backcolor = 0xFFFFFF;
    zone->picpath = path;
    logic->menupageopt_Click(10); // zoom 1.5
    logic->SetCurrentZone(1);
    const QImage& plan = logic->painter().buffer();
    EXPECT_EQ(plan.pixel(149, 74) & RGB_MASK, qRgb(200, 10, 10) & RGB_MASK);
    EXPECT_EQ(plan.pixel(151, 76) & RGB_MASK, qRgb(255, 255, 255) & RGB_MASK);

    // The same name written again (a new download) is read again.
    picture.fill(qRgb(10, 10, 200));
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The modification time is set a minute ahead so the rewritten file's time differs from the
    // first one's; SetZone then redraws and the blue shows.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    logic->SetZone();
    EXPECT_EQ(logic->painter().buffer().pixel(149, 74) & RGB_MASK, qRgb(10, 10, 200) & RGB_MASK);

    // With a missing file only the background colour is drawn.
    zone->picpath = dir.filePath("missing.png");
    logic->SetZone();
    EXPECT_EQ(logic->painter().buffer().pixel(10, 10) & RGB_MASK, qRgb(255, 255, 255) & RGB_MASK);
}

TEST_F(PlanPainterTest, IconsScaleUpTo32AndTakeTheirNumbersFromTheZoom)
{
    const auto zone = addZone("A", 400, 300);
    zone->backcolor = 0xFFFFFF;
    const auto small = addDevice(zone, 1, "001002", 4, 20, 20, 16);
    const auto large = addDevice(zone, 1, "001003", 4, 100, 20, 32);
    small->ImageID = 5;
    // An ImageID of 0 is drawn with icon 1, and the record itself is changed to 1.
    large->ImageID = 0; // drawn as icon 1
    logic->SetCurrentZone(1);
    struct {
        int zoomItem;
        QRect small, large;
        bool numbers;
    } cases[] = {
        { 12, QRect(20, 20, 16, 16), QRect(100, 20, 32, 32), false },
        { 10, QRect(30, 30, 24, 24), QRect(150, 30, 32, 32), true },
        { 10, QRect(40, 40, 32, 32), QRect(200, 40, 32, 32), true },
    };
    for (const auto& c : cases) {
        logic->menupageopt_Click(c.zoomItem);
        // The view from the plan's top-left, where the buffer's pixels are
        // the plan's.
        logic->SetScrollValues(0, 0);
        const QImage& plan = logic->painter().buffer();
        EXPECT_EQ(QRect(small->Left, small->Top, small->Width, small->Height), c.small) << c.zoomItem;
        EXPECT_EQ(QRect(large->Left, large->Top, large->Width, large->Height), c.large) << c.zoomItem;
        EXPECT_TRUE(showsPicture(plan, c.small, images->icon(5))) << c.zoomItem;
        EXPECT_TRUE(showsPicture(plan, c.large, images->icon(1))) << c.zoomItem;
        // The number sits 2 pixels below the icon, in black.
        const QRect below(c.small.left(), c.small.bottom() + 3, 60, 20);
        EXPECT_EQ(blackPixels(plan, below) > 0, c.numbers) << c.zoomItem;
        // No black above the icon shows the number is drawn only below it.
        EXPECT_EQ(blackPixels(plan, QRect(c.small.left(), c.small.top() - 22, 60, 20)), 0) << "nothing above";
    }
    EXPECT_EQ(large->ImageID, 1) << "the record keeps icon 1";
    // Zooming rewrites Left, Top, Width and Height but leaves the Old fields as stored.
    EXPECT_EQ(large->LeftOld, 100) << "the stored placement never changes";
}

// Fire shows red, except on panel type 22 for device types 41 and 50. Fire and fault together show
// yellow, the later bit winning. Action and disabled show yellow, while started and released alone
// keep the normal icon.
TEST_F(PlanPainterTest, StatePicturesShowWhileFlashingByTheLastBitThatApplies)
{
    const auto zone = addZone("A", 600, 300);
    zone->backcolor = 0xFFFFFF;
    struct {
        const char* name;
        int panelType, deviceType, stat;
        int look; // 0 the normal icon
    } cases[] = {
        { "fire", 1, 4, 0x10, DeviceImageLists::Red },
        { "fire on 22, type 40", 22, 40, 0x10, DeviceImageLists::Red },
        { "fire on 22, type 41", 22, 41, 0x10, DeviceImageLists::Yellow },
        { "fire on 22, type 50", 22, 50, 0x10, DeviceImageLists::Yellow },
        { "fire and fault", 1, 4, 0x110, DeviceImageLists::Yellow },
        { "action", 1, 4, 0x80, DeviceImageLists::Yellow },
        { "disabled", 1, 4, 0x200, DeviceImageLists::Yellow },
        { "started only", 1, 4, 0x20, 0 },
        { "released only", 1, 4, 0x400, 0 },
        { "normal", 1, 4, 0, 0 },
    };
    // Devices 40 apart from x 10 keep the 32-pixel icons from overlapping.
    int n = 0;
    std::vector<std::shared_ptr<ClsDevice>> devices;
    for (const auto& c : cases) {
        auto dev = addDevice(
            zone, 1, QStringLiteral("001%1").arg(n + 10, 3, 10, QLatin1Char('0')), c.deviceType, 10 + 40 * n, 10);
        dev->ControllerType = std::int16_t(c.panelType);
        dev->stat = c.stat;
        dev->ImageID = 7;
        devices.push_back(dev);
        ++n;
    }
    logic->SetCurrentZone(1); // shows the state pictures
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const QRect r(devices[i]->Left, devices[i]->Top, 32, 32);
        // A look of 0 means the plain icon 7, and any other look its state picture.
        const QImage want
            = cases[i].look ? images->statePicture(7, DeviceImageLists::State(cases[i].look)) : images->icon(7);
        EXPECT_TRUE(showsPicture(logic->painter().buffer(), r, want)) << cases[i].name;
    }
    // In the normal phase every device shows its plain icon, whatever its state.
    logic->DrawZone(false); // the other phase: every device normal
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const QRect r(devices[i]->Left, devices[i]->Top, 32, 32);
        EXPECT_TRUE(showsPicture(logic->painter().buffer(), r, images->icon(7))) << cases[i].name;
    }
}

// under spans x 10 to 41 and over spans 26 to 57, so only under's left 16 columns stay visible.
// Every tick must show them in under's current look while over stays drawn on top.
TEST_F(PlanPainterTest, FlashTicksShowEachDevicesStateAndKeepLaterDevicesOnTop)
{
    const auto zone = addZone("A", 300, 200);
    zone->backcolor = 0xFFFFFF;
    // The first device lies under the second one's left half.
    const auto under = addDevice(zone, 1, "001002", 4, 10, 10);
    const auto over = addDevice(zone, 1, "001003", 4, 26, 10);
    under->ImageID = 7;
    over->ImageID = 9;
    under->stat = 0x10;
    logic->SetCurrentZone(1);
    const QImage& plan = logic->painter().buffer();
    const QRect overRect(26, 10, 32, 32);
    ASSERT_TRUE(showsPicture(plan, overRect, images->icon(9)));
    struct {
        const char* step;
        bool flash;
        int stat;
        int look; // 0 the normal icon
    } ticks[] = {
        { "fire, normal phase", false, 0x10, 0 },
        { "fire, flash phase", true, 0x10, DeviceImageLists::Red },
        { "fault, flash phase", true, 0x100, DeviceImageLists::Yellow },
        { "back to normal, flash phase", true, 0, 0 },
        { "fire again, flash phase", true, 0x10, DeviceImageLists::Red },
    };
    for (const auto& t : ticks) {
        // The state is changed on the record in the state's device collection, found by
        // DeviceKeyOf, and the drawing follows that record.
        state.colDevices.Item(DeviceKeyOf(1, "001002", 4))->stat = t.stat;
        logic->DrawZone(t.flash);
        const QImage want = t.look ? images->statePicture(7, DeviceImageLists::State(t.look)) : images->icon(7);
        // The part of the first device that the second one leaves free.
        EXPECT_TRUE(showsPicture(plan.copy(10, 10, 16, 32), QRect(0, 0, 16, 32), want.copy(0, 0, 16, 32))) << t.step;
        EXPECT_TRUE(showsPicture(plan, overRect, images->icon(9))) << t.step << ": the later device stays on top";
    }
}

// The same key is added in both zones and only first's stat is set. The copy on zone B is drawn at
// its own place but in first's fire state.
TEST_F(PlanPainterTest, ADeviceTakesItsStateFromItsRegisteredRecord)
{
    const auto a = addZone("A", 300, 200);
    const auto b = addZone("B", 300, 200);
    a->backcolor = b->backcolor = 0xFFFFFF;
    const auto first = addDevice(a, 1, "001002", 4, 10, 10);
    const auto copy = addDevice(b, 1, "001002", 4, 100, 100);
    first->ImageID = copy->ImageID = 3;
    first->stat = 0x10;
    logic->SetCurrentZone(2);
    EXPECT_TRUE(showsPicture(
        logic->painter().buffer(), QRect(100, 100, 32, 32), images->statePicture(3, DeviceImageLists::Red)))
        << "drawn at its own place on this plan, in the registered record's state";

    // A device without a record is not drawn.
    auto stray = std::make_shared<ClsDevice>();
    stray->LeftOld = 200;
    stray->TopOld = 10;
    stray->WidthOld = stray->HeightOld = 32;
    stray->ImageID = 3;
    stray->DeviceNumber = "009009";
    b->devices.Add(stray);
    logic->SetZone();
    EXPECT_EQ(logic->painter().buffer().pixel(216, 26) & RGB_MASK, qRgb(255, 255, 255) & RGB_MASK);
}

// Each icon lets the plan show through wherever it has the colour of its own
// top-left pixel, at its size and stretched, and so does a state picture.
// The pictures are the test's own, put in a data folder as the program's.
TEST_F(PlanPainterTest, AnIconsTopLeftColourLetsThePlanShowThrough)
{
    // Each test picture is IconSize square, with its top-left pixel and bottom row in the key
    // colour and a 16 × 16 square of the mark colour in the middle. The strips place them at
    // 1-based positions, every other position holding the white-keyed picture.
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(200, 0, 0);
    const QRgb blue = qRgb(0, 0, 200);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb yellow = qRgb(250, 220, 0);
    const QRgb planColour = qRgb(0, 120, 0);
    const auto picture = [](QRgb fill, QRgb key, QRgb mark) {
        QImage image(DeviceImageLists::IconSize, DeviceImageLists::IconSize, QImage::Format_RGB32);
        image.fill(fill);
        for (int i = 0; i < DeviceImageLists::IconSize; ++i)
            image.setPixel(i, DeviceImageLists::IconSize - 1, key); // a row of the key colour
        image.setPixel(0, 0, key);
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                image.setPixel(x, y, mark);
        return image;
    };
    const QImage whiteKeyed = picture(white, white, red); // every white pixel is the plan's
    const QImage blueKeyed = picture(white, blue, red); // its white pixels are drawn
    const QImage blackKeyedState = picture(white, black, yellow);
    // (position − 1) makes the positions 1-based. Everything not named gets rest.
    const auto strip = [](int count, const std::vector<std::pair<int, QImage>>& pictures, const QImage& rest) {
        QImage image(DeviceImageLists::IconSize * count, DeviceImageLists::IconSize, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int i = 0; i < count; ++i)
            painter.drawImage(i * DeviceImageLists::IconSize, 0, rest);
        for (const auto& [position, image] : pictures)
            painter.drawImage((position - 1) * DeviceImageLists::IconSize, 0, image);
        return image;
    };
    QTemporaryDir data;
    ASSERT_TRUE(strip(DeviceImageLists::IconCount, { { 2, blueKeyed } }, whiteKeyed)
                    .save(data.filePath(DeviceImageLists::IconsFile)));
    // The state strip has the black-keyed picture at StatesPerIcon × 1 + Red, the place the test
    // expects for icon 2's red picture.
    ASSERT_TRUE(strip(DeviceImageLists::StateCount,
        { { DeviceImageLists::StatesPerIcon * 1 + DeviceImageLists::Red, blackKeyedState } }, whiteKeyed)
                    .save(data.filePath(DeviceImageLists::StatesFile)));
    // These strips replace the images the fixture loaded, for this test only.
    ASSERT_TRUE(logic->painter().loadImages(data.path()));
    // With numbers off, only the icons are drawn over the plan.
    state.bShowDevNum = false;

    const auto zone = addZone("A", 400, 300);
    // 0x007800 is qRgb(0, 120, 0) in either byte order, matching planColour.
    zone->backcolor = 0x007800; // OLE colour: the plan's green
    struct {
        const char* name;
        int imageId;
        int size;
        int stat;
        QImage shown;
    } cases[] = {
        { "white top-left", 1, 32, 0, whiteKeyed },
        { "blue top-left", 2, 32, 0, blueKeyed },
        { "blue top-left, made smaller", 2, 16, 0, blueKeyed },
        { "blue top-left, made larger", 2, 24, 0, blueKeyed },
        { "state picture with black top-left", 2, 32, 0x10, blackKeyedState },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto dev = addDevice(zone, 1, QStringLiteral("00100%1").arg(i), 4, 10 + 40 * int(i), 10, c.size);
        dev->ImageID = c.imageId;
        dev->stat = c.stat;
    }
    logic->SetCurrentZone(1); // the flash phase: the device in fire shows its state picture
    const QImage& plan = logic->painter().buffer();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QRect rect(10 + 40 * int(i), 10, c.size, c.size);
        const QImage stretched = StretchBitmap(c.shown, c.size, c.size).convertToFormat(QImage::Format_RGB32);
        const QRgb key = c.shown.pixel(0, 0) & RGB_MASK;
        int through = 0;
        int drawn = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const QRgb source = stretched.pixel(x, y) & RGB_MASK;
                // Where the stretched picture has the key colour, the plan's green must show. The
                // key comes from the picture's top-left before stretching.
                const QRgb want = source == key ? planColour : source;
                // ASSERT_EQ ends the case at its first wrong pixel, and SCOPED_TRACE names the
                // case.
                ASSERT_EQ(plan.pixel(rect.left() + x, rect.top() + y) & RGB_MASK, want & RGB_MASK)
                    << "pixel " << x << "," << y;
                // Both counts must be positive, so a picture drawn wholly opaque or not at all
                // fails.
                ++(source == key ? through : drawn);
            }
        }
        EXPECT_GT(through, 0) << "the plan shows through somewhere";
        EXPECT_GT(drawn, 0);
    }
}

// A flash tick at the zooms that show device numbers draws each device and
// its number once over the plan's own ground, so each phase looks as it did
// when the plan was first drawn in it: drawn over itself, an alarming
// device's number grew darker and bolder at every tick. The second device's
// icon lies over the first one's number, and the ground is a picture.
TEST_F(PlanPainterTest, FlashTicksDrawEachDeviceAndNumberOnceOverItsGround)
{
    QTemporaryDir dir;
    // A varied ground makes it show if a device or number is painted over an already drawn plan
    // instead of over the ground.
    QImage picture(150, 100, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(200 + x % 50, 255 - y % 40, 180 + (x + y) % 60));
    const QString path = dir.filePath("ground.png");
    ASSERT_TRUE(picture.save(path));
    const auto zone = addZone("A", 300, 200);
    zone->backcolor = 0xFFFFFF;
    zone->picpath = path;
    const auto alarming = addDevice(zone, 1, "001002", 4, 20, 20, 16);
    // over starts 16 below alarming, exactly under its icon, so over's icon covers alarming's
    // number.
    const auto over = addDevice(zone, 1, "001003", 4, 22, 36, 16);
    alarming->ImageID = 7;
    over->ImageID = 9;
    alarming->stat = 0x10;
    logic->SetCurrentZone(1);
    // Item 10 is clicked twice, so the check runs at zoom 1.5 and then at 2.
    for (const int zoomItem : { 10, 10 }) {
        logic->menupageopt_Click(zoomItem);
        // Each phase as first drawn.
        QImage fresh[2];
        for (const bool flash : { false, true }) {
            logic->SetZone();
            logic->DrawZone(flash);
            // copy() is needed because buffer() returns a reference that later draws change.
            fresh[flash] = logic->painter().buffer().copy();
        }
        logic->SetZone();
        // The ticks alternate normal and flash, starting with normal. Each must match the fresh
        // image of its phase exactly, so a number drawn over itself, growing darker, fails.
        for (int tick = 1; tick <= 6; ++tick) {
            const bool flash = tick % 2 == 0;
            logic->DrawZone(flash);
            EXPECT_TRUE(logic->painter().buffer() == fresh[flash]) << "zoom " << logic->zoom() << ", tick " << tick;
        }
    }
}
