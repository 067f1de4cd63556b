/*
 * Builds the find dialog around FrmFindLogic, which keeps the search position for as long as the
 * dialog lives. Find passes the typed device number to the logic and does not close the dialog;
 * only a rejection resets the position.
 */
#include "FrmFind.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor::designer {

FrmFind::FrmFind(ModPublic& state, const ModLng& texts, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts)
{
    setWindowTitle(texts.mc_StrFindDev);
    Label1 = new QLabel(texts.mc_StrDevNumber + QStringLiteral(" :"), this);
    Text1 = new QLineEdit(this);
    CmdOK = new QPushButton(texts.mc_StrFind, this);
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(texts.gc_StrCancel, this);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // No accept() follows the search, so the dialog stays shown and the same text can be searched
    // again.
    connect(CmdOK, &QPushButton::clicked, this, [this] { m_logic.CmdOK(Text1->text()); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel, Escape and the close box all forget the search position.
    connect(this, &QDialog::rejected, this, [this] { m_logic.CmdCancel(); });
}

} // namespace qor::designer
