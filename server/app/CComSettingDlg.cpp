#include "CComSettingDlg.h"

#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CSystemConfigDlg.h"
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

CComSettingDlg::CComSettingDlg(CFireServerCore& core, QWidget* parent)
    : QDialog(parent)
    , m_core(core)
    , m_group(new QGroupBox(mc_StrComSetting, this))
    , m_grid(new QTableView(m_group))
    , m_model(new ServerGridModel([&core]() -> const std::vector<GridRow>& { return core.LinkGridRows(); }, this))
    , m_add(new QPushButton(gc_StrAdd, this))
    , m_edit(new QPushButton(gc_StrEdit, this))
    , m_delete(new QPushButton(gc_StrDel, this))
    , m_close(new QPushButton(gc_StrOK, this))
{
    setObjectName(QStringLiteral("CComSettingDlg"));
    setWindowTitle(mc_StrDialog);
    m_grid->setObjectName(QStringLiteral("linkListGrid"));
    m_model->SetHeaders({ mc_StrFACPAddress, mc_StrFACPType, mc_StrSerialPort, mc_StrStatus });
    m_grid->setModel(m_model);
    SetUpServerGrid(*m_grid, { 100, 100, 100, 100 });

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
    connect(m_add, &QPushButton::clicked, this, &CComSettingDlg::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CComSettingDlg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CComSettingDlg::OnDelete);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(std::max(qor::dialogUnitsToPixels(*this, 260, 150).width(), 440),
        qor::dialogUnitsToPixels(*this, 260, 150).height());
    Refill();
}

int CComSettingDlg::SelectedRow() const
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.front().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    return first < int(m_core.m_info.m_arrLinks.size()) ? first : -1;
}

void CComSettingDlg::Save()
{
    m_core.m_info.SaveServerInfo(m_core.m_strConfigPath, &m_core);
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
    auto link = std::make_unique<CFacpLink>();
    link->m_nPort = editor.Port();
    link->m_nAddress = editor.Address();
    link->m_nPanelType = editor.PanelType();
    link->m_bStarted = false;
    CFacpLink& added = *link;
    m_core.m_info.m_arrLinks.push_back(std::move(link));
    if (!m_core.AttachDriver(added)) {
        // The link stays in the list without a driver, unsaved.
        qor::MessageBox(mc_StrInstanceFail, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONERROR, this);
        Refill();
        return;
    }
    Save();
    Refill();
}

void CComSettingDlg::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) {
        qor::MessageBox(mc_StrSelFACPCfg, gc_StrFrmCaption, qor::MB_OK, this);
        return;
    }
    CFacpLink& link = *m_core.m_info.m_arrLinks[std::size_t(row)];
    CSystemConfigDlg editor(m_core.m_info, link.m_nPort, link.m_nAddress, link.m_nPanelType, false, this);
    if (qor::runDialog(editor) != QDialog::Accepted)
        return;
    link.m_nPort = editor.Port();
    link.m_nPanelType = editor.PanelType();
    Save();
    Refill();
}

void CComSettingDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    auto& links = m_core.m_info.m_arrLinks;
    CFacpLink* link = links[std::size_t(row)].get();
    m_core.DetachLink(*link);
    const auto it = std::find_if(links.begin(), links.end(), [link](const auto& entry) { return entry.get() == link; });
    if (it != links.end())
        links.erase(it);
    // The rows below moved up: the current link number would now name
    // another panel, so nothing is current until a row is clicked again.
    m_core.m_nCurLink = -1;
    m_core.View().SetLinkButtons(false, false);
    Save();
    Refill();
}
