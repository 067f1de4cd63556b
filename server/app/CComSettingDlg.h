#pragma once

#include <QDialog>

class CFireServerCore;
class QGroupBox;
class QPushButton;
class QTableView;
class ServerGridModel;

// The link list: adds, edits and deletes the panel links of the
// configuration, saving the file after every change. Opened only while no
// link is started.
class CComSettingDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CComSettingDlg(CFireServerCore& core, QWidget* parent = nullptr);

    void OnAdd();
    void OnEdit();
    void OnDelete();

    QTableView* Grid() const { return m_grid; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CloseButton() const { return m_close; }

private:
    // 0-based index of the first selected row, or -1.
    int SelectedRow() const;
    void Save();
    void Refill();

    CFireServerCore& m_core;
    QGroupBox* m_group;
    QTableView* m_grid;
    ServerGridModel* m_model;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_close;
};
