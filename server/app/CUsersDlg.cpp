#include "CUsersDlg.h"

#include "AccountRules.h"
#include "CFireServerCore.h"
#include "CUserAccount.h"
#include "CUserDefineDlg.h"
#include "DialogRunner.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "ServerGridModel.h"
#include "ServerLanguage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

CUsersDlg::CUsersDlg(CFireServerCore& core, QWidget* parent)
    : QDialog(parent)
    , m_core(core)
    , m_group(new QGroupBox(mc_StrUsers, this))
    , m_grid(new QTableView(m_group))
    , m_model(new ServerGridModel([this]() -> const std::vector<GridRow>& { return m_rows; }, this))
    , m_add(new QPushButton(gc_StrAdd, this))
    , m_edit(new QPushButton(gc_StrEdit, this))
    , m_delete(new QPushButton(gc_StrDel, this))
    , m_close(new QPushButton(gc_StrOK, this))
{
    setObjectName(QStringLiteral("CUsersDlg"));
    setWindowTitle(mc_StrUserDef);
    m_grid->setObjectName(QStringLiteral("userListGrid"));
    m_model->SetHeaders({ mc_StrUserID, mc_StrUserName, mc_StrType, mc_StrPrivilege });
    m_grid->setModel(m_model);
    SetUpServerGrid(*m_grid, { 0, 90, 55, 125 });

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
    connect(m_add, &QPushButton::clicked, this, &CUsersDlg::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CUsersDlg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CUsersDlg::OnDelete);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    const QSize size = qor::dialogUnitsToPixels(*this, 220, 150);
    resize(std::max(size.width(), 340), size.height());
    Refill();
}

int CUsersDlg::SelectedRow() const
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.front().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    return first < int(m_core.m_info.m_arrUsers.size()) ? first : -1;
}

void CUsersDlg::Save()
{
    m_core.m_info.SaveServerInfo(m_core.m_strConfigPath, &m_core);
}

void CUsersDlg::Refill()
{
    m_rows.clear();
    for (const auto& account : m_core.m_info.m_arrUsers) {
        GridRow row;
        row.cells = { QStringLiteral("%1").arg(account->m_nConnectionId < 0 ? 0u : unsigned(account->m_nConnectionId),
                          2, 10, QLatin1Char('0')),
            account->m_strName, qor::accountTypeLabel(account->m_strUserType),
            qor::privilegeLabel(account->m_nPrivilege) };
        row.background = account->m_bOnline ? GridGreen : GridGrey;
        m_rows.push_back(row);
    }
    m_model->Refresh();
}

void CUsersDlg::OnAdd()
{
    CUserDefineDlg editor(m_core.m_info, nullptr, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    m_core.m_info.AddUser(editor.Name(), editor.Password().value_or(QString()), editor.Kind(), editor.Privilege());
    Save();
    Refill();
}

void CUsersDlg::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) {
        qor::MessageBox(mc_StrSelUseConfig, gc_StrFrmCaption, qor::MB_OK, this);
        return;
    }
    CUserAccount* account = m_core.m_info.m_arrUsers[std::size_t(row)].get();
    CUserDefineDlg editor(m_core.m_info, account, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    m_core.m_info.EditUser(account, editor.Name(), editor.Password(), editor.Kind(), editor.Privilege());
    Save();
    Refill();
}

void CUsersDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    CUserAccount* account = m_core.m_info.m_arrUsers[std::size_t(row)].get();
    // A logged-in account's session must not outlive it: its connection is
    // dropped first, and an account that is still online is kept.
    if (account->m_bOnline && account->m_nConnectionId >= 0)
        m_core.DisconnectClient(account->m_nConnectionId);
    if (account->m_bOnline)
        return;
    m_core.m_info.DeleteUser(account);
    Save();
    Refill();
}
