// The designer's canvas with a plan of 2,000 placed devices (every icon, a
// tenth of them 32 pixels, the rest 16) on a 1920 x 1080 plan with a
// background picture, 500 of them selected. Timed over 60 runs each: the
// repaint of a 1280 x 1024 view (what the canvas widget paints on an expose:
// background, icons, the 4,000 handles of the selection) at zoom 1 and,
// scrolled to the middle, at zoom 2; one arrow-key move of the 500 selected
// devices, and that move with the repaint after it; a zoom click (1 to 1.5
// and back) with its repaint; and, for comparison, the whole plan composed
// off-screen. Prints the median and the slowest of the runs in milliseconds,
// and the first (cold) run. Targets: the median of each repaint and of the
// arrow key (alone and with its repaint) under 16 ms; a median over its
// target fails the run. It judges what it timed too: the device icons are
// the real ones, the view shows the plan's picture and a device's icon pixel
// for pixel, and every arrow press moves each selected device (and no other)
// one pixel to the right; anything else is WRONG and fails the run.

#include "BenchFigures.h"
#include "BenchOptions.h"
#include "CanvasController.h"
#include "DeviceImageLists.h"
#include "ModBitmap.h"
#include "ModLng.h"
#include "ModPublic.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qor;
using namespace qor::designer;

namespace {

constexpr int kDevices = 2000;
constexpr int kSelected = 500;
constexpr int kRuns = 60;
constexpr double kTargetMs = 16.0;

// The targets missed and the results found wrong so far; the program's
// status.
int g_missed = 0;

void judge(const char* what, bool right)
{
    std::printf("%-44s %s\n", what, right ? "right" : "WRONG");
    if (!right)
        ++g_missed;
}

// The view's pixels that differ from the device's icon where the icon is
// not see-through, inside the device's box shrunk by `inset` (its own
// selection handles lie on its edges). Only a device that no later device
// and no other device's handles cover is asked about.
int iconMismatches(const QImage& view, const ClsDevice& d, const QImage& icon, int inset)
{
    int wrong = 0;
    for (int y = inset; y < d.Height - inset; ++y) {
        for (int x = inset; x < d.Width - inset; ++x) {
            const QRgb want = icon.pixel(x, y);
            if ((want & RGB_MASK) != (kIconKeyColour & RGB_MASK)
                && (view.pixel(d.oldLeft + x, d.oldTop + y) & RGB_MASK) != (want & RGB_MASK))
                ++wrong;
        }
    }
    return wrong;
}

// The last device of the kind asked for (selected or not, 32 x 32) that
// lies whole in the view with no later device over it and no other
// selected device's handles near it; null when there is none.
const ClsDevice* uncoveredDevice(const std::vector<DevicePtr>& devices, bool selected, const QSize& view)
{
    const auto box = [](const ClsDevice& d, int margin) {
        return QRect(d.oldLeft, d.oldTop, d.Width, d.Height).adjusted(-margin, -margin, margin, margin);
    };
    for (std::size_t i = devices.size(); i-- > 0;) {
        const ClsDevice& d = *devices[i];
        if (d.Selected != selected || d.Width != 32 || !QRect(QPoint(0, 0), view).contains(box(d, 0)))
            continue;
        bool covered = false;
        for (std::size_t j = 0; j < devices.size() && !covered; ++j) {
            const ClsDevice& other = *devices[j];
            covered = j != i
                && ((j > i && box(other, 0).intersects(box(d, 0)))
                    || (other.Selected && box(other, 6).intersects(box(d, 0))));
        }
        if (!covered)
            return &d;
    }
    return nullptr;
}

void print(const char* name, const bench::Timing& f, bool target)
{
    std::printf("%-44s first %7.2f ms  median %7.2f ms  slowest %7.2f ms%s\n", name, f.first, f.median, f.slowest,
        target ? (f.median < kTargetMs ? "  (target: median < 16 ms: met)" : "  (target: median < 16 ms: MISSED)")
               : "");
    if (target && f.median >= kTargetMs)
        ++g_missed;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_canvas"))
        return *status;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    DeviceImageLists icons;
    // Placeholder boxes are cheaper to draw than icons: a run without the
    // icons measures something else.
    if (!icons.load(QStringLiteral(QORFIRE_SOURCE_DIR "/Data"))) {
        std::printf("the device icons cannot be read from %s: WRONG\n", QORFIRE_SOURCE_DIR "/Data");
        return 1;
    }
    ModLng texts = ModLng::english();
    ModPublic state;
    CanvasController canvas(state, texts, &icons);

    // A 1920 x 1080 floor plan with a picture and 2,000 devices of every icon.
    QTemporaryDir dir;
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(qRgb(250, 250, 240));
    {
        QPainter p(&picture);
        p.setPen(QPen(QColor(40, 40, 40), 3));
        for (int x = 0; x < 1920; x += 160)
            p.drawLine(x, 0, x, 1080);
        for (int y = 0; y < 1080; y += 120)
            p.drawLine(0, y, 1920, y);
    }
    const QString picPath = dir.filePath(QStringLiteral("plan.png"));
    picture.save(picPath);

    auto zone = std::make_shared<ClsZone>();
    zone->name = QStringLiteral("Bench");
    zone->picpath = picPath;
    zone->aWidth = 1920;
    zone->aHeight = 1080;
    zone->backcolor = 0xFFFFFF;
    zone->key = 1;
    state.colZones.Add(zone, zone->collectionKey());
    state.curZone = zone;
    QRandomGenerator random(20261214);
    std::vector<DevicePtr> devices; // in drawing order
    for (int i = 0; i < kDevices; ++i) {
        auto d = std::make_shared<ClsDevice>();
        d->DeviceNumber = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        d->ImageID = std::int16_t(1 + i % DeviceImageLists::IconCount);
        d->Width = d->Height = std::int16_t(i % 10 == 0 ? 32 : 16);
        d->oldLeft = std::int16_t(random.bounded(1920 - 40) + 4);
        d->oldTop = std::int16_t(random.bounded(1080 - 40) + 4);
        d->key = state.NewDeviceKey();
        zone->devices.Add(d, d->key);
        devices.push_back(d);
        if (i < kSelected) {
            d->Selected = true;
            d->dotIndex = std::int16_t(i + 1);
            zone->seldevs.Add(d, QStringLiteral("key") + QString::number(d->dotIndex));
        }
    }
    const QSize viewport(1280, 1024);
    canvas.setViewportSize(viewport);
    canvas.RefreshZone();

    std::printf("designer canvas: %d devices, %d selected, view %dx%d, plan 1920x1080 at zoom 1\n", kDevices,
        kSelected, viewport.width(), viewport.height());

    // Qt's first painter of the process sets up its drawing engine; that
    // one-off cost is not the canvas's.
    {
        QImage warm(8, 8, QImage::Format_RGB32);
        QPainter p(&warm);
        p.fillRect(warm.rect(), Qt::white);
        p.drawImage(QPoint(0, 0), picture.copy(0, 0, 4, 4));
    }

    // The window's backing store exists before the canvas paints into it.
    QImage view(viewport, QImage::Format_RGB32);
    view.fill(Qt::black);
    const auto repaint = [&] {
        QPainter p(&view);
        p.fillRect(view.rect(), Qt::darkGray);
        canvas.paint(p, view.rect());
    };
    print("repaint of the view, zoom 1", bench::timeRuns(repaint, kRuns), true);
    {
        // At zoom 1 and scroll 0 the view is the plan's corner: the picture
        // wherever no device (or handle) lies, and a device's icon.
        QImage covered(viewport, QImage::Format_Grayscale8);
        covered.fill(0);
        {
            QPainter p(&covered);
            for (const DevicePtr& d : devices)
                p.fillRect(QRect(d->oldLeft - 6, d->oldTop - 6, d->Width + 12, d->Height + 12), Qt::white);
        }
        long long wrong = 0, looked = 0;
        for (int y = 0; y < viewport.height(); ++y) {
            for (int x = 0; x < viewport.width(); ++x) {
                if (covered.constScanLine(y)[x] == 0) {
                    ++looked;
                    wrong += (view.pixel(x, y) & RGB_MASK) != (picture.pixel(x, y) & RGB_MASK) ? 1 : 0;
                }
            }
        }
        judge("the plan's picture in the view", canvas.drawing().hScroll() == 0 && looked > 100000 && wrong == 0);
        const ClsDevice* d = uncoveredDevice(devices, false, viewport);
        judge("a device's icon in the view", d && iconMismatches(view, *d, icons.icon(d->ImageID), 0) == 0);
    }
    print("whole plan composed off-screen, zoom 1", bench::timeRuns([&] { canvas.composePlan(); }, kRuns), false);

    float zoom = 1.0f;
    print("zoom click (1 <-> 1.5) with its repaint",
        bench::timeRuns(
            [&] {
                zoom = zoom == 1.0f ? 1.5f : 1.0f;
                canvas.zoomTo(zoom);
                repaint();
            },
            kRuns),
        false);

    canvas.zoomTo(2.0f);
    canvas.setScroll(1280, 560);
    print("repaint of the view, zoom 2 (scrolled)", bench::timeRuns(repaint, kRuns), true);
    print("whole plan composed off-screen, zoom 2", bench::timeRuns([&] { canvas.composePlan(); }, kRuns), false);

    canvas.zoomTo(1.0f);
    canvas.setScroll(0, 0);
    // Every press goes right: each one must move the selection a pixel.
    std::vector<QPoint> before;
    for (const DevicePtr& d : devices)
        before.emplace_back(d->oldLeft, d->oldTop);
    int presses = 0;
    const auto arrow = [&] {
        canvas.keyDown(CanvasController::KeyRight, 0);
        ++presses;
    };
    print("arrow key moving 500 selected devices", bench::timeRuns(arrow, kRuns), true);
    print("arrow key and the repaint that follows",
        bench::timeRuns(
            [&] {
                arrow();
                repaint();
            },
            kRuns),
        true);
    // A selected device ends at the plan's right edge at the furthest.
    int moved = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ClsDevice& d = *devices[i];
        const int left = d.Selected ? std::min(before[i].x() + presses, 1920 - d.Width) : before[i].x();
        moved += d.oldLeft == left && d.oldTop == before[i].y() ? 0 : 1;
    }
    judge("devices where the arrow presses put them", moved == 0);
    const ClsDevice* d = uncoveredDevice(devices, true, viewport);
    judge("a moved device's icon in the view", d && iconMismatches(view, *d, icons.icon(d->ImageID), 0) == 0);
    return g_missed == 0 ? 0 : 1;
}
