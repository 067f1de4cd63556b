/*
 * Builds the language chooser around FrmLangSetLogic and the callback that shows the main window.
 * start() lets the logic load the texts and decide whether the chooser is needed; the captions
 * come from the loaded texts, so they are set there and not in the constructor. OK, Cancel and the
 * close box all end in finishWith, which hides the chooser and runs the callback.
 */
#include "FrmLangSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor::designer {

FrmLangSet::FrmLangSet(ModLng& texts, std::function<void()> showMain, QWidget* parent)
    : QDialog(parent)
    , m_logic(texts)
    , m_showMain(std::move(showMain))
{
    Frame1 = new QGroupBox(this);
    Label = new QLabel(Frame1);
    ComboLang = new QComboBox(Frame1);
    // Editable without insertion: a typed name reaches the logic as text but is never added to the
    // list.
    ComboLang->setEditable(true);
    ComboLang->setInsertPolicy(QComboBox::NoInsert);
    ComboLang->setMinimumWidth(220);
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->addWidget(Label);
    frameLayout->addWidget(ComboLang, 1);

    CmdOK = new QPushButton(this);
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);

    connect(CmdOK, &QPushButton::clicked, this, &FrmLangSet::okClicked);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmLangSet::cancelClicked);
    // The close box is a Cancel.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_showMain)
            finishWith();
    });
}

bool FrmLangSet::start()
{
    // With a stored selection the chooser is never shown and start returns false.
    if (m_logic.FormLoad() == FrmLangSetLogic::Start::MainWindow) {
        hide();
        if (m_showMain)
            m_showMain();
        return false;
    }
    const ModLng& t = m_logic.texts();
    setWindowTitle(t.mc_StrLangSet);
    Label->setText(t.mc_StrLangSet);
    CmdOK->setText(t.gc_StrOk);
    CmdCancel->setText(t.gc_StrCancel);
    ComboLang->clear();
    ComboLang->addItems(m_logic.items());
    ComboLang->setCurrentText(m_logic.initialText());
    show();
    return true;
}

void FrmLangSet::okClicked()
{
    // When the logic refuses the chosen text, the chooser stays open.
    if (!m_logic.CmdOK(ComboLang->currentText()))
        return;
    finishWith();
}

void FrmLangSet::cancelClicked()
{
    m_logic.CmdCancel();
    finishWith();
}

void FrmLangSet::finishWith()
{
    // The main window is shown once, after the chooser has gone.
    auto showMain = std::exchange(m_showMain, nullptr);
    hide();
    if (showMain)
        showMain();
}

} // namespace qor::designer
