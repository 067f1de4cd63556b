#include "DeviceStateCoalescer.h"

#include "DeviceEventProcessor.h"
#include "MonitorEvents.h"

namespace qor::monitor {

std::int32_t DeviceStateCoalescer::StateClass(std::int32_t status)
{
    using P = DeviceEventProcessor;
    return status & (P::Fire | P::Started | P::Stopped | P::Action | P::Fault | P::Disabled | P::Released);
}

void DeviceStateCoalescer::Add(Collection<std::shared_ptr<ClsDevEvent>>& queue, std::shared_ptr<ClsDevEvent> ev)
{
    // The queue is taken from its front in the order the states came, so a
    // state older than the first one still there has been taken (or dropped
    // by a panel's reset): it is no longer waiting.
    if (queue.isEmpty()) {
        m_newest.clear();
        m_struckOut = 0;
    }
    const std::uint64_t oldestWaiting = queue.isEmpty() || !queue.Item(1) ? 0 : queue.Item(1)->mSerial;
    const QString key = QString::number(ev->mControllerID) + QLatin1Char('|') + ev->mDeviceNumber + QLatin1Char('|')
        + ev->mKey + QLatin1Char('|') + QString::number(StateClass(ev->mStatus));
    auto it = m_newest.find(key);
    if (it != m_newest.end()) {
        const std::shared_ptr<ClsDevEvent>& older = it.value();
        if (!older->mStruckOut && !queue.isEmpty() && older->mSerial >= oldestWaiting) {
            older->mStruckOut = true;
            ++m_struckOut;
        }
        it.value() = ev;
    } else {
        m_newest.insert(key, ev);
    }
    queue.Add(std::move(ev));
    if (m_struckOut > SweepFloor && m_struckOut * 2 > queue.Count())
        Sweep(queue);
}

void DeviceStateCoalescer::Sweep(Collection<std::shared_ptr<ClsDevEvent>>& queue)
{
    Collection<std::shared_ptr<ClsDevEvent>> kept;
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

} // namespace qor::monitor
