#pragma once

#include "GridRow.h"
#include "ServerListDlg.h"

#include <vector>

class CFireServerCore;

// The user accounts: adds, edits and deletes them, saving the
// configuration file after every change.
class CUsersDlg : public ServerListDlg
{
    Q_OBJECT
public:
    explicit CUsersDlg(CFireServerCore& core, QWidget* parent = nullptr);

    void OnAdd() override;
    void OnEdit() override;
    void OnDelete() override;

    const std::vector<GridRow>& Rows() const { return m_rows; }

private:
    void Refill();

    std::vector<GridRow> m_rows;
};
