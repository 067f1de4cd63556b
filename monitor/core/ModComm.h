#pragma once

#include "MonitorLanguage.h"

#include <QString>

#include <cstdint>

namespace qor::monitor {

class ClsDevice;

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

// The status text of a device as the property window and the hover tip show
// it: the text of its bits, except that a supervisory device (types 41 to 50)
// says "Supervise" for a plant signal on panel type 160 and for a fire on
// panel type 22. Decided from the bits and types, never from the texts, so
// it holds in every language.
QString DeviceStatusTextOf(const ModLng& texts, int projectType, const ClsDevice& dev);

} // namespace qor::monitor
