// The monitoring client's plan of one zone with 2,000 devices, drawn by the
// client's own plan painter at zoom 1 and 2:
// - the full repaint the window does when it shows a zone or changes the
//   zoom: the background colour and the plan picture into the back buffer,
//   every device in its live state, then the visible part of the buffer
//   into a 1280 x 1024 view;
// - one flash tick: every device drawn again over the buffer in the other
//   phase of the flash (state pictures or normal icons), then the view.
// - a zone change: the full repaint with the picture read from its file.
// Then a 5000 x 5000 plan (picture of that size, 2,000 devices spread over
// it) at every zoom: the full repaint, a flash tick and a scroll by a page,
// with the bytes the painter holds and the process's resident memory.
// Each of the first two is compared with a plain QPainter drawing of the same pictures at the
// same places (icons already stretched and keyed, picture already decoded),
// the floor of what any drawing of this plan costs. Prints the median and
// the slowest of repeated runs in milliseconds, and the ratio of the medians.
// Then scanned plans larger than the image reader's limit (a 6000 x 6000 and
// an A0 scan at 300 dpi, as BMP and JPEG): the time to show the zone with its
// picture read, every zoom and a scroll, the picture kept and the memory.
// After the timing of each zoom of the 2,000-device and the 5000 x 5000
// plan the view is checked: the plan picture's walls and floor where no
// device is, and a fired device's fire picture (and its normal icon in the
// other phase of the flash), pixel for pixel. The program fails when a
// check fails or a median full repaint or flash tick misses 16 ms.
// The 2,000-device plan: a 1920 x 1080 plan picture, one device in ten in
// an alarm state, numbers under the icons at zoom 2 (the baseline draws them
// with drawText each time, hence ratios under 1 there).

#include "BenchFigures.h"
#include "BenchOptions.h"
#include "BmpWriter.h"
#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"
#include "DeviceImageLists.h"
#include "MessageIds.h"
#include "ModBitmap.h"
#include "ModProject.h"
#include "PlanGeometry.h"
#include "PlanPainter.h"
#include "Rounding.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace qor;
using namespace qor::monitor;

namespace {

constexpr int kDevices = 2000;
constexpr int kRuns = 60;
constexpr double kTargetMs = 16.0;
constexpr int kPlanWidth = 1920;
constexpr int kPlanHeight = 1080;
const QSize kView(1280, 1024);

// The first run fills the painter's caches of prepared icons.
bench::Timing measure(const std::function<void()>& work)
{
    return bench::timeRuns(work, kRuns, 1);
}

// The checks and targets missed so far; the program's status.
int g_failures = 0;

void print(const char* name, const bench::Timing& ours, const bench::Timing& plain)
{
    std::printf("%-34s median %6.2f ms  slowest %6.2f ms  | plain QPainter median %6.2f ms  slowest %6.2f ms  "
                "| ratio %4.2f  (target: median < 16 ms: %s)\n",
        name, ours.median, ours.slowest, plain.median, plain.slowest, ours.median / plain.median,
        ours.median < kTargetMs ? "met" : "MISSED");
    if (ours.median >= kTargetMs)
        ++g_failures;
}

// The view shows the buffer from the scroll position, as the plan widget
// paints it.
void paintView(QImage& view, const QImage& buffer, QPoint scroll)
{
    QPainter p(&view);
    p.fillRect(view.rect(), Qt::lightGray);
    p.drawImage(-scroll, buffer);
}

// The client's painter shows the part of the plan in view.
void paintView(QImage& view, const PlanPainter& painter, QPoint scroll)
{
    paintView(view, painter.buffer(), scroll - painter.view().topLeft());
}

// A floor plan picture with walls every 160 x 120 pixels.
QImage floorPlan(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(250, 250, 240));
    QPainter p(&picture);
    p.setPen(QPen(QColor(40, 40, 40), 3));
    for (int x = 0; x < width; x += 160)
        p.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 120)
        p.drawLine(0, y, width, y);
    return picture;
}

// Devices of every icon spread over a plan, one in ten in an alarm state so
// that the flash changes its picture.
void placeDevices(ClsZone& zone, Collection<std::shared_ptr<ClsDevice>>& colDevices, int count)
{
    const std::int32_t alarms[] = { proto::DEVICE_STATUS_FIRE, proto::DEVICE_STATUS_FAULT, proto::DEVICE_STATUS_ACTION,
        proto::DEVICE_STATUS_ISOLATED };
    QRandomGenerator random(20261214);
    for (int i = 0; i < count; ++i) {
        auto d = std::make_shared<ClsDevice>();
        d->ControllerID = 1;
        d->DeviceNumber = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        d->DeviceTypeID = std::int16_t(1 + i % 40);
        d->ImageID = std::int16_t(1 + i % DeviceImageLists::IconCount);
        d->WidthOld = d->HeightOld = std::int16_t(i % 10 == 0 ? 32 : 16);
        d->LeftOld = std::int16_t(random.bounded(zone.Width - 40) + 4);
        d->TopOld = std::int16_t(random.bounded(zone.Height - 40) + 4);
        zone.devices.Add(d);
        auto live = std::make_shared<ClsDevice>(*d);
        if (i % 10 == 3)
            live->stat = alarms[(i / 10) % 4];
        colDevices.Add(live, DeviceKeyOf(live->ControllerID, live->DeviceNumber, live->DeviceTypeID));
    }
}

// A white zone of the size with its picture and the benchmark's devices.
void benchZone(ClsZone& zone, Collection<std::shared_ptr<ClsDevice>>& colDevices, const QString& picture, QSize size)
{
    zone.name = QStringLiteral("Bench");
    zone.picpath = picture;
    zone.Width = size.width();
    zone.Height = size.height();
    zone.backcolor = 0xFFFFFF;
    placeDevices(zone, colDevices, kDevices);
}

void checkView(const char* what, const QImage& view, QPoint scroll, double zoom, const ClsZone& zone,
    const Collection<std::shared_ptr<ClsDevice>>& colDevices, const DeviceImageLists& images, bool flash);

// The large plan at every zoom, driven as the window drives the painter.
void largePlan(PlanPainter& painter, const QString& folder)
{
    constexpr int Side = 5000;
    const QString path = folder + QStringLiteral("/large.png");
    floorPlan(Side, Side).save(path);
    ClsZone zone;
    Collection<std::shared_ptr<ClsDevice>> colDevices;
    benchZone(zone, colDevices, path, QSize(Side, Side));
    std::printf("\n%d x %d plan picture, %d devices, view %dx%d; resident memory before %.0f MB\n", Side, Side,
        kDevices, kView.width(), kView.height(), bench::statusMegabytes("VmRSS"));
    QImage view(kView, QImage::Format_RGB32);
    for (const double zoom : { 1.0, 1.5, 2.0 }) {
        const QSize canvas = plan::canvasSize(zone, zoom);
        const bool numbers = zoom >= 1.5;
        const QPoint middle((canvas.width() - kView.width()) / 2, (canvas.height() - kView.height()) / 2);
        bool flash = true;
        const auto show = [&](QPoint scroll) {
            painter.setView(QRect(scroll, kView));
            painter.drawDevices(zone, colDevices, zoom, flash, numbers);
            paintView(view, painter, scroll);
        };
        const bench::Timing full = measure([&] {
            painter.setBackground(zone, canvas, zoom);
            show(middle);
        });
        const bench::Timing tick = measure([&] {
            flash = !flash;
            show(middle);
        });
        int page = 0;
        const bench::Timing scroll = measure([&] {
            page = (page + 1) % 4;
            show(middle + QPoint(page * kView.width() / 4, page * kView.height() / 8));
        });
        std::printf("zoom %.1f: full repaint median %6.2f ms slowest %6.2f (target: median < 16 ms: %s) | flash tick "
                    "%6.2f / %6.2f | scroll %6.2f / %6.2f | painter holds %.1f MB, resident %.0f MB, peak %.0f MB\n",
            zoom, full.median, full.slowest, full.median < kTargetMs ? "met" : "MISSED", tick.median, tick.slowest,
            scroll.median, scroll.slowest, double(painter.heldBytes()) / (1024.0 * 1024.0),
            bench::statusMegabytes("VmRSS"), bench::statusMegabytes("VmHWM"));
        if (full.median >= kTargetMs)
            ++g_failures;
        flash = true;
        painter.setBackground(zone, canvas, zoom);
        show(middle);
        const QByteArray shown = QStringLiteral("%1 plan, view at zoom %2").arg(Side).arg(zoom).toUtf8();
        checkView(shown.constData(), view, middle, zoom, zone, colDevices, painter.images(), true);
    }
}

// Forgets the process's peak resident memory, so that the next VmHWM is the
// peak of what follows.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Scanned plans larger than the image reader's limit (128 MB decoded):
// the time to show the zone (its picture read from the file, kept within
// the picture budget, and the view drawn), then every zoom and a scroll
// (nothing read again), with the bytes the painter holds and the peak
// resident memory of the show beyond what the process held before.
void scannedPlans(PlanPainter& painter, const QString& folder)
{
    const auto wall = [](int x, int y) { return x % 160 < 3 || y % 120 < 3; };
    const struct {
        const char* name;
        const char* file;
        QSize picture;
        QSize plan;
    } scans[] = {
        { "6000 x 6000 BMP (137 MB decoded)", "square.bmp", QSize(6000, 6000), QSize(6004, 6000) },
        { "A0 at 300 dpi, 9933 x 14043 BMP (532 MB decoded)", "a0.bmp", QSize(9933, 14043), QSize(9937, 14043) },
        { "A0 at 300 dpi, 9933 x 14043 JPEG", "a0.jpg", QSize(9933, 14043), QSize(9937, 14043) },
        { "6000 x 6000 JPEG on a 4004 x 3000 plan", "photo.jpg", QSize(6000, 6000), QSize(4004, 3000) },
    };
    QImage view(kView, QImage::Format_RGB32);
    for (const auto& scan : scans) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(scan.file);
        if (path.endsWith(QLatin1String(".bmp"))) {
            qortest::writeBmp(path, scan.picture.width(), scan.picture.height(),
                [&](int x, int y) { return wall(x, y) ? qRgb(40, 40, 40) : qRgb(250, 250, 240); });
        } else {
            QImage picture(scan.picture, QImage::Format_Grayscale8);
            for (int y = 0; y < picture.height(); ++y) {
                uchar* row = picture.scanLine(y);
                for (int x = 0; x < picture.width(); ++x)
                    row[x] = wall(x, y) ? 40 : 245;
            }
            picture.save(path, "jpeg", 85);
        }
        ClsZone zone;
        Collection<std::shared_ptr<ClsDevice>> colDevices;
        benchZone(zone, colDevices, path, scan.plan);
        ClsZone bare;
        bare.Width = scan.plan.width();
        bare.Height = scan.plan.height();
        const auto show = [&](const ClsZone& z, double zoom, QPoint scroll) {
            painter.setBackground(z, plan::canvasSize(z, zoom), zoom);
            painter.setView(QRect(scroll, kView));
            painter.drawDevices(z, colDevices, zoom, true, zoom >= 1.5);
            paintView(view, painter, scroll);
        };
        // A zone without a picture between the shows, so each one reads it.
        show(bare, 1.0, QPoint(0, 0));
        const double before = bench::statusMegabytes("VmRSS");
        resetPeak();
        const bench::Timing shown = bench::timeRuns(
            [&] {
                show(bare, 1.0, QPoint(0, 0));
                show(zone, 1.0, QPoint(0, 0));
            },
            5);
        const double peak = bench::statusMegabytes("VmHWM") - before;
        std::printf("\n%s, %d devices, view %dx%d: picture kept %dx%d (%.1f MB)\n", scan.name, kDevices, kView.width(),
            kView.height(), painter.picture().width(), painter.picture().height(),
            double(painter.picture().sizeInBytes()) / (1024.0 * 1024.0));
        std::printf("zone shown (picture read): median %7.1f ms slowest %7.1f | painter holds %.1f MB, peak resident "
                    "%.0f MB above the %.0f MB before\n",
            shown.median, shown.slowest, double(painter.heldBytes()) / (1024.0 * 1024.0), peak, before);
        for (const double zoom : { 1.0, 1.5, 2.0 }) {
            const QSize canvas = plan::canvasSize(zone, zoom);
            const QPoint middle((canvas.width() - kView.width()) / 2, (canvas.height() - kView.height()) / 2);
            const bench::Timing zoomed = measure([&] {
                show(zone, zoom == 1.0 ? 2.0 : 1.0, middle);
                show(zone, zoom, middle);
            });
            int page = 0;
            const bench::Timing scroll = measure([&] {
                page = (page + 1) % 4;
                show(zone, zoom, middle + QPoint(page * kView.width() / 4, page * kView.height() / 8));
            });
            std::printf("zoom %.1f: zoom change (two repaints) median %6.2f ms slowest %6.2f | scroll %6.2f / %6.2f | "
                        "painter holds %.1f MB\n",
                zoom, zoomed.median, zoomed.slowest, scroll.median, scroll.slowest,
                double(painter.heldBytes()) / (1024.0 * 1024.0));
        }
        show(bare, 1.0, QPoint(0, 0));
        QFile::remove(path);
    }
}

// The same icons as the painter draws, stretched and keyed once beforehand.
QImage keyedIcon(const DeviceImageLists& images, int imageId, int look, QSize size)
{
    const QImage source = look ? images.statePicture(imageId, DeviceImageLists::State(look)) : images.icon(imageId);
    return KeyedBitmap(source, size.width(), size.height(), source.pixel(0, 0))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The canvas pixels a device's drawing may cover: its icon and, at the
// zooms that show numbers, its number below it.
QRect footprint(const ClsDevice& device, double zoom)
{
    const QRect icon = plan::scaledDeviceRect(device, zoom);
    return zoom >= 1.5 ? icon.adjusted(-40, 0, 40, 30) : icon;
}

// The wall of benchFloorPlan a plan point (zoom 1 pixels) lies on, for sure:
// 1 on a wall's middle line, 0 well away from every wall, -1 near an edge.
int wallAt(double x, double y)
{
    const auto distance = [](double v, int every) {
        const double r = std::fmod(v, double(every));
        return std::min(r, every - r);
    };
    const double d = std::min(distance(x, 160), distance(y, 120));
    return d <= 0.5 ? 1 : d >= 4 ? 0 : -1;
}

// Checks what the view shows at a zoom, the view's top-left at `scroll` of
// the canvas: every 7th pixel no device covers shows the floor plan (dark on
// a wall, light on the floor), and of the devices in a fire state shown red
// the one least covered by others shows its fire picture (flash on) or its
// normal icon (flash off) pixel for pixel where nothing else is drawn.
// Failures are told and counted.
void checkView(const char* what, const QImage& view, QPoint scroll, double zoom, const ClsZone& zone,
    const Collection<std::shared_ptr<ClsDevice>>& colDevices, const DeviceImageLists& images, bool flash)
{
    std::vector<QRect> covered;
    for (const auto& d : zone.devices)
        covered.push_back(footprint(*d, zoom).translated(-scroll));
    const auto coveredAt = [&](QPoint v, std::size_t except) {
        for (std::size_t i = 0; i < covered.size(); ++i) {
            if (i != except && covered[i].contains(v))
                return true;
        }
        return false;
    };

    int walls = 0, floors = 0, wrongPlan = 0;
    for (int y = 0; y < view.height(); y += 7) {
        for (int x = 0; x < view.width(); x += 7) {
            const QPoint v(x, y);
            const int wall = wallAt((x + scroll.x() + 0.5) / zoom, (y + scroll.y() + 0.5) / zoom);
            if (wall < 0 || coveredAt(v, SIZE_MAX))
                continue;
            const bool dark = qGray(view.pixel(v)) < 128;
            (wall ? walls : floors) += 1;
            wrongPlan += dark != bool(wall) ? 1 : 0;
        }
    }

    // The fired device with the most of its picture uncovered.
    std::size_t best = SIZE_MAX;
    QImage bestIcon;
    int bestOpaque = 0;
    std::size_t index = 0;
    for (const auto& d : zone.devices) {
        const std::size_t i = index++;
        const auto& live = *colDevices.Item(DeviceKeyOf(d->ControllerID, d->DeviceNumber, d->DeviceTypeID));
        if (live.stat != proto::DEVICE_STATUS_FIRE || PlanPainter::flashLook(live) != DeviceImageLists::Red)
            continue;
        const QRect rect = plan::scaledDeviceRect(*d, zoom).translated(-scroll);
        if (!view.rect().contains(rect))
            continue;
        const QImage icon = keyedIcon(images, d->ImageID, flash ? DeviceImageLists::Red : 0, rect.size());
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x)
                opaque += qAlpha(icon.pixel(x, y)) == 255 && !coveredAt(rect.topLeft() + QPoint(x, y), i) ? 1 : 0;
        }
        if (opaque > bestOpaque) {
            best = i;
            bestIcon = icon;
            bestOpaque = opaque;
        }
    }
    int same = 0;
    if (best != SIZE_MAX) {
        const QPoint at = plan::scaledDeviceRect(*zone.devices.Item(int(best) + 1), zoom).topLeft() - scroll;
        for (int y = 0; y < bestIcon.height(); ++y) {
            for (int x = 0; x < bestIcon.width(); ++x) {
                const QPoint v = at + QPoint(x, y);
                if (qAlpha(bestIcon.pixel(x, y)) == 255 && !coveredAt(v, best))
                    same += (view.pixel(v) & 0xFFFFFF) == (bestIcon.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
            }
        }
    }
    const bool planDrawn = walls > 20 && floors > 20 && wrongPlan <= (walls + floors) / 100;
    const bool deviceDrawn = bestOpaque >= 20 && same >= bestOpaque * 95 / 100;
    std::printf(
        "%-34s plan: %d of %d wall and floor samples wrong; a fired device's %s: %d of %d pixels as drawn (%s)\n", what,
        wrongPlan, walls + floors, flash ? "fire picture" : "normal icon", same, bestOpaque,
        planDrawn && deviceDrawn ? "right" : "WRONG");
    if (!planDrawn || !deviceDrawn)
        ++g_failures;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_plandraw"))
        return *status;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    PlanPainter painter;
    if (!painter.loadImages(QStringLiteral(QORFIRE_SOURCE_DIR "/Data"))) {
        std::fprintf(stderr, "bench_plandraw: the device pictures of Data/ could not be read\n");
        return 1;
    }
    const DeviceImageLists& images = painter.images();

    // A 1920 x 1080 floor plan picture and 2,000 devices of every icon, one
    // in ten in an alarm state so that the flash changes its picture.
    QTemporaryDir dir;
    const QImage picture = floorPlan(kPlanWidth, kPlanHeight);
    const QString picPath = dir.filePath(QStringLiteral("plan.png"));
    picture.save(picPath);
    const QString otherPath = dir.filePath(QStringLiteral("other.png"));
    picture.mirrored(true, false).save(otherPath);

    ClsZone zone;
    Collection<std::shared_ptr<ClsDevice>> colDevices;
    benchZone(zone, colDevices, picPath, QSize(kPlanWidth, kPlanHeight));

    std::printf("monitoring client plan: %d devices (%d in an alarm state), plan %dx%d, view %dx%d\n", kDevices,
        kDevices / 10, kPlanWidth, kPlanHeight, kView.width(), kView.height());

    // Qt's first painter of the process sets up its drawing engine; that
    // one-off cost is not the plan's.
    {
        QImage warm(8, 8, QImage::Format_RGB32);
        QPainter p(&warm);
        p.fillRect(warm.rect(), Qt::white);
        p.drawImage(QPoint(0, 0), picture.copy(0, 0, 4, 4));
    }

    QImage view(kView, QImage::Format_RGB32);
    for (const double zoom : { 1.0, 2.0 }) {
        const QSize canvas = plan::canvasSize(zone, zoom);
        // At zoom 2 the view is scrolled to the middle of the plan, and the
        // device numbers are drawn under the icons.
        const bool numbers = zoom >= 1.5;
        const QPoint scroll = zoom > 1.0
            ? QPoint((canvas.width() - kView.width()) / 2, (canvas.height() - kView.height()) / 2)
            : QPoint(0, 0);

        // The plain drawing: every picture decoded, stretched and keyed
        // beforehand, so that only the drawing itself is timed.
        const QImage scaledPicture = StretchBitmap(picture, toInt32(kPlanWidth * zoom), toInt32(kPlanHeight * zoom));
        struct Placed {
            QRect rect;
            QImage icon, flashed;
            QString number;
        };
        std::vector<Placed> placed;
        for (const auto& d : zone.devices) {
            const QRect rect = plan::scaledDeviceRect(*d, zoom);
            const auto& live = *colDevices.Item(DeviceKeyOf(d->ControllerID, d->DeviceNumber, d->DeviceTypeID));
            const int look = PlanPainter::flashLook(live);
            placed.push_back({ rect, keyedIcon(images, d->ImageID, 0, rect.size()),
                keyedIcon(images, d->ImageID, look, rect.size()), d->DeviceNumber });
        }
        QImage plainBuffer(canvas, QImage::Format_RGB32);
        bool plainFlash = true;
        const auto plainDevices = [&](bool flash) {
            QPainter p(&plainBuffer);
            p.setPen(Qt::black);
            const QFontMetrics metrics(p.font());
            for (const Placed& d : placed) {
                p.drawImage(d.rect.topLeft(), flash ? d.flashed : d.icon);
                if (numbers)
                    p.drawText(QPoint(d.rect.left(), d.rect.bottom() + 3 + metrics.ascent()), d.number);
            }
        };
        const auto plainFull = [&] {
            {
                QPainter p(&plainBuffer);
                p.fillRect(plainBuffer.rect(), Qt::white);
                p.drawImage(QPoint(0, 0), scaledPicture);
            }
            plainDevices(true);
            paintView(view, plainBuffer, scroll);
        };
        const auto plainTick = [&] {
            plainFlash = !plainFlash;
            plainDevices(plainFlash);
            paintView(view, plainBuffer, scroll);
        };

        // The client's painter, as the window drives it.
        bool flash = true;
        const auto ourFull = [&] {
            painter.setBackground(zone, canvas, zoom);
            painter.setView(QRect(scroll, kView));
            painter.drawDevices(zone, colDevices, zoom, true, numbers);
            paintView(view, painter, scroll);
        };
        const auto ourTick = [&] {
            flash = !flash;
            painter.drawDevices(zone, colDevices, zoom, flash, numbers);
            paintView(view, painter, scroll);
        };

        const QByteArray full = QStringLiteral("full repaint, zoom %1").arg(zoom).toUtf8();
        const QByteArray tick = QStringLiteral("flash tick, zoom %1").arg(zoom).toUtf8();
        const bench::Timing ourFullFigures = measure(ourFull);
        const bench::Timing plainFullFigures = measure(plainFull);
        print(full.constData(), ourFullFigures, plainFullFigures);
        const bench::Timing ourTickFigures = measure(ourTick);
        const bench::Timing plainTickFigures = measure(plainTick);
        print(tick.constData(), ourTickFigures, plainTickFigures);

        // A zone change reads the next zone's picture from its file: two
        // zones with pictures of their own shown in turn.
        ClsZone other;
        other.picpath = otherPath;
        other.Width = kPlanWidth;
        other.Height = kPlanHeight;
        bool first = true;
        const bench::Timing change = measure([&] {
            first = !first;
            painter.setBackground(first ? zone : other, canvas, zoom);
            painter.setView(QRect(scroll, kView));
            painter.drawDevices(zone, colDevices, zoom, true, numbers);
            paintView(view, painter, scroll);
        });
        std::printf("%-34s median %6.2f ms  slowest %6.2f ms  (the picture read and scaled each time)\n",
            QStringLiteral("zone change, zoom %1").arg(zoom).toUtf8().constData(), change.median, change.slowest);

        // What the last zone change left is drawn again for the check.
        const QByteArray shown = QStringLiteral("view at zoom %1, flash on").arg(zoom).toUtf8();
        ourFull();
        checkView(shown.constData(), view, scroll, zoom, zone, colDevices, images, true);
        painter.drawDevices(zone, colDevices, zoom, false, numbers);
        paintView(view, painter, scroll);
        const QByteArray off = QStringLiteral("view at zoom %1, flash off").arg(zoom).toUtf8();
        checkView(off.constData(), view, scroll, zoom, zone, colDevices, images, false);
    }
    largePlan(painter, dir.path());
    scannedPlans(painter, dir.path());
    std::printf("\nplan checks and targets missed: %d\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
