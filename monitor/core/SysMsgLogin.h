#pragma once

namespace qor::monitor {

class MonitorState;

// The operator's request to log in again (the Login button of the system
// message pop-up): a connection event with the value 71, which only the
// client itself makes, put at the head of the system event queue so that it
// is the next one handled.
void QueueRelogin(MonitorState& state);

inline constexpr int ReloginEventValue = 71;

} // namespace qor::monitor
