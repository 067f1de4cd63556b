#include "DeviceStateCoalescer.h"

#include "DeviceEventProcessor.h"
#include "MonitorEvents.h"

#include <QSet>

namespace qor::monitor {

namespace {

using Queue = Collection<std::shared_ptr<ClsDevEvent>>;

// The device a state is of: its panel, id and list marker.
QString deviceOf(const ClsDevEvent& ev)
{
    return QString::number(ev.mControllerID) + QLatin1Char('|') + ev.mDeviceNumber + QLatin1Char('|') + ev.mKey;
}

QString classOf(const ClsDevEvent& ev)
{
    return deviceOf(ev) + QLatin1Char('|') + QString::number(DeviceStateCoalescer::StateClass(ev.mStatus));
}

bool waiting(const std::shared_ptr<ClsDevEvent>& ev)
{
    return ev && !ev->mStruckOut;
}

// The states the operator must not miss even when the server tells its
// table again: the table holds only the newest state of each device.
bool isAlarm(std::int32_t status)
{
    using P = DeviceEventProcessor;
    return status & (P::Fire | P::Action | P::Fault | P::Started);
}

} // namespace

std::int32_t DeviceStateCoalescer::StateClass(std::int32_t status)
{
    using P = DeviceEventProcessor;
    return status & (P::Fire | P::Started | P::Stopped | P::Action | P::Fault | P::Disabled | P::Released);
}

qsizetype DeviceStateCoalescer::TextBytes(const ClsDevEvent& ev)
{
    return (ev.mDeviceNumber.size() + ev.mDescript.size() + ev.mKey.size() + ev.mstrTime.size())
        * qsizetype(sizeof(QChar));
}

qsizetype DeviceStateCoalescer::WaitingText(const Queue& queue)
{
    qsizetype text = 0;
    for (const auto& ev : queue) {
        if (waiting(ev))
            text += TextBytes(*ev);
    }
    return text;
}

DeviceStateCoalescer::Outcome DeviceStateCoalescer::Add(Queue& queue, std::shared_ptr<ClsDevEvent> ev)
{
    // The queue is taken from its front in the order the states came, so a
    // state older than the first one still there has been taken (or dropped
    // by a panel's reset): it is no longer waiting.
    if (queue.isEmpty()) {
        m_newest.clear();
        m_struckOut = 0;
        m_text = 0;
    }
    const std::uint64_t oldestWaiting = queue.isEmpty() || !queue.Item(1) ? 0 : queue.Item(1)->mSerial;
    const QString key = classOf(*ev);
    auto it = m_newest.find(key);
    if (it != m_newest.end()) {
        const std::shared_ptr<ClsDevEvent>& older = it.value();
        if (!older->mStruckOut && !queue.isEmpty() && older->mSerial >= oldestWaiting) {
            older->mStruckOut = true;
            ++m_struckOut;
            m_text -= TextBytes(*older);
        }
        it.value() = ev;
    } else {
        m_newest.insert(key, ev);
    }
    m_text += TextBytes(*ev);
    queue.Add(std::move(ev));
    if (m_struckOut > SweepFloor && m_struckOut * 2 > queue.Count())
        Sweep(queue);
    if (!OverBound(queue))
        return Outcome::Queued;
    DropWaiting(queue);
    return Outcome::DroppedWaiting;
}

bool DeviceStateCoalescer::OverBound(const Queue& queue)
{
    if (queue.Count() > MaxWaitingStates)
        return true;
    if (m_text <= MaxWaitingText)
        return false;
    // The count may still hold states the dispatch took since the queue was
    // last empty.
    m_text = WaitingText(queue);
    return m_text > MaxWaitingText;
}

void DeviceStateCoalescer::Sweep(Queue& queue)
{
    Queue kept;
    for (const auto& ev : queue) {
        if (!ev || !ev->mStruckOut)
            kept.Add(ev);
    }
    queue = std::move(kept);
    m_struckOut = 0;
    // Only what still waits is worth a look-up.
    const std::uint64_t oldestWaiting = queue.isEmpty() || !queue.Item(1) ? 0 : queue.Item(1)->mSerial;
    for (auto it = m_newest.begin(); it != m_newest.end();) {
        if (it.value()->mSerial < oldestWaiting)
            it = m_newest.erase(it);
        else
            ++it;
    }
}

void DeviceStateCoalescer::DropWaiting(Queue& queue)
{
    QSet<QString> alarmed;
    for (const auto& ev : queue) {
        if (waiting(ev) && isAlarm(ev->mStatus))
            alarmed.insert(deviceOf(*ev));
    }
    // Every waiting state of such a device stays, so that it ends in the
    // state the server sent last; the first of them (the first alarms) as
    // far as half the bound holds them, so that the queue has room to go on.
    Queue kept;
    qsizetype text = 0;
    for (const auto& ev : queue) {
        if (!waiting(ev) || !alarmed.contains(deviceOf(*ev)))
            continue;
        const qsizetype bytes = TextBytes(*ev);
        if (kept.Count() >= MaxWaitingStates / 2 || text + bytes > MaxWaitingText / 2)
            break;
        kept.Add(ev);
        text += bytes;
    }
    queue = std::move(kept);
    m_newest.clear();
    for (const auto& ev : queue)
        m_newest.insert(classOf(*ev), ev);
    m_struckOut = 0;
    m_text = text;
}

} // namespace qor::monitor
