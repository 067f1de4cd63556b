/*
 * Builds the icon-size dialog: one line edit seeded from FrmCustomLogic, a pixels label, and OK
 * and Cancel. OK hands the typed text to the logic and closes the dialog only when the logic
 * accepts it.
 */
#include "FrmCustom.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor::designer {

FrmCustom::FrmCustom(ModPublic& state, const ModLng& texts, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts)
{
    setWindowTitle(texts.mc_StrIconSize);
    Label1 = new QLabel(texts.mc_StrSize + QStringLiteral(" :"), this);
    Label2 = new QLabel(texts.mc_Strpixels, this);
    Text1 = new QLineEdit(m_logic.initialText(), this);
    // At most two characters can be typed, so the text the logic checks is never longer than two.
    Text1->setMaxLength(2);
    Command1 = new QPushButton(texts.gc_StrOk, this);
    Command1->setDefault(true);
    Command2 = new QPushButton(texts.gc_StrCancel, this);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1, 1);
    row->addWidget(Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (m_logic.CmdOK(Text1->text()))
            accept();
    });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace qor::designer
