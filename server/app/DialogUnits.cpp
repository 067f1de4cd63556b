/*
 * Converts dialog-unit sizes to pixels using the widget's font.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace qor {

QSize dialogUnitsToPixels(const QWidget& widget, int widthUnits, int heightUnits)
{
    const QFontMetrics metrics(widget.font());
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double baseX = metrics.horizontalAdvance(sample) / double(sample.size());
    const double baseY = metrics.height();
    // For example, 364 px over the 52 sample letters gives baseX 7, so 180 width units become
    // 180*7/4 = 315 px; a 16 px font height turns 70 height units into 70*16/8 = 140 px.
    return { int(std::nearbyint(widthUnits * baseX / 4.0)), int(std::nearbyint(heightUnits * baseY / 8.0)) };
}

} // namespace qor
