/*
 * Runs QLabel's double-click handling, then calls onDoubleClick if set.
 */
#include "DoubleClickLabel.h"

namespace qor::monitor {

void DoubleClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    if (onDoubleClick)
        onDoubleClick();
}

} // namespace qor::monitor
