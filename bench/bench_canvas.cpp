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
// target fails the run.

#include "BenchFigures.h"
#include "BenchOptions.h"
#include "CanvasController.h"
#include "DeviceImageLists.h"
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

// The targets missed so far; the program's status.
int g_missed = 0;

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
    const bool iconsLoaded = icons.load(QStringLiteral(QORFIRE_SOURCE_DIR "/Data"));
    ModLng texts = ModLng::english();
    ModPublic state;
    CanvasController canvas(state, texts, iconsLoaded ? &icons : nullptr);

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
    for (int i = 0; i < kDevices; ++i) {
        auto d = std::make_shared<ClsDevice>();
        d->DeviceNumber = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        d->ImageID = std::int16_t(1 + i % DeviceImageLists::IconCount);
        d->Width = d->Height = std::int16_t(i % 10 == 0 ? 32 : 16);
        d->oldLeft = std::int16_t(random.bounded(1920 - 40) + 4);
        d->oldTop = std::int16_t(random.bounded(1080 - 40) + 4);
        d->key = state.NewDeviceKey();
        zone->devices.Add(d, d->key);
        if (i < kSelected) {
            d->Selected = true;
            d->dotIndex = std::int16_t(i + 1);
            zone->seldevs.Add(d, QStringLiteral("key") + QString::number(d->dotIndex));
        }
    }
    const QSize viewport(1280, 1024);
    canvas.setViewportSize(viewport);
    canvas.RefreshZone();

    std::printf("designer canvas: %d devices (%s icons), %d selected, view %dx%d, plan 1920x1080 at zoom 1\n", kDevices,
        iconsLoaded ? "real" : "placeholder", kSelected, viewport.width(), viewport.height());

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
    // Right and left in turn, so that the devices stay where they are.
    int press = 0;
    const auto arrow = [&] { canvas.keyDown(press++ % 2 ? CanvasController::KeyLeft : CanvasController::KeyRight, 0); };
    print("arrow key moving 500 selected devices", bench::timeRuns(arrow, kRuns), true);
    print("arrow key and the repaint that follows",
        bench::timeRuns(
            [&] {
                arrow();
                repaint();
            },
            kRuns),
        true);
    return g_missed == 0 ? 0 : 1;
}
