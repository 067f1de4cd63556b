#pragma once

#include "ClsQorFire.h"

#include <memory>

namespace qor::monitor {

class MonitorState;
class MonitorView;

// The monitoring client's one wrapper around the client API control, made on
// first use from the control that `create` makes: the program gives the real
// control's factory, tests give a fake's. A control that cannot be made
// leaves no wrapper behind, so the next use tries again.
class FireApiLink
{
public:
    // The wrapper queues the control's events in `state` and starts `main`'s
    // log timer when history rows come. Throws std::invalid_argument when
    // `create` is empty: a client without a control would take none of the
    // server's events.
    FireApiLink(MonitorState& state, MonitorView& main, ClsQorFire::ControlFactory create);
    ~FireApiLink();
    FireApiLink(const FireApiLink&) = delete;
    FireApiLink& operator=(const FireApiLink&) = delete;

    // The wrapper, made now if there is none yet; throws FireApiError when
    // the control cannot be made or its events cannot be received.
    ClsQorFire& FireApi();
    bool HasFireApi() const { return bool(m_fireApi); }

private:
    MonitorState& m_state;
    MonitorView& m_main;
    const ClsQorFire::ControlFactory m_create;
    std::unique_ptr<ClsQorFire> m_fireApi;
};

} // namespace qor::monitor
