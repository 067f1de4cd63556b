#pragma once

#include "CanvasMath.h"

namespace qor::designer {

// Who holds the pointer from a press until the release of that button: the
// canvas or a handle lying over it. Whatever got the press gets the moves
// and the release. A window that pops up during the press (a menu, a
// message box) takes the release itself, so a press or a move that shows
// the owning button up again gives the pointer back as well.
class PointerOwner
{
public:
    enum class Owner { None, Canvas, Handle };

    Owner owner() const { return m_owner; }
    bool held() const { return m_owner != Owner::None; }
    int button() const { return m_button; }
    // The pressed handle while a handle holds the pointer.
    const HandleHit& handle() const { return m_handle; }

    void take(Owner owner, int button, const HandleHit& handle = {});
    // The release of `button`: the owner that held the pointer for it and
    // no longer does, or None when that button holds nothing.
    Owner release(int button);
    // True when the pointer is held but its button is not among
    // `heldButtons`, or is pressed anew: its release went elsewhere. The
    // pointer is then given back.
    bool lostBy(int heldButtons, int pressedButton = 0);
    // Gives the pointer back.
    void reset();

private:
    Owner m_owner = Owner::None;
    int m_button = 0;
    HandleHit m_handle;
};

} // namespace qor::designer
