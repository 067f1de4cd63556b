/*
 * Decides how one group event acts on one held group isolation, with the caller's network test
 * widening a panel's reach.
 */
#include "GroupIsolationRule.h"

#include "DevicePattern.h"

namespace qor::proto {

GroupIsolationRule::GroupIsolationRule(Networked networked)
    : m_networked(std::move(networked))
{
}

bool GroupIsolationRule::Shares(int reporter, int holder) const
{
    return reporter == holder || (m_networked(reporter) && m_networked(holder));
}

GroupIsolationRule::Effect GroupIsolationRule::EffectOn(const Group& event, const Group& held) const
{
    const bool disables = Isolates(event.code);
    if ((!disables && !Releases(event.code)) || !Shares(event.panel, held.panel))
        return Effect::None;
    // Only a disable with the identical code and pattern repeats; a disable with another code over
    // the same pattern ends it.
    if (disables && held.code == event.code && held.pattern == event.pattern)
        return Effect::Repeats;
    return PatternCovers(held.pattern, event.pattern) ? Effect::Ends : Effect::None;
}

} // namespace qor::proto
