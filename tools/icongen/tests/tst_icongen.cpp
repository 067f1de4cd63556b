#include "DeviceArtwork.h"
#include "DeviceImageLists.h"
#include "ModBitmap.h"
#include "ZoomCursors.h"

#include "TestSupport.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace qor;

// The pictures in Data/ are what the tool draws: a change of the artwork is
// committed together with the redrawn files.
TEST(IconGen, CommittedPicturesAreTheToolsOutput)
{
    const QDir data(QDir(qortest::sourceDir()).filePath("Data"));
    const QImage icons = QImage(data.filePath(DeviceImageLists::IconsFile)).convertToFormat(QImage::Format_RGB32);
    const QImage states = QImage(data.filePath(DeviceImageLists::StatesFile)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(icons, icongen::iconStrip()) << "redraw with: icongen Data";
    EXPECT_EQ(states, icongen::stateStrip()) << "redraw with: icongen Data";
}

// The designer's Zoom + and Zoom - cursors: committed as the tool writes
// them, cursor files with the lens's centre as hot spot, and read back whole
// the way the designer reads them (a pixmap from the file).
TEST(IconGen, ZoomCursorsAreCommittedAndReadAsTheDesignerReadsThem)
{
    const QDir data(QDir(qortest::sourceDir()).filePath("Data"));
    for (const bool zoomIn : { true, false }) {
        const QString name = zoomIn ? "add.cur" : "sub.cur";
        SCOPED_TRACE(name.toStdString());
        const QByteArray committed = qortest::readFile(data.filePath(name));
        EXPECT_EQ(committed, icongen::cursorFile(icongen::drawZoomCursor(zoomIn), icongen::kCursorHotSpot))
            << "redraw with: icongen Data";
        ASSERT_GT(committed.size(), 22);
        EXPECT_EQ(committed.at(2), 2) << "a cursor, not an icon";
        EXPECT_EQ(committed.at(10), 16) << "hot spot x";
        EXPECT_EQ(committed.at(12), 16) << "hot spot y";

        const QImage read = QPixmap(data.filePath(name)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(read.pixel(0, 0)), 0) << "the corner shows what lies under the cursor";
        EXPECT_EQ(read.pixel(16, 16), qRgb(0, 0, 0)) << "the bar of the sign";
        EXPECT_EQ(read.pixel(12, 16), qRgb(0, 0, 0));
        // Only the plus has the upright stroke; the lens is white around it.
        EXPECT_EQ(read.pixel(16, 12), zoomIn ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        EXPECT_EQ(read.pixel(28, 28), qRgb(0, 0, 0)) << "the handle";
    }
}

TEST(IconGen, StatesKeepTheShapeAndNeverMakeTheKeyColour)
{
    const QRgb key = kIconKeyColour & RGB_MASK;
    for (int n = 1; n <= icongen::kIconCount; ++n) {
        const QImage icon = icongen::drawDeviceIcon(n);
        int opaque = 0;
        for (int k = 1; k <= 4; ++k) {
            const QImage state = icongen::tintedState(icon, k);
            for (int y = 0; y < icongen::kIconSize; ++y) {
                for (int x = 0; x < icongen::kIconSize; ++x) {
                    const bool iconKey = (icon.pixel(x, y) & RGB_MASK) == key;
                    ASSERT_EQ((state.pixel(x, y) & RGB_MASK) == key, iconKey) << n << " " << k << " " << x << "," << y;
                    opaque += k == 1 && !iconKey;
                }
            }
        }
        EXPECT_GT(opaque, 50) << n; // something is drawn
        EXPECT_EQ(icon.pixel(0, 0) & RGB_MASK, key) << n; // the corner shows the plan
        const QImage red = icongen::tintedState(icon, 2);
        EXPECT_EQ(
            qGreen(red.pixel(16, 16)) + qBlue(red.pixel(16, 16)) == 0 || (red.pixel(16, 16) & RGB_MASK) == key, true)
            << n;
    }
    // Icons of different numbers differ.
    EXPECT_NE(icongen::drawDeviceIcon(1), icongen::drawDeviceIcon(2));
    EXPECT_NE(icongen::drawDeviceIcon(1), icongen::drawDeviceIcon(24));
}
