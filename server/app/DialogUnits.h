#pragma once

#include <QSize>

class QWidget;

namespace qor {

// Dialog units of the dialog templates in pixels of the widget's font: a
// horizontal unit is a quarter of the font's average character width, a
// vertical one an eighth of its height.
QSize dialogUnitsToPixels(const QWidget& widget, int widthUnits, int heightUnits);

} // namespace qor
