/*
 * Builds the panel operations dialog around a FrmCntOptLogic, which receives this dialog as its
 * Window. The dialog holds a panel chooser with command buttons, a history button and a master
 * switch over a grid of real-time print boxes. Each command button hands the chosen panel's text
 * to the logic. The print boxes' checked and enabled states always come back from the logic as
 * PrintBoxes, and showBoxes writes them with signals blocked. unload runs the logic's Unload
 * exactly once, whichever of close, done or destruction comes first.
 */
#include "FrmCntOpt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qor::monitor {

using Logic = FrmCntOptLogic;

// The logic is built with this dialog as its Window before any widget below exists.
FrmCntOpt::FrmCntOpt(MonitorState& state, FireApiLink& link, const ModLng& texts, ConfirmGate& gate,
    DisableList& disables, ConfirmGate::Ask ask, FrmCntOptLogic::Host& host, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, link, texts, gate, disables, std::move(ask), host, *this)
{
    setWindowTitle(m_logic.caption());
    // Title bar with only a close button, and a hint that the size is fixed.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* panelFrame = new QGroupBox(this);
    Label1 = new QLabel(m_logic.panelCaption(), panelFrame);
    CmbControllerID = new QComboBox(panelFrame);
    CmbControllerID->setEditable(false);
    CmbControllerID->setMinimumWidth(80);
    CmdReset = new QPushButton(m_logic.resetCaption(), panelFrame);
    CmdMute = new QPushButton(m_logic.muteCaption(), panelFrame);
    CmdSysTime = new QPushButton(m_logic.sysTimeCaption(), panelFrame);
    // Unlike the other commands, this caption is a fixed string rather than one taken from the
    // logic.
    CmdSyn = new QPushButton(QStringLiteral("Synchron Disable"), panelFrame);
    auto* panelGrid = new QGridLayout(panelFrame);
    panelGrid->addWidget(Label1, 0, 0);
    panelGrid->addWidget(CmbControllerID, 0, 1);
    // Each command button spans both grid columns under the label and list.
    panelGrid->addWidget(CmdReset, 1, 0, 1, 2);
    panelGrid->addWidget(CmdMute, 2, 0, 1, 2);
    panelGrid->addWidget(CmdSysTime, 3, 0, 1, 2);
    panelGrid->addWidget(CmdSyn, 4, 0, 1, 2);

    CmdSysLog = new QPushButton(m_logic.sysLogCaption(), this);
    // No button is the default: a stray Enter after the confirmation must
    // not reset or silence a panel.
    for (QPushButton* button : { CmdReset, CmdMute, CmdSysTime, CmdSyn, CmdSysLog }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    CheckRealPrint = new QCheckBox(m_logic.realPrintCaption(), this);
    FrameRealPrint = new QGroupBox(QStringLiteral("RealPrint"), this);
    // Records each box at its PrintBox index, so m_boxes and the logic's PrintBoxes line up entry
    // for entry.
    auto makeBox = [this](Logic::PrintBox box) {
        auto* check = new QCheckBox(Logic::printBoxCaption(box), FrameRealPrint);
        m_boxes[box] = check;
        return check;
    };
    CheckAlarm = makeBox(Logic::Fire);
    CheckAction = makeBox(Logic::Plant);
    CheckFault = makeBox(Logic::Fault);
    CheckSupervise = makeBox(Logic::Supervise);
    CheckReset = makeBox(Logic::Reset);
    CheckStart = makeBox(Logic::Start);
    CheckIsolation = makeBox(Logic::Disable);
    CheckMute = makeBox(Logic::Mute);
    // The master switch goes into m_boxes so showBoxes updates it too, though it sits outside the
    // grid.
    m_boxes[Logic::RealPrint] = CheckRealPrint;
    auto* printGrid = new QGridLayout(FrameRealPrint);
    const Logic::PrintBox order[] = { Logic::Fire, Logic::Plant, Logic::Fault, Logic::Supervise, Logic::Reset,
        Logic::Start, Logic::Disable, Logic::Mute };
    // Eight boxes in two rows of four: i = 5 (Start) lands at row 1, column 1.
    for (int i = 0; i < 8; ++i)
        printGrid->addWidget(m_boxes[order[i]], i / 4, i % 4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panelFrame);
    layout->addWidget(CmdSysLog);
    layout->addWidget(CheckRealPrint);
    layout->addWidget(FrameRealPrint);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The list first: choosing its first panel makes it the current one.
    connect(CmbControllerID, &QComboBox::currentTextChanged, this,
        [this](const QString& text) { m_logic.PanelChosen(text); });
    // Adding the first item to the empty list already makes it current, firing the handler above.
    CmbControllerID->addItems(m_logic.PanelEntries());
    if (CmbControllerID->count() > 0)
        CmbControllerID->setCurrentIndex(0);

    // Each command reads the chosen panel's text at click time.
    connect(CmdReset, &QPushButton::clicked, this, [this] { m_logic.CmdReset(CmbControllerID->currentText()); });
    connect(CmdMute, &QPushButton::clicked, this, [this] { m_logic.CmdMute(CmbControllerID->currentText()); });
    connect(CmdSysTime, &QPushButton::clicked, this, [this] { m_logic.CmdSysTime(CmbControllerID->currentText()); });
    connect(CmdSyn, &QPushButton::clicked, this, [this] { m_logic.CmdSyn(CmbControllerID->currentText()); });
    connect(CmdSysLog, &QPushButton::clicked, this, [this] { m_logic.CmdSysLog(); });

    // Sets the boxes to their starting state before any toggle handler is connected.
    showBoxes(m_logic.SetUpPrintBoxes());
    // The switches act on what the box now shows, however it changed
    // (mouse or keyboard), so that the boxes always agree with the flags.
    connect(CheckRealPrint, &QCheckBox::toggled, this, [this](bool on) { showBoxes(m_logic.MasterSwitch(on)); });
    // Fire and Reset get no handler here, so toggling them calls nothing in the logic.
    for (Logic::PrintBox box :
        { Logic::Plant, Logic::Fault, Logic::Supervise, Logic::Start, Logic::Disable, Logic::Mute }) {
        connect(m_boxes[box], &QCheckBox::toggled, this, [this, box](bool on) {
            m_logic.CategoryToggled(box, on);
            // Rewrites the whole set from the logic rather than only the toggled box.
            showBoxes(m_logic.CurrentPrintBoxes());
        });
    }
}

FrmCntOpt::~FrmCntOpt()
{
    // Covers a dialog destroyed without being closed or finished.
    unload();
}

void FrmCntOpt::showBoxes(const FrmCntOptLogic::PrintBoxes& boxes)
{
    // Every one of the PrintBoxCount entries must have been filled in the constructor, since each
    // is dereferenced.
    for (int i = 0; i < Logic::PrintBoxCount; ++i) {
        QCheckBox* check = m_boxes[std::size_t(i)];
        // Blocks toggled while the box is written, so setChecked does not call MasterSwitch or
        // CategoryToggled back.
        const QSignalBlocker quiet(check);
        check->setChecked(boxes[std::size_t(i)].checked);
        check->setEnabled(boxes[std::size_t(i)].enabled);
    }
}

void FrmCntOpt::closeEvent(QCloseEvent* event)
{
    unload();
    QDialog::closeEvent(event);
}

void FrmCntOpt::done(int result)
{
    unload();
    QDialog::done(result);
}

void FrmCntOpt::unload()
{
    // close, done and the destructor can each reach here for the same dialog; the flag limits
    // Unload to one run.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_logic.Unload();
}

} // namespace qor::monitor
