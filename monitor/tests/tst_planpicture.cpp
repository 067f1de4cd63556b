// The plan picture as the client keeps it: the part the plan reaches,
// within a budget of bytes, read whichever way the file's format allows
// without holding the whole of a picture larger than the budget.
#include "BmpWriter.h"
#include "PlanPicture.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

using namespace qor::monitor;

namespace {

// Blocks of 64 x 64 pixels, each of its own colour.
constexpr int Block = 64;
QRgb blockColour(int x, int y)
{
    const int bx = x / Block;
    const int by = y / Block;
    return qRgb(40 + bx * 37 % 180, 40 + by * 53 % 180, 40 + (bx + by) * 29 % 180);
}

QImage blocks(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, blockColour(x, y));
    return image;
}

// The same blocks in a picture of at most 256 colours, or of two.
QImage indexedBlocks(QSize size, int colours)
{
    QImage image(size, colours == 2 ? QImage::Format_Mono : QImage::Format_Indexed8);
    const int columns = (size.width() + Block - 1) / Block;
    const int count = colours == 2 ? 2 : columns * ((size.height() + Block - 1) / Block);
    image.setColorCount(count);
    for (int i = 0; i < count; ++i)
        image.setColor(i,
            colours == 2 ? (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                         : blockColour(i % columns * Block, i / columns * Block));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int block = y / Block * columns + x / Block;
            image.setPixel(x, y, uint(colours == 2 ? block % 2 : block));
        }
    }
    return image;
}

int sourceIndex(int target, int targetExtent, int sourceExtent)
{
    return int(
        std::min<qint64>((2 * qint64(target) + 1) * sourceExtent / (2 * qint64(targetExtent)), sourceExtent - 1));
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Holds the image reader's allocation limit lower for a test.
class AllocationLimit
{
public:
    explicit AllocationLimit(int megabytes)
        : m_was(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_was); }

private:
    int m_was;
};

// Every way a picture is read: kept pixel for pixel where the plan's part
// fits the budget, cut to the plan; reduced to fit where it does not, the
// reduced picture still showing the file's pixels (each kept pixel the file's
// pixel under its centre where the reduction drops pixels; a block's colour
// at its centre where the reader averages them). The reader's limit is held
// below the pictures' decoded size and the budget at it, as the client holds
// it at the reader's limit: a picture is read only where its format lets it
// be read without decoding it whole (rows of a BMP, a JPEG's part at a
// reduced scale, a PNG reduced by its reader).
TEST(PlanPicture, ThePartThePlanReachesIsKeptWithinTheBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const AllocationLimit limit(1);
    const qint64 budget = 1024 * 1024;
    const QSize file(640, 448); // 1.1 MB decoded
    const QImage reference = blocks(file);
    const QImage indexed = indexedBlocks(file, 256);
    const QImage mono = indexedBlocks(file, 2);
    const QImage small = blocks(QSize(400, 300));
    const auto saved = [&](const char* name, const QImage& image, const char* format = nullptr, int quality = -1) {
        const QString path = dir.filePath(QLatin1String(name));
        return image.save(path, format, quality) ? path : QString();
    };
    const auto handWritten = [&](const char* name, int bits, bool topDown, QSize size = QSize(640, 448)) {
        const QString path = dir.filePath(QLatin1String(name));
        return qortest::writeBmp(path, size.width(), size.height(), blockColour, bits, topDown) ? path : QString();
    };
    const QImage strip = blocks(QSize(6000, 1));
    const qint64 tight = (640 / 3) * (448 / 3) * 4;
    enum Kept { PixelForPixel, Reduced, None };
    const struct {
        const char* name;
        QString path;
        QImage pixels; // what the file holds
        QSize plan;
        qint64 budget;
        Kept kept;
        int tolerance; // -1: every kept pixel is the file's pixel under its centre
    } cases[] = {
        { "24-bit BMP cut to the plan", saved("cut.bmp", reference), reference, QSize(400, 300), budget, PixelForPixel,
            -1 },
        { "24-bit BMP reduced", saved("reduced.bmp", reference), reference, QSize(800, 600), budget, Reduced, -1 },
        { "24-bit BMP cut and reduced", saved("both.bmp", reference), reference, QSize(600, 400), tight, Reduced, -1 },
        { "32-bit BMP reduced", handWritten("rgb32.bmp", 32, false), reference, QSize(800, 600), tight, Reduced, -1 },
        { "top-down BMP reduced", handWritten("topdown.bmp", 24, true), reference, QSize(800, 600), tight, Reduced,
            -1 },
        { "top-down BMP cut", handWritten("topdowncut.bmp", 24, true), reference, QSize(300, 200), budget,
            PixelForPixel, -1 },
        { "a strip one pixel tall", handWritten("strip.bmp", 24, false, strip.size()), strip, QSize(8000, 600), 100 * 4,
            Reduced, -1 },
        { "256-colour BMP reduced", saved("indexed.bmp", indexed), indexed, QSize(800, 600), tight, Reduced, -1 },
        { "two-colour BMP reduced", saved("mono.bmp", mono), mono, QSize(800, 600), tight, Reduced, -1 },
        { "JPEG cut to the plan", saved("cut.jpg", reference, "jpeg", 95), reference, QSize(400, 300), budget,
            PixelForPixel, 24 },
        { "JPEG at half", saved("half.jpg", reference, "jpeg", 95), reference, QSize(800, 600), 320 * 224 * 4, Reduced,
            24 },
        { "JPEG at an eighth", saved("eighth.jpg", reference, "jpeg", 95), reference, QSize(800, 600), 80 * 56 * 4,
            Reduced, 24 },
        { "JPEG cut and reduced", saved("both.jpg", reference, "jpeg", 95), reference, QSize(600, 400), tight, Reduced,
            24 },
        { "PNG cut: reduced by its reader", saved("cut.png", reference), reference, QSize(400, 300), budget, Reduced,
            8 },
        { "PNG reduced by its reader", saved("reduced.png", reference), reference, QSize(800, 600), tight, Reduced, 8 },
        { "PNG within the limit, cut", saved("small.png", small), small, QSize(300, 200), budget, PixelForPixel, -1 },
        { "PPM within the limit, reduced after reading it whole", saved("small.ppm", small), small, QSize(800, 600),
            300 * 200 * 4, Reduced, -1 },
        { "PPM beyond the limit: read whole, so not at all", saved("large.ppm", reference), reference, QSize(800, 600),
            budget, None, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        const QImage pixels = c.pixels.convertToFormat(QImage::Format_RGB32);
        const PlanPicture picture = PlanPicture::read(c.path, c.plan, c.budget);
        if (c.kept == None) {
            EXPECT_TRUE(picture.image.isNull());
            continue;
        }
        ASSERT_FALSE(picture.image.isNull());
        EXPECT_EQ(picture.fileSize, pixels.size());
        const QSize part = pixels.size().boundedTo(c.plan);
        const QImage& kept = picture.image;
        EXPECT_LE(kept.sizeInBytes(), c.budget);
        EXPECT_TRUE(kept.format() == QImage::Format_RGB32 || kept.format() == QImage::Format_ARGB32_Premultiplied);
        // The part shown is the plan's, less at most the few pixels a
        // reduction by whole eighths cuts off its far edges.
        EXPECT_LE(picture.covers.width(), part.width());
        EXPECT_LE(picture.covers.height(), part.height());
        EXPECT_GT(picture.covers.width(), part.width() - 8);
        EXPECT_GT(picture.covers.height(), part.height() - 8);
        if (c.kept == PixelForPixel) {
            EXPECT_EQ(kept.size(), part);
        } else {
            EXPECT_LT(kept.width(), part.width());
            EXPECT_GT(kept.sizeInBytes(), c.budget / 5) << "reduced no more than it needs";
        }
        // Where the reader averages, the pixels near a block's edges mix
        // two blocks: those are passed over.
        const int margin = c.tolerance < 0 ? 0 : (picture.covers.width() + kept.width() - 1) / kept.width() + 2;
        const auto inside = [&](int at) { return at % Block >= margin && at % Block < Block - margin; };
        int compared = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QPoint from(sourceIndex(x, kept.width(), picture.covers.width()),
                    sourceIndex(y, kept.height(), picture.covers.height()));
                if (!inside(from.x()) || !inside(from.y()))
                    continue;
                ++compared;
                if (c.tolerance < 0)
                    ASSERT_EQ(kept.pixel(x, y), pixels.pixel(from)) << "at " << x << "," << y;
                else
                    ASSERT_TRUE(near(kept.pixel(x, y), pixels.pixel(from), c.tolerance))
                        << "at " << x << "," << y << ": " << std::hex << kept.pixel(x, y) << " for "
                        << pixels.pixel(from);
            }
        }
        EXPECT_GT(compared, kept.width() * kept.height() / 3);
    }
}

// No picture: a file that is missing, not a picture, not a
// regular file (a folder, a pipe that would never end), or a plan of no size.
TEST(PlanPicture, WhatCannotBeReadGivesNoPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.bmp"));
    ASSERT_TRUE(blocks(QSize(64, 64)).save(good));
    const QString text = dir.filePath(QStringLiteral("text.bmp"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("not a picture");
    textFile.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        const char* name;
        QString path;
        QSize plan;
    } cases[] = {
        { "missing", dir.filePath(QStringLiteral("missing.bmp")), QSize(100, 100) },
        { "not a picture", text, QSize(100, 100) },
        { "a folder", dir.path(), QSize(100, 100) },
        { "a pipe", pipe, QSize(100, 100) },
        { "a plan of no size", good, QSize(0, 100) },
    };
    for (const auto& c : cases) {
        const PlanPicture picture = PlanPicture::read(c.path, c.plan, 1024 * 1024);
        EXPECT_TRUE(picture.image.isNull()) << c.name;
    }
    EXPECT_FALSE(PlanPicture::read(good, QSize(100, 100), 1024 * 1024).image.isNull());
}
