#pragma once

namespace qor::designer {

// The codes in which the canvas's handlers take mouse buttons, shift states
// and keys.
struct CanvasInput {
    // Mouse buttons; a move gives the buttons held as their sum.
    static constexpr int LeftButton = 1;
    static constexpr int RightButton = 2;
    static constexpr int MiddleButton = 4;
    static constexpr int ShiftMask = 1;
    static constexpr int CtrlMask = 2;
    static constexpr int AltMask = 4;
    // Key codes.
    static constexpr int KeyLeft = 37;
    static constexpr int KeyUp = 38;
    static constexpr int KeyRight = 39;
    static constexpr int KeyDown = 40;
    static constexpr int KeyDelete = 46;
};

} // namespace qor::designer
