/*
 * Shows rows that are read through a callback as a read-only Qt table. The model keeps no copy of
 * the rows: it reads them again on every data() call and only remembers how many rows it has
 * announced to the view (m_shownRows). Refresh() compares the callback's current count with that
 * number and then resets the model, inserts rows or repaints. SetUpServerGrid gives a QTableView
 * the shared look and the column widths.
 */
#include "ServerGridModel.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

ServerGridModel::ServerGridModel(RowSource rows, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(std::move(rows))
{
    // The source is called here already, so it must be usable from construction on; the rows it
    // holds now are shown without a Refresh().
    m_shownRows = int(m_rows().size());
}

void ServerGridModel::SetHeaders(const QStringList& headers)
{
    // A different number of columns changes the model's shape, so views are reset; the row count
    // is read again inside the same reset because rows may have arrived since the last Refresh().
    if (headers.size() != m_headers.size()) {
        beginResetModel();
        m_headers = headers;
        m_shownRows = int(m_rows().size());
        endResetModel();
        return;
    }
    // Same column count: only the texts change, so only the header is repainted; with no headers
    // there would be no valid section range (0 to -1).
    m_headers = headers;
    if (!m_headers.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_headers.size()) - 1);
}

void ServerGridModel::Refresh()
{
    const int count = int(m_rows().size());
    if (count < m_shownRows) {
        // The log starts again at the top when it is full; the rows were
        // replaced, not trimmed.
        beginResetModel();
        m_shownRows = count;
        endResetModel();
        return;
    }
    // Only the new tail is announced: for example, with 5 rows shown and 8 now, rows 5 to 7 are
    // inserted.
    if (count > m_shownRows) {
        beginInsertRows({}, m_shownRows, count - 1);
        m_shownRows = count;
        endInsertRows();
    }
    // Rows already shown may have changed in place (cells or colours), so every cell is marked
    // changed; this is skipped when either axis is empty.
    if (count > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(count - 1, columnCount() - 1));
}

int ServerGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int ServerGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ServerGridModel::data(const QModelIndex& index, int role) const
{
    const auto& rows = m_rows();
    // Both bounds are checked, because the source may hold more rows than were announced (before
    // Refresh()) or fewer.
    if (!index.isValid() || index.row() >= int(rows.size()) || index.row() >= m_shownRows)
        return {};
    const GridRow& row = rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A row with fewer cells than there are headers shows empty text in the missing columns;
        // the tooltip shows the same text as the cell.
        return index.column() < row.cells.size() ? row.cells.at(index.column()) : QString();
    case Qt::BackgroundRole:
        // background is read as an RGB value; the text stays black on it whatever the palette is.
        return QBrush(QColor::fromRgb(row.background));
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ServerGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers.at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// Called after the model is set (see ServerListDlg::SetUpGrid), so the header already has the
// columns that widths refers to.
void SetUpServerGrid(QTableView& view, const std::vector<int>& widths)
{
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setShowGrid(true);
    view.setWordWrap(false);
    view.setAlternatingRowColors(false);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::white);
    view.setPalette(palette);
    view.verticalHeader()->hide();
    // Rows of 16 and a header of 20 pixels where the font allows it; a taller
    // font gets rows it fits in.
    const int text = view.fontMetrics().height();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // For example, a font 13 px high gives rows of max(16, 15) = 16 and a header of max(20, 17) =
    // 20; at 18 px the rows become 20 and the header 22.
    view.verticalHeader()->setDefaultSectionSize(std::max(16, text + 2));
    view.horizontalHeader()->setMinimumHeight(std::max(20, text + 4));
    view.horizontalHeader()->setHighlightSections(false);
    view.horizontalHeader()->setStretchLastSection(false);
    // Columns beyond the end of widths keep their default width; a negative width leaves the
    // column shown at its current width.
    for (std::size_t column = 0; column < widths.size(); ++column) {
        view.setColumnHidden(int(column), widths[column] == 0);
        if (widths[column] > 0)
            view.setColumnWidth(int(column), widths[column]);
    }
}
