#pragma once

#include "MonitorLanguage.h"

#include <QString>

#include <cstdint>

namespace qor::monitor {

// The text of a command result code as the server answers it: the panel's
// results 0 to 6 and 10, and 255 for a login without control right; any
// other code (254, a command for a panel without a running link, included)
// has no text.
QString GetCommandResultText(const ModLng& texts, std::int32_t code);

// The text of a device's status bits, the first of disabled, fire, action
// (plant in a project of type 1), fault and started that is set deciding;
// other bits alone give no text, no bit at all the normal text. A project
// type other than 0 and 1 gives no text.
QString GetDeviceStatusText(const ModLng& texts, int projectType, std::int32_t stat);

} // namespace qor::monitor
