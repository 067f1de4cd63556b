#pragma once

#include "ZoneTreeWidget.h"

#include <QLabel>
#include <QObject>
#include <QPointer>

#include <memory>

namespace qor::monitor {

class AlarmLamps;
class AlarmSounds;
class FrmMain;
class MonitorState;
class MonitorView;
class QtAlarmSoundPlayer;
class ZoneTreeLogic;

// What the main window shows of the alarms and the event path draws on:
// the looping sounds, the zone tree in the tree pane, the category lamps
// and labels, and the status bar's sound warning. The sounds and the tree
// reach the main window through `main`, the window as the client's core
// sees it.
class AlarmDisplay : public QObject
{
public:
    AlarmDisplay(FrmMain& window, MonitorView& main);
    ~AlarmDisplay() override;

    AlarmSounds& sounds() { return *m_sounds; }
    QtAlarmSoundPlayer& player() { return *m_player; }
    ZoneTreeLogic& tree() { return *m_tree; }
    ZoneTreeWidget* treeWidget() const { return m_treeWidget; }
    AlarmLamps& lamps() { return *m_lamps; }

    // The status bar's warning that the alarm sounds are not heard, shown
    // until it is empty again.
    void setSoundWarning(const QString& text);
    QLabel* soundWarning() const { return m_soundWarning; }

private:
    MonitorState& m_state;
    QtAlarmSoundPlayer* m_player;
    std::unique_ptr<AlarmSounds> m_sounds;
    std::unique_ptr<ZoneTreeLogic> m_tree;
    std::unique_ptr<AlarmLamps> m_lamps;
    // Widgets Qt owns: the tree in the tree pane.
    QPointer<ZoneTreeWidget> m_treeWidget;
    QPointer<QLabel> m_soundWarning; // in the main window's status bar
};

} // namespace qor::monitor
