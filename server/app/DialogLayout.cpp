/*
 * Builds the two layouts the dialogs share: a button row with an optional widget at its left, and
 * a grid of label and field rows. The layouts are returned without a parent, and the caller's
 * addLayout takes them over.
 */
#include "DialogLayout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QWidget>

namespace qor {

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons, QWidget* leading)
{
    auto* row = new QHBoxLayout;
    if (leading)
        row->addWidget(leading);
    // The stretch between the leading widget and the buttons pushes the buttons to the right edge.
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

QGridLayout* fieldRows(std::initializer_list<std::pair<QWidget*, QWidget*>> labelAndField)
{
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [label, field] : labelAndField) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    return grid;
}

} // namespace qor
