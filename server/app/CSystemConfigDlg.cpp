/*
 * Edits one link's serial port, panel address and panel type with three combos, checks them on OK
 * through checkLinkInput and returns them as numbers. Port and address map to combo positions with
 * an offset of one. The type combo carries each panel type code as item data, so its position is
 * not the value.
 */
#include "CSystemConfigDlg.h"

#include "DialogLayout.h"
#include "DialogUnits.h"
#include "MessageBox.h"
#include "PanelTypes.h"
#include "ServerDialogValidation.h"
#include "ServerLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSystemConfigDlg::CSystemConfigDlg(
    const CFireServerInfo& info, int port, int address, int panelType, bool addMode, QWidget* parent)
    : QDialog(parent)
    , m_info(info)
    , m_addMode(addMode)
    , m_port(new QComboBox(this))
    , m_address(new QComboBox(this))
    , m_type(new QComboBox(this))
    , m_ok(new QPushButton(gc_StrOK, this))
    , m_cancel(new QPushButton(gc_StrCancel, this))
{
    setObjectName(QStringLiteral("CSystemConfigDlg"));
    setWindowTitle(mc_StrSysConfig);
    m_port->addItems(qor::linkEditorPortTexts());
    m_address->addItems(qor::linkEditorAddressTexts());
    for (int code : LinkPanelTypes())
        m_type->addItem(PanelTypeDisplayText(code), code);
    // Value n selects position n-1, so port 3 selects index 2. Anything outside 1..LinkPortCount,
    // 0 included, leaves no selection, and Port() then gives 0.
    m_port->setCurrentIndex(port >= 1 && port <= LinkPortCount ? port - 1 : -1);
    m_address->setCurrentIndex(address >= 1 && address <= LinkAddressCount ? address - 1 : -1);
    m_type->setCurrentIndex(qor::linkEditorPanelTypeIndex(panelType));
    // A link keeps its address: the panel it serves is what it is.
    m_address->setEnabled(addMode);
    m_ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(qor::fieldRows({ { new QLabel(mc_StrSerialPort, this), m_port },
        { new QLabel(mc_StrFACPType, this), m_type }, { new QLabel(mc_StrFACPAddress, this), m_address } }));
    layout->addStretch();
    layout->addLayout(qor::buttonRow({ m_ok, m_cancel }));
    connect(m_ok, &QPushButton::clicked, this, &CSystemConfigDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(qor::dialogUnitsToPixels(*this, 170, 90));
}

int CSystemConfigDlg::Port() const
{
    return m_port->currentIndex() + 1;
}

int CSystemConfigDlg::Address() const
{
    return m_address->currentIndex() + 1;
}

int CSystemConfigDlg::PanelType() const
{
    // Returns the code stored with the item rather than its position, or -1 when nothing is
    // chosen.
    return m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : -1;
}

void CSystemConfigDlg::accept()
{
    // The values are read from the combos when OK is pressed, so a missing choice arrives as 0 or
    // -1, and checkLinkInput reports the first one missing.
    const QString message = qor::checkLinkInput(m_info, Port(), Address(), PanelType(), m_addMode);
    if (!message.isEmpty()) {
        qor::MessageBox(message, gc_StrFrmCaption, qor::MB_OK | qor::MB_ICONWARNING, this);
        return;
    }
    QDialog::accept();
}
