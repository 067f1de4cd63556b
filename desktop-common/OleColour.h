#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <cstdint>

namespace qor {

// Colours as the project file and the forms keep them: 0x00BBGGRR, or a
// system colour reference (bit 31 set, the system colour index in the low
// byte), which is drawn in the current colour of the desktop's palette.
inline QColor fromOleColour(std::int32_t value)
{
    const auto v = std::uint32_t(value);
    if (v & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (v & 0xFFu) {
        case 5: // window background
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 15: // button face
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

inline std::int32_t toOleColour(const QColor& colour)
{
    return std::int32_t(
        std::uint32_t(colour.red()) | (std::uint32_t(colour.green()) << 8) | (std::uint32_t(colour.blue()) << 16));
}

} // namespace qor
