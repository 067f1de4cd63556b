/*
 * Produces the server's icon frames. Each frame comes from a PNG in the program's data folder when
 * that file exists and loads; otherwise the frame is painted at several sizes. drawFrame paints a
 * red disc with a darker rim and a flame whose colour and height come from per-frame tables
 * indexed by the frame number.
 */
#include "TrayIcons.h"

#include "PathNames.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qor {

namespace {

// A flame in a round badge; the frames differ in the flame's colour and
// height so the animation is seen even in a small tray.
QPixmap drawFrame(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(QColor(120, 0, 0), s / 16));
    painter.setBrush(QColor(200, 20, 20));
    painter.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
    static const QColor flames[ServerIconCount] = { QColor(255, 210, 0), QColor(255, 150, 0), QColor(255, 250, 160) };
    static const qreal heights[ServerIconCount] = { 0.62, 0.70, 0.56 };
    // The flame's base stays near 0.86 of the size, so a greater height raises its tip: frame 1
    // (0.70) starts at 0.16 of the size, frame 2 (0.56) at 0.30.
    const qreal top = s * (0.86 - heights[index]);
    QPainterPath flame;
    flame.moveTo(s * 0.5, top);
    flame.cubicTo(s * 0.78, s * 0.42, s * 0.76, s * 0.80, s * 0.5, s * 0.84);
    flame.cubicTo(s * 0.24, s * 0.80, s * 0.22, s * 0.52, s * 0.42, s * 0.40);
    flame.cubicTo(s * 0.42, s * 0.52, s * 0.48, s * 0.56, s * 0.5, top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(flames[index]);
    painter.drawPath(flame);
    return pixmap;
}

} // namespace

QIcon serverIcon(int index)
{
    // Any int is mapped into 0 to 2, negative ones included: -1 gives ((-1 % 3) + 3) % 3 = 2, and
    // 4 gives 1. This keeps drawFrame's table lookups in bounds.
    index = ((index % ServerIconCount) + ServerIconCount) % ServerIconCount;
    const QString file
        = programPath(QString::fromLatin1(paths::DataDir) + QStringLiteral("/ServerIcon%1.png").arg(index));
    if (QFile::exists(file)) {
        QIcon fromFile(file);
        // A file that exists but cannot be read as an icon falls through to the drawn one.
        if (!fromFile.isNull())
            return fromFile;
    }
    QIcon icon;
    for (int size : { 16, 22, 32, 48 })
        icon.addPixmap(drawFrame(index, size));
    return icon;
}

} // namespace qor
