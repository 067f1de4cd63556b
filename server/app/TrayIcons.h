#pragma once

#include <QIcon>

namespace qor {

// The server's three icon pictures (0, 1, 2): the window icon and the
// frames of the tray animation. Data/ServerIcon<n>.png replaces a drawn one
// when it exists.
inline constexpr int ServerIconCount = 3;
QIcon serverIcon(int index);

} // namespace qor
