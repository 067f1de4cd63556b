#pragma once

#include "Collection.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

struct ClsDevEvent;

// Keeps the queue of device states waiting for the dispatch bounded however
// many states a server sends between two passes.
//
// Of the states of one device that wait, only the newest of each state class
// stays. The class is the set of alarm and list bits the state carries
// (fire, action, fault, started, disabled, released), so a fire followed by
// a normal state, or by a fault, keeps its place in the pass and is shown,
// sounded and printed as if nothing had come after it; only a state that
// repeats a class still waiting takes the place of the older one. The kept
// states stay in the order they came (an older one is struck out and the
// newer appended), so the last state a device is given in a pass is always
// the newest the server sent. The queue then holds at most one state per
// device and class, plus struck-out records that are swept away once they
// outnumber the rest.
//
// That bounds the queue by the number of devices, which is the server's to
// say: a server that invents ids would still grow it. So the queue has a
// bound of its own (MaxWaitingStates records, MaxWaitingText bytes of text);
// a state that passes it drops what waits. The server's state table is the
// truth, and the caller gets all of it again (a new login streams every
// record), so nothing real is lost. Only the waiting states of devices with
// an alarm among them stay, in order, as far as half the bound holds them:
// an alarm that came and went before the new stream would not be in it.
class DeviceStateCoalescer
{
public:
    // A queue that holds this few records is never swept.
    static constexpr int SweepFloor = 1024;

    // The bound of the waiting states. No real server comes near it: it
    // streams a login's whole table at 100 records a second, the pass takes
    // what waits every 10 seconds, and a panel reports a few states a
    // second; and even a 50,000-device project's whole table, in two state
    // classes per device, waiting at once, is half of it. At the bound the
    // queue holds about 110 MB (2,000,000 states took the client to 1.1 GB).
    static constexpr int MaxWaitingStates = 200'000;
    // The text the waiting states hold (ids, descriptions, markers), in
    // bytes: a record's text is under 200 bytes, but the wire allows a
    // string of 1 MiB, and a few hundred such states would take as much as
    // the whole bound of records.
    static constexpr qsizetype MaxWaitingText = qsizetype(128) << 20;

    enum class Outcome {
        Queued,
        // The state passed the bound: what waited is dropped (but for the
        // states of devices with an alarm), the state with it.
        DroppedWaiting,
    };

    // Appends the state to `queue`, striking out the waiting state of the
    // same device and class, and drops what waits when the bound is passed.
    Outcome Add(Collection<std::shared_ptr<ClsDevEvent>>& queue, std::shared_ptr<ClsDevEvent> ev);

    // The class of a status: the bits that tell a state the operator must
    // see apart from another.
    static std::int32_t StateClass(std::int32_t status);
    // The bytes of text a state holds.
    static qsizetype TextBytes(const ClsDevEvent& ev);
    // The text the waiting (not struck-out) states of `queue` hold.
    static qsizetype WaitingText(const Collection<std::shared_ptr<ClsDevEvent>>& queue);

private:
    void Sweep(Collection<std::shared_ptr<ClsDevEvent>>& queue);
    void DropWaiting(Collection<std::shared_ptr<ClsDevEvent>>& queue);
    bool OverBound(const Collection<std::shared_ptr<ClsDevEvent>>& queue);

    // The newest waiting state of each device and class.
    QHash<QString, std::shared_ptr<ClsDevEvent>> m_newest;
    int m_struckOut = 0;
    // The text of the states added since the queue was last empty, less the
    // struck-out ones: what waits, or more when the dispatch took some
    // (counted again exactly before it is taken for a passed bound).
    qsizetype m_text = 0;
};

} // namespace qor::monitor
