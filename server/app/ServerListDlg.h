#pragma once

#include "ServerGridModel.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class CFireServerCore;
class QGroupBox;
class QPushButton;
class QTableView;

// What the list dialogs of the configuration share: a titled group with a
// grid, Add/Edit/Delete and a close button, and saving the configuration
// file after every change. A derived dialog fills the grid and edits the
// entries of its own list.
class ServerListDlg : public QDialog
{
    Q_OBJECT
public:
    virtual void OnAdd() = 0;
    virtual void OnEdit() = 0;
    virtual void OnDelete() = 0;

    QTableView* Grid() const { return m_grid; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CloseButton() const { return m_close; }

protected:
    ServerListDlg(CFireServerCore& core, const QString& groupTitle, QWidget* parent);

    // Called from the derived constructor, once the rows it shows exist.
    void SetUpGrid(const QString& gridName, ServerGridModel::RowSource rows, const QStringList& headers,
        const std::vector<int>& widths);
    // 0-based index of the first selected row below `count`, or -1.
    int SelectedRow(std::size_t count) const;
    void Save();

    CFireServerCore& m_core;
    QGroupBox* m_group;
    QTableView* m_grid;
    ServerGridModel* m_model = nullptr;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_close;
};
