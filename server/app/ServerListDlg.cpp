/*
 * Builds the shared layout of a list dialog: a group box holding the grid, then one row with Add,
 * Edit, Delete, a stretch and the close button, and it wires each button. The grid has no model
 * until the derived constructor calls SetUpGrid with its row source. SelectedRow and Save are
 * helpers for the derived handlers: one finds the chosen entry, the other hands saving to the
 * core's SaveServerInfo().
 */
#include "ServerListDlg.h"

#include "CFireServerCore.h"
#include "ServerLanguage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

ServerListDlg::ServerListDlg(CFireServerCore& core, const QString& groupTitle, QWidget* parent)
    : QDialog(parent)
    , m_core(core)
    , m_group(new QGroupBox(groupTitle, this))
    , m_grid(new QTableView(m_group))
    , m_add(new QPushButton(gc_StrAdd, this))
    , m_edit(new QPushButton(gc_StrEdit, this))
    , m_delete(new QPushButton(gc_StrDel, this))
    , m_close(new QPushButton(gc_StrOK, this))
{
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(8, 18, 8, 8);
    groupLayout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group, 1);
    layout->addLayout(buttons);
    // Through lambdas: the handlers are the derived dialog's.
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    // The close button only rejects the dialog; nothing is saved on closing.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void ServerListDlg::SetUpGrid(const QString& gridName, ServerGridModel::RowSource rows, const QStringList& headers,
    const std::vector<int>& widths)
{
    m_grid->setObjectName(gridName);
    // The dialog owns the model through Qt parenting; the headers are set before the view receives
    // the model, so the view's first layout already has its columns.
    m_model = new ServerGridModel(std::move(rows), this);
    m_model->SetHeaders(headers);
    m_grid->setModel(m_model);
    SetUpServerGrid(*m_grid, widths);
}

int ServerListDlg::SelectedRow(std::size_t count) const
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.front().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    // A selected row at or past count gives -1: with count 3, row 3 is refused and row 2 is
    // returned. The minimum is taken even though the grid allows only one selected row.
    return first < int(count) ? first : -1;
}

void ServerListDlg::Save()
{
    m_core.SaveServerInfo();
}
