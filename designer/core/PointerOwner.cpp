/*
 * Keeps the owner, its button and the pressed handle together, and clears all three at once in
 * reset. This way a release or a lost pointer never leaves a stale handle behind.
 */
#include "PointerOwner.h"

namespace qor::designer {

void PointerOwner::take(Owner owner, int button, const HandleHit& handle)
{
    m_owner = owner;
    m_button = button;
    m_handle = handle;
}

PointerOwner::Owner PointerOwner::release(int button)
{
    // With nothing held, or on the release of another button, nothing changes.
    if (m_owner == Owner::None || button != m_button)
        return Owner::None;
    const Owner owner = m_owner;
    reset();
    return owner;
}

bool PointerOwner::lostBy(int heldButtons, int pressedButton)
{
    if (m_owner == Owner::None)
        return false;
    // A button cannot be pressed again before it was released.
    if ((heldButtons & m_button) && pressedButton != m_button)
        return false;
    reset();
    return true;
}

void PointerOwner::reset()
{
    m_owner = Owner::None;
    m_button = 0;
    m_handle = {};
}

} // namespace qor::designer
