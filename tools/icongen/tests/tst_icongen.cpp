#include "DeviceArtwork.h"
#include "DeviceImageLists.h"
#include "ModBitmap.h"

#include "TestSupport.h"

#include <QDir>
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
