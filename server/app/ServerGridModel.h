#pragma once

#include "GridRow.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

class QTableView;

// A read-only grid over rows that someone else keeps (the server core's
// grid rows): cells, background colours and header texts. Refresh() is
// called whenever the rows changed.
class ServerGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using RowSource = std::function<const std::vector<GridRow>&()>;

    explicit ServerGridModel(RowSource rows, QObject* parent = nullptr);

    void SetHeaders(const QStringList& headers);
    const QStringList& Headers() const { return m_headers; }
    // Reads the rows again: appended rows are inserted, anything else
    // redraws what is there.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RowSource m_rows;
    QStringList m_headers;
    int m_shownRows = 0;
};

// The look every server grid shares: lines both ways, white background, one
// header row, whole-row selection, no editing. widths in pixels; a width of
// 0 hides the column.
void SetUpServerGrid(QTableView& view, const std::vector<int>& widths);
