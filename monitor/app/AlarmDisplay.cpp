/*
 * Builds and owns the alarm parts of the main window: the sound player with the looping sounds,
 * the zone tree widget with the logic that fills it, the category lamps, and a sound warning in
 * the status bar. The constructor creates them so that each exists before the part that takes it
 * by reference: the player before the sounds, and the widget before the tree logic. Clicks on tree
 * items reach the logic as node keys.
 */
#include "AlarmDisplay.h"

#include "AlarmLamps.h"
#include "AlarmSounds.h"
#include "DoubleClickLabel.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "QtAlarmSoundPlayer.h"
#include "ShrinkingLabel.h"
#include "ZoneTreeLogic.h"
#include "ZoneTreeWidget.h"

#include <QLayout>
#include <QStatusBar>

namespace qor::monitor {

AlarmDisplay::AlarmDisplay(FrmMain& window, MonitorView& main)
    : m_state(window.logic().state())
    , m_player(new QtAlarmSoundPlayer(this))
{
    setObjectName(QStringLiteral("AlarmDisplay"));
    // It gives way to the last alarm on a narrow screen; the message log
    // holds it whole.
    m_soundWarning = new ShrinkingLabel(160, 160, &window);
    m_soundWarning->setObjectName(QStringLiteral("SoundWarning"));
    m_soundWarning->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    window.statusBar()->addPermanentWidget(m_soundWarning);
    m_soundWarning->hide();
    // AlarmSounds takes the player by reference, so m_player must already be built, which the
    // initializer list does.
    m_sounds = std::make_unique<AlarmSounds>(m_state, *m_player, main);
    // The tree in the tree pane, drawn from the logic's nodes; its clicks go
    // to the logic.
    m_treeWidget = new ZoneTreeWidget(window.TreeView);
    m_treeWidget->setObjectName(QStringLiteral("ZoneTree"));
    if (QLayout* layout = window.TreeView->layout())
        layout->addWidget(m_treeWidget);
    m_tree = std::make_unique<ZoneTreeLogic>(m_state, main, *m_treeWidget);
    connect(m_treeWidget, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item)
            m_tree->NodeClick(ZoneTreeWidget::keyOf(*item));
    });
    m_lamps = std::make_unique<AlarmLamps>(AlarmLamps::Labels { window.ShpFire, window.ShpAction, window.ShpPlant,
                                               window.ShpSupervise, window.ShpFault, window.ShpDisable },
        AlarmLamps::Labels { window.LabAlarm, window.LabAction, window.LabPlant, window.LabSupervise, window.LabFault,
            window.LabDisable },
        window.LabFire);
    m_lamps->setProjectType(m_state.m_nZoneType);

    m_tree->SetTreeBackColor(ZoneTreeLogic::NormalColour);
}

AlarmDisplay::~AlarmDisplay()
{
    m_sounds->StopSound();
    // The QPointer is null if Qt already deleted the widget along with the tree pane, and deleting
    // null does nothing.
    delete m_treeWidget.data();
}

void AlarmDisplay::setSoundWarning(const QString& text)
{
    // The label belongs to the main window, so it may already be gone when this is called; in that
    // case nothing happens.
    if (!m_soundWarning)
        return;
    m_soundWarning->setText(text);
    m_soundWarning->setVisible(!text.isEmpty());
}

} // namespace qor::monitor
