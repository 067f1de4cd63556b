#pragma once

#include "Collection.h"

#include <QHash>
#include <QString>

#include <memory>

namespace qor::monitor {

struct ClsDevEvent;

// Keeps the queue of device states waiting for the dispatch bounded however
// many states a server sends between two passes: of the states of one
// device that wait, only the newest of each state class stays. The class is
// the set of alarm and list bits the state carries (fire, action, fault,
// started, disabled, released), so a fire followed by a normal state, or by
// a fault, keeps its place in the pass and is shown, sounded and printed as
// if nothing had come after it; only a state that repeats a class still
// waiting takes the place of the older one. The kept states stay in the
// order they came (an older one is struck out and the newer appended), so
// the last state a device is given in a pass is always the newest the
// server sent. The queue then holds at most one state per device and class,
// plus struck-out records that are swept away once they outnumber the rest.
class DeviceStateCoalescer
{
public:
    // A queue that holds this few records is never swept.
    static constexpr int SweepFloor = 1024;

    // Appends the state to `queue`, striking out the waiting state of the
    // same device and class.
    void Add(Collection<std::shared_ptr<ClsDevEvent>>& queue, std::shared_ptr<ClsDevEvent> ev);

    // The class of a status: the bits that tell a state the operator must
    // see apart from another.
    static std::int32_t StateClass(std::int32_t status);

private:
    void Sweep(Collection<std::shared_ptr<ClsDevEvent>>& queue);

    // The newest waiting state of each device and class.
    QHash<QString, std::shared_ptr<ClsDevEvent>> m_newest;
    int m_struckOut = 0;
};

} // namespace qor::monitor
