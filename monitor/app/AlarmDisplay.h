#pragma once

#include "FrmExceptionInfo.h"
#include "ZoneTreeWidget.h"

#include <QLabel>
#include <QObject>
#include <QPointer>

#include <memory>

namespace qor::monitor {

class AlarmIndication;
class AlarmLamps;
class AlarmSounds;
class DispatchClock;
class FrmExceptionInfoLogic;
class FrmMain;
class MonitorState;
class MonitorView;
class PanelAlarmActions;
class PrintQueue;
class QtAlarmSoundPlayer;
class ZoneTreeLogic;

// What the main window shows of the alarms: the alarm indication on its
// 1000 ms timer, the looping sounds, the zone tree in the tree pane, the
// category lamps and labels, the abnormal-state list window and the
// panel-wide alarm handling. These parts reach the main window through
// `main`, the window as the client's core sees it.
class AlarmDisplay : public QObject
{
public:
    // A panel reset's printed line goes to `printer`; the indication's timer
    // runs on `clock`.
    AlarmDisplay(FrmMain& window, MonitorView& main, PrintQueue& printer, DispatchClock& clock);
    ~AlarmDisplay() override;

    AlarmIndication& indication() { return *m_indication; }
    AlarmSounds& sounds() { return *m_sounds; }
    QtAlarmSoundPlayer& player() { return *m_player; }
    ZoneTreeLogic& tree() { return *m_tree; }
    ZoneTreeWidget* treeWidget() const { return m_treeWidget; }
    FrmExceptionInfoLogic& exceptionInfo() { return *m_exceptionLogic; }
    FrmExceptionInfo* exceptionWindow() const { return m_exceptionWindow; }
    PanelAlarmActions& panelActions() { return *m_actions; }
    AlarmLamps& lamps() { return *m_lamps; }

    // The abnormal-state lists on the 1-based tab, or as they are when tab
    // is 0.
    void showExceptionInfo(int tab);

    // The status bar's warning that the alarm sounds are not heard, shown
    // until it is empty again.
    void setSoundWarning(const QString& text);
    QLabel* soundWarning() const { return m_soundWarning; }

private:
    FrmMain& m_window;
    MonitorState& m_state;
    QtAlarmSoundPlayer* m_player;
    std::unique_ptr<AlarmSounds> m_sounds;
    std::unique_ptr<ZoneTreeLogic> m_tree;
    std::unique_ptr<FrmExceptionInfoLogic> m_exceptionLogic;
    std::unique_ptr<AlarmIndication> m_indication;
    std::unique_ptr<PanelAlarmActions> m_actions;
    std::unique_ptr<AlarmLamps> m_lamps;
    // Widgets Qt owns: the tree in the tree pane, the list window owned by
    // the main window.
    QPointer<ZoneTreeWidget> m_treeWidget;
    QPointer<FrmExceptionInfo> m_exceptionWindow;
    QPointer<QLabel> m_soundWarning; // in the main window's status bar
};

} // namespace qor::monitor
