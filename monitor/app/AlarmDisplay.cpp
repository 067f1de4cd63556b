#include "AlarmDisplay.h"

#include "AlarmIndication.h"
#include "AlarmLamps.h"
#include "AlarmSounds.h"
#include "DoubleClickLabel.h"
#include "FrmExceptionInfo.h"
#include "FrmExceptionInfoLogic.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "PanelAlarmActions.h"
#include "QtAlarmSoundPlayer.h"
#include "ZoneTreeLogic.h"
#include "ZoneTreeWidget.h"

#include <QLayout>
#include <QStatusBar>

namespace qor::monitor {

AlarmDisplay::AlarmDisplay(FrmMain& window, MonitorView& main, PrintQueue& printer, DispatchClock& clock)
    : m_window(window)
    , m_state(window.logic().state())
    , m_player(new QtAlarmSoundPlayer(this))
{
    setObjectName(QStringLiteral("AlarmDisplay"));
    FrmMainLogic& logic = window.logic();
    const ModLng& texts = logic.texts();
    m_soundWarning = new QLabel(&window);
    m_soundWarning->setObjectName(QStringLiteral("SoundWarning"));
    m_soundWarning->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    window.statusBar()->addPermanentWidget(m_soundWarning);
    m_soundWarning->hide();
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
    m_exceptionLogic = std::make_unique<FrmExceptionInfoLogic>(m_state, texts, main);
    m_indication = std::make_unique<AlarmIndication>(m_state, texts, main, *m_sounds, *m_tree, clock);
    m_lamps = std::make_unique<AlarmLamps>(AlarmLamps::Labels { window.ShpFire, window.ShpAction, window.ShpPlant,
                                               window.ShpSupervise, window.ShpFault, window.ShpDisable },
        AlarmLamps::Labels { window.LabAlarm, window.LabAction, window.LabPlant, window.LabSupervise, window.LabFault,
            window.LabDisable },
        window.LabFire);
    m_lamps->setProjectType(m_state.m_nZoneType);

    m_tree->SetTreeBackColor(ZoneTreeLogic::NormalColour);

    // The list opens beside the plan, at the top of its column.
    m_exceptionWindow = new FrmExceptionInfo(
        *m_exceptionLogic,
        [&window](QWidget& popup) { return window.placeBesidePlan(popup, plan::PopupCorner::TopRight); }, &window);
    m_actions = std::make_unique<PanelAlarmActions>(m_state, texts, main, *m_exceptionWindow, printer);
}

AlarmDisplay::~AlarmDisplay()
{
    m_sounds->StopSound();
    // The panel actions hide the list window: they go before it.
    m_actions.reset();
    delete m_exceptionWindow.data();
    delete m_treeWidget.data();
}

void AlarmDisplay::showExceptionInfo(int tab)
{
    if (tab > 0) {
        m_exceptionLogic->ShowTab(tab);
        return;
    }
    if (!m_exceptionLogic->isLoaded())
        m_exceptionLogic->Form_Load();
    if (m_exceptionWindow)
        m_exceptionWindow->showWindow();
}

void AlarmDisplay::setSoundWarning(const QString& text)
{
    if (!m_soundWarning)
        return;
    m_soundWarning->setText(text);
    m_soundWarning->setVisible(!text.isEmpty());
}

} // namespace qor::monitor
