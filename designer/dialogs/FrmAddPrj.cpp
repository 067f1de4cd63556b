/*
 * Builds the project dialog's widgets and leaves every decision to FrmAddPrjLogic, which supplies
 * the starting name, picture, size entry and caption and judges the typed values when OK is
 * pressed. The dialog closes as accepted only when that check passes; otherwise it stays open for
 * correction. The picture browser runs as a non-blocking file dialog that writes its choice into
 * Text3.
 */
#include "FrmAddPrj.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qor::designer {

FrmAddPrj::FrmAddPrj(ModPublic& state, const ModLng& texts, bool bEdit, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts, bEdit)
{
    Label1 = new QLabel(texts.mc_StrPrjName + QStringLiteral(" :"), this);
    Label3 = new QLabel(texts.mc_StrPrjPic + QStringLiteral(" :"), this);
    Label4 = new QLabel(texts.mc_StrZoneSize + QStringLiteral(" :"), this);
    Text1 = new QLineEdit(m_logic.initialName(), this);
    Text1->setMaxLength(64);
    Text3 = new QLineEdit(m_logic.initialPicture(), this);
    CmdPrjPic = new QPushButton(QStringLiteral("..."), this);
    CmbZonesize = new QComboBox(this);
    // The size list holds only the logic's one entry and is disabled, so CmdOK always receives
    // that entry as the size text.
    CmbZonesize->addItem(m_logic.sizeEntry());
    CmbZonesize->setCurrentIndex(0);
    CmbZonesize->setEnabled(false);
    CmdOK = new QPushButton(texts.gc_StrOk, this);
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(texts.gc_StrCancel, this);
    setWindowTitle(m_logic.caption());

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 2);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Text3, 1, 1);
    grid->addWidget(CmdPrjPic, 1, 2);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(CmbZonesize, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(CmdPrjPic, &QPushButton::clicked, this, &FrmAddPrj::pickPicture);
    // OK closes the dialog only after the logic has taken the name, picture and size; a false
    // result leaves the form open with its values.
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        if (m_logic.CmdOK(Text1->text(), Text3->text(), CmbZonesize->currentText()))
            accept();
    });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmAddPrj::pickPicture()
{
    // The file dialog deletes itself when closed and open() returns at once, so pickPicture does
    // not block; a cancelled choice leaves Text3 unchanged.
    auto* dialog = new QFileDialog(this, QString(), QString(), m_logic.pictureFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) { Text3->setText(file); });
    dialog->open();
}

} // namespace qor::designer
