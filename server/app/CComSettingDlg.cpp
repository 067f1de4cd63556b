/*
 * Implements the list dialog for panel links. Each row is a CFacpLink held in the core's info, and
 * add, edit and delete change that list. After a successful change the dialog saves, then refills
 * the grid from the core.
 */
#include "CComSettingDlg.h"

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CSystemConfigDlg.h"
#include "DialogRunner.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "ServerGridModel.h"
#include "ServerLanguage.h"

#include <algorithm>

CComSettingDlg::CComSettingDlg(CFireServerCore& core, QWidget* parent)
    : ServerListDlg(core, mc_StrComSetting, parent)
{
    setObjectName(QStringLiteral("CComSettingDlg"));
    setWindowTitle(mc_StrDialog);
    // The grid reads its rows through the core each time it refreshes, with four columns of width
    // 100.
    SetUpGrid(QStringLiteral("linkListGrid"), [&core]() -> const std::vector<GridRow>& { return core.LinkGridRows(); },
        { mc_StrFACPAddress, mc_StrFACPType, mc_StrSerialPort, mc_StrStatus }, { 100, 100, 100, 100 });
    // The dialog is at least 440 pixels wide, even when the dialog-unit width comes out smaller.
    resize(std::max(qor::dialogUnitsToPixels(*this, 260, 150).width(), 440),
        qor::dialogUnitsToPixels(*this, 260, 150).height());
    Refill();
}

void CComSettingDlg::Refill()
{
    m_core.FillLinkGrid();
    m_model->Refresh();
}

void CComSettingDlg::OnAdd()
{
    CSystemConfigDlg editor(m_core.m_info, 0, 0, 0, true, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    // The reference is taken before the move; moving the unique_ptr leaves the object where it is,
    // so added stays valid for AttachDriver.
    auto link = std::make_unique<CFacpLink>();
    link->m_nPort = editor.Port();
    link->m_nAddress = editor.Address();
    link->m_nPanelType = editor.PanelType();
    link->m_bStarted = false;
    CFacpLink& added = *link;
    m_core.m_info.m_arrLinks.push_back(std::move(link));
    if (!m_core.AttachDriver(added)) {
        // AttachDriver said why; the link stays in the list without a
        // driver, unsaved.
        Refill();
        return;
    }
    Save();
    Refill();
}

void CComSettingDlg::OnEdit()
{
    // A negative row means no usable row is selected.
    const int row = SelectedRow(m_core.m_info.m_arrLinks.size());
    if (row < 0) {
        qor::MessageBox(mc_StrSelFACPCfg, gc_StrFrmCaption, qor::MB_OK, this);
        return;
    }
    CFacpLink& link = *m_core.m_info.m_arrLinks[std::size_t(row)];
    CSystemConfigDlg editor(m_core.m_info, link.m_nPort, link.m_nAddress, link.m_nPanelType, false, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    // Only the port and the panel type are written back, so the link keeps its address.
    link.m_nPort = editor.Port();
    link.m_nPanelType = editor.PanelType();
    Save();
    Refill();
}

void CComSettingDlg::OnDelete()
{
    const int row = SelectedRow(m_core.m_info.m_arrLinks.size());
    if (row < 0)
        return;
    auto& links = m_core.m_info.m_arrLinks;
    CFacpLink* link = links[std::size_t(row)].get();
    // The core lets go of the link before its entry is erased and the object freed.
    m_core.DetachLink(*link);
    // The entry is looked up again by pointer and erased only if it is still in the list.
    const auto it = std::find_if(links.begin(), links.end(), [link](const auto& entry) { return entry.get() == link; });
    if (it != links.end())
        links.erase(it);
    // The rows below moved up: the current link number would now name
    // another panel, so nothing is current until a row is clicked again.
    m_core.ClearLinkSelection();
    Save();
    Refill();
}
