#pragma once

#include <QRgb>
#include <QStringList>

// One data row of a server grid: its cells and background colour.
struct GridRow {
    QStringList cells;
    QRgb background = qRgb(240, 240, 240);
    bool operator==(const GridRow&) const = default;
};

inline constexpr QRgb GridGreen = qRgb(0, 255, 0);
inline constexpr QRgb GridRed = qRgb(255, 0, 0);
inline constexpr QRgb GridGrey = qRgb(240, 240, 240);
