#pragma once

namespace qor::monitor {

// What the monitoring client's core needs of its main window; the main
// window implements it, tests put a recorder in.
class MonitorView
{
public:
    virtual ~MonitorView() = default;

    // Rebuilds the zone tree from colZones.
    virtual void LoadTreeNode() = 0;
    // The 100 ms timer that hands the queued log rows to the history window.
    virtual bool IsLogTimerEnabled() const = 0;
    virtual void EnableLogTimer() = 0;
};

} // namespace qor::monitor
