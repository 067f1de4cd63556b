/*
 * Computes where the canvas's scroll bars and corner square go, from the pane, canvas and bar
 * sizes alone.
 */
#include "CanvasViewport.h"

#include <algorithm>

namespace qor::designer {

CanvasViewport LayoutCanvasViewport(QSize pane, QSize canvas, QSize bar)
{
    CanvasViewport v;
    v.vertical = canvas.height() > pane.height();
    v.horizontal = canvas.width() > pane.width();
    // One bar takes room from the other direction.
    if (v.vertical && !v.horizontal)
        v.horizontal = canvas.width() > pane.width() - bar.width();
    if (v.horizontal && !v.vertical)
        v.vertical = canvas.height() > pane.height() - bar.height();
    v.corner = v.vertical && v.horizontal;
    const int viewWidth = std::max(0, pane.width() - (v.vertical ? bar.width() : 0));
    const int viewHeight = std::max(0, pane.height() - (v.horizontal ? bar.height() : 0));
    if (v.vertical) {
        v.verticalRect = QRect(viewWidth, 0, bar.width(), viewHeight);
        v.verticalMaximum = std::max(0, canvas.height() - viewHeight);
    }
    if (v.horizontal) {
        v.horizontalRect = QRect(0, viewHeight, viewWidth, bar.height());
        v.horizontalMaximum = std::max(0, canvas.width() - viewWidth);
    }
    if (v.corner)
        v.cornerRect = QRect(viewWidth, viewHeight, bar.width(), bar.height());
    return v;
}

} // namespace qor::designer
