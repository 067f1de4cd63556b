/*
 * Makes the client API wrapper from the stored factory only once, on the first FireApi() call.
 */
#include "FireApiLink.h"

#include <stdexcept>

namespace qor::monitor {

FireApiLink::FireApiLink(MonitorState& state, MonitorView& main, ClsQorFire::ControlFactory create)
    : m_state(state)
    , m_main(main)
    , m_create(std::move(create))
{
    if (!m_create)
        throw std::invalid_argument("the client API control needs a factory");
}

FireApiLink::~FireApiLink() = default;

ClsQorFire& FireApiLink::FireApi()
{
    // A throwing constructor leaves m_fireApi empty, so the next call tries again.
    if (!m_fireApi)
        m_fireApi = std::make_unique<ClsQorFire>(m_state, m_main, m_create);
    return *m_fireApi;
}

} // namespace qor::monitor
