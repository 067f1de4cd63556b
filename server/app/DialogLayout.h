#pragma once

#include <initializer_list>
#include <utility>

class QGridLayout;
class QHBoxLayout;
class QWidget;

namespace qor {

// The row of buttons at the foot of a dialog: the buttons at the right, and
// `leading` (a check box, a counter) at the left when there is one.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons, QWidget* leading = nullptr);

// Fields with their labels before them, one row each.
QGridLayout* fieldRows(std::initializer_list<std::pair<QWidget*, QWidget*>> labelAndField);

} // namespace qor
