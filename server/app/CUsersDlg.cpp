/*
 * Lists the server's user accounts in a grid and adds, edits or deletes them through
 * CUserDefineDlg. Each change goes into m_core.m_info first. Save() then writes the configuration
 * and Refill() rebuilds the grid rows from the account list, in that order. The grid reads m_rows
 * through the lambda passed to SetUpGrid, so Refill only replaces the vector and asks m_model to
 * refresh.
 */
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

#include <algorithm>

CUsersDlg::CUsersDlg(CFireServerCore& core, QWidget* parent)
    : ServerListDlg(core, mc_StrUsers, parent)
{
    setObjectName(QStringLiteral("CUsersDlg"));
    setWindowTitle(mc_StrUserDef);
    SetUpGrid(QStringLiteral("userListGrid"), [this]() -> const std::vector<GridRow>& { return m_rows; },
        { mc_StrUserID, mc_StrUserName, mc_StrType, mc_StrPrivilege }, { 0, 90, 55, 125 });
    const QSize size = qor::dialogUnitsToPixels(*this, 220, 150);
    // The width is at least 340 pixels, however small the font-based size comes out.
    resize(std::max(size.width(), 340), size.height());
    Refill();
}

void CUsersDlg::Refill()
{
    m_rows.clear();
    for (const auto& account : m_core.m_info.m_arrUsers) {
        GridRow row;
        // The connection id is shown with two digits, zero padded, and a negative id shows as 0:
        // -1 gives "00" and 7 gives "07".
        row.cells = { QStringLiteral("%1").arg(account->m_nConnectionId < 0 ? 0u : unsigned(account->m_nConnectionId),
                          2, 10, QLatin1Char('0')),
            account->m_strName, qor::accountTypeLabel(account->m_strUserType),
            qor::privilegeLabel(account->m_nPrivilege) };
        // Green marks an online account and grey an offline one.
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
    // Password() always has a value when adding, so value_or only unwraps it.
    m_core.m_info.AddUser(editor.Name(), editor.Password().value_or(QString()), editor.Kind(), editor.Privilege());
    Save();
    Refill();
}

void CUsersDlg::OnEdit()
{
    // SelectedRow is given the account count; a negative result means there is no usable
    // selection.
    const int row = SelectedRow(m_core.m_info.m_arrUsers.size());
    if (row < 0) {
        qor::MessageBox(mc_StrSelUseConfig, gc_StrFrmCaption, qor::MB_OK, this);
        return;
    }
    CUserAccount* account = m_core.m_info.m_arrUsers[std::size_t(row)].get();
    CUserDefineDlg editor(m_core.m_info, account, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    // The password is passed as an optional, empty when the field was left untouched.
    m_core.m_info.EditUser(account, editor.Name(), editor.Password(), editor.Kind(), editor.Privilege());
    Save();
    Refill();
}

void CUsersDlg::OnDelete()
{
    const int row = SelectedRow(m_core.m_info.m_arrUsers.size());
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
