#pragma once

#include <QString>

#include <cstdint>

namespace qor::monitor {

// One entry of the disable list that the main window keeps from the panels'
// disable and enable events.
struct ClsStarDev {
    QString DeviceNumber; // may hold "*" for a whole zone or all sounders
    std::int32_t stat = 0;
    QString DeviceNote;
    QString strTime;
    std::int16_t ControllerID = 0;
};

} // namespace qor::monitor
