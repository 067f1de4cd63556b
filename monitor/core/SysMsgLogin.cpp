/*
 * Builds the relogin connection event for controller 1. It inserts the event before item 1 of the
 * system event queue, or just adds it when the queue is empty.
 */
#include "SysMsgLogin.h"

#include "MonitorState.h"

namespace qor::monitor {

void QueueRelogin(MonitorState& state)
{
    auto ev = std::make_shared<ClsSysEvent>();
    ev->mConrollerID = 1;
    ev->mEventType = 1;
    ev->mValue = ReloginEventValue;
    if (state.colSysEvents.isEmpty())
        state.colSysEvents.Add(ev);
    else
        state.colSysEvents.AddBefore(ev, 1);
}

} // namespace qor::monitor
