#pragma once

#include "GridRow.h"

#include <QDialog>

#include <vector>

class CFireServerCore;
class QGroupBox;
class QPushButton;
class QTableView;
class ServerGridModel;

// The user accounts: adds, edits and deletes them, saving the
// configuration file after every change.
class CUsersDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUsersDlg(CFireServerCore& core, QWidget* parent = nullptr);

    void OnAdd();
    void OnEdit();
    void OnDelete();

    const std::vector<GridRow>& Rows() const { return m_rows; }
    QTableView* Grid() const { return m_grid; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CloseButton() const { return m_close; }

private:
    int SelectedRow() const;
    void Save();
    void Refill();

    CFireServerCore& m_core;
    std::vector<GridRow> m_rows;
    QGroupBox* m_group;
    QTableView* m_grid;
    ServerGridModel* m_model;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_close;
};
