/*
 * Builds the zone dialog and leaves its starting values and the check on OK to FrmAddZoneLogic.
 * The chosen colour is kept in m_colour as the integer that fromOleColour and toOleColour convert,
 * and setColour keeps that value and the sample label's background in step. The picture and colour
 * pickers both open as self-deleting, non-blocking dialogs whose selection signals update the
 * form; cancelling either leaves the form as it was.
 */
#include "FrmAddZone.h"

#include "OleColour.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qor::designer {

FrmAddZone::FrmAddZone(ModPublic& state, const ModLng& texts, bool m_bAdd, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts, m_bAdd)
{
    Label1 = new QLabel(texts.mc_ZoneName + QStringLiteral(" :"), this);
    Label2 = new QLabel(texts.mc_BackPic + QStringLiteral(" :"), this);
    Label3 = new QLabel(texts.mc_Strbackcolor + QStringLiteral(" :"), this);
    Text1 = new QLineEdit(m_logic.initialName(), this);
    Text1->setMaxLength(64);
    Text2 = new QLineEdit(m_logic.initialPicture(), this);
    CmdPath = new QPushButton(QStringLiteral("..."), this);
    Text3 = new QLabel(this);
    // Without auto-fill the label would not paint its palette's Window colour, and the sample
    // would show nothing.
    Text3->setAutoFillBackground(true);
    Text3->setMinimumSize(60, 20);
    CmdColor = new QPushButton(QStringLiteral("..."), this);
    CmdOK = new QPushButton(texts.gc_StrOk, this);
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(texts.gc_StrCancel, this);
    setWindowTitle(m_logic.caption());
    // This has to follow the creation of Text3, because setColour changes that label's palette.
    setColour(m_logic.initialColour());

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(CmdPath, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Text3, 2, 1);
    grid->addWidget(CmdColor, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(CmdPath, &QPushButton::clicked, this, &FrmAddZone::pickPicture);
    connect(CmdColor, &QPushButton::clicked, this, &FrmAddZone::pickColour);
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        // The logic receives m_colour, the integer kept by setColour, not a colour read back from
        // the sample.
        if (m_logic.CmdOK(Text1->text(), Text2->text(), m_colour))
            accept();
    });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs from the constructor and after each confirmed colour choice; the value and the sample
// always change together here.
void FrmAddZone::setColour(std::int32_t colour)
{
    m_colour = colour;
    QPalette palette = Text3->palette();
    palette.setColor(QPalette::Window, fromOleColour(colour));
    Text3->setPalette(palette);
}

void FrmAddZone::pickPicture()
{
    auto* dialog = new QFileDialog(this, QString(), QString(), m_logic.pictureFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) { Text2->setText(file); });
    dialog->open();
}

void FrmAddZone::pickColour()
{
    // The colour dialog starts at the current colour, and only colorSelected, sent on a confirmed
    // choice, changes it.
    auto* dialog = new QColorDialog(fromOleColour(m_colour), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        dialog, &QColorDialog::colorSelected, this, [this](const QColor& colour) { setColour(toOleColour(colour)); });
    dialog->open();
}

} // namespace qor::designer
