/*
 * Tests DeviceImageLists against the strips in the source tree's Data folder and against a
 * temporary program folder. The first test checks every icon and its four state pictures,
 * including that the key colour falls on the same pixels in each. The second swaps the program
 * folder to test the default folder and a strip of the wrong width.
 */
#include "DeviceImageLists.h"
#include "ModBitmap.h"
#include "ProgramFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

TEST(DeviceImageLists, LoadsTheStripsOfTheDataFolder)
{
    DeviceImageLists lists;
    ASSERT_TRUE(lists.load(QDir(qortest::sourceDir()).filePath("Data")));
    ASSERT_TRUE(lists.isLoaded());
    const QRgb key = kIconKeyColour & RGB_MASK;
    for (int n = 1; n <= DeviceImageLists::IconCount; ++n) {
        const QImage icon = lists.icon(n);
        ASSERT_EQ(icon.size(), QSize(32, 32)) << n;
        // The untinted state picture is the icon itself; every state has the
        // icon's shape, so a flash redraw covers the normal look exactly.
        EXPECT_EQ(lists.statePicture(n, DeviceImageLists::Normal), icon) << n;
        // The same picture by position: icon 2, Normal, sits at 4 x 1 + 1 = 5.
        EXPECT_EQ(lists.statePicture(4 * (n - 1) + 1), icon) << n;
        for (int k = 2; k <= 4; ++k) {
            const QImage state = lists.statePicture(n, DeviceImageLists::State(k));
            ASSERT_EQ(state.size(), icon.size());
            EXPECT_NE(state, icon) << n << " " << k;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_EQ((state.pixel(x, y) & RGB_MASK) == key, (icon.pixel(x, y) & RGB_MASK) == key);
        }
    }
    EXPECT_TRUE(lists.icon(0).isNull());
    EXPECT_TRUE(lists.icon(93).isNull());
    // 369 is one past 4 x 92 = 368, the last state picture.
    EXPECT_TRUE(lists.statePicture(369).isNull());
    EXPECT_FALSE(lists.statePicture(368).isNull());
}

TEST(DeviceImageLists, DefaultsToTheProgramsDataFolderAndRefusesWrongStrips)
{
    QTemporaryDir dir;
    // The program folder is process-wide, so it is saved here and put back at the end for the
    // tests that follow.
    const QString saved = programFolder();
    setProgramFolder(dir.path());
    DeviceImageLists lists;
    EXPECT_FALSE(lists.load()); // no Data folder
    const QDir data(QDir(qortest::sourceDir()).filePath("Data"));
    QDir(dir.path()).mkdir("Data");
    QFile::copy(data.filePath(DeviceImageLists::IconsFile), dir.filePath("Data/DeviceIcons.png"));
    QFile::copy(data.filePath(DeviceImageLists::StatesFile), dir.filePath("Data/DeviceStates.png"));
    EXPECT_TRUE(lists.load());
    // A strip of the wrong size loads nothing.
    QImage(32 * 91, 32, QImage::Format_RGB32).save(dir.filePath("Data/DeviceIcons.png"));
    EXPECT_FALSE(lists.load());
    EXPECT_FALSE(lists.isLoaded());
    EXPECT_TRUE(lists.icon(1).isNull());
    setProgramFolder(saved);
}
