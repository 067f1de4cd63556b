#pragma once

#include <QImage>

// The device pictures of the desktop programs, drawn from simple symbols: one
// symbol per kind of device (detectors, call points, sounders, modules and
// so on) in four colourings, 92 icons in all, each on the key colour where
// the plan shows through. Plain shapes only, no text and no smoothing, so
// that the pictures come out the same on every machine.
namespace qor::icongen {

inline constexpr int kIconCount = 92;
inline constexpr int kIconSize = 32;

// Icon number 1 to 92.
QImage drawDeviceIcon(int number);

// The state picture k of an icon: 1 untinted, 2 red, 3 magenta, 4 yellow.
// Key-coloured pixels stay key-coloured and no other pixel becomes the key
// colour, so the picture has the shape of its icon.
QImage tintedState(const QImage& icon, int k);

// The two strips the programs load: icons 1 to 92 side by side, and the four
// state pictures of each icon in icon order.
QImage iconStrip();
QImage stateStrip();

} // namespace qor::icongen
