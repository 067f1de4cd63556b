/*
 * Creates the zone queue on its first request and then keeps reusing it.
 */
#include "MonitorState.h"

namespace qor::monitor {

ClsQueue& MonitorState::ZoneQueue()
{
    if (!m_zoneQueue)
        m_zoneQueue = std::make_unique<ClsQueue>();
    return *m_zoneQueue;
}

} // namespace qor::monitor
