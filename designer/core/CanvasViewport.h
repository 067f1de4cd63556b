#pragma once

#include <QRect>
#include <QSize>

namespace qor::designer {

// Where the canvas's scroll bars and the corner square between them go in
// the right pane, and how far each bar scrolls.
struct CanvasViewport {
    bool vertical = false;
    bool horizontal = false;
    bool corner = false;
    QRect verticalRect;
    QRect horizontalRect;
    QRect cornerRect;
    int verticalMaximum = 0;
    int horizontalMaximum = 0;
};

// The pane is `pane` pixels, the canvas `canvas` pixels, the bars `bar`
// thick (width of the vertical bar, height of the horizontal one). A bar is
// shown when the canvas overflows the room the pane leaves beside the other
// bar, and scrolls exactly as far as the canvas is hidden, so its last
// pixels can always be reached.
CanvasViewport LayoutCanvasViewport(QSize pane, QSize canvas, QSize bar);

} // namespace qor::designer
