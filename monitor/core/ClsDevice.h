#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

// One device icon on one plan of the monitoring client. The `...Old`
// fields hold the position and size as loaded (zoom 1); the plan painter
// sets `Left`, `Top`, `Width` and `Height` from them at the current zoom.
// `stat` is the device's live status bits.
class ClsDevice
{
public:
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t Top = 0;
    std::int16_t Left = 0;
    std::int16_t WidthOld = 0;
    std::int16_t HeightOld = 0;
    std::int16_t TopOld = 0;
    std::int16_t LeftOld = 0;
    bool Selected = false;
    std::int16_t dotIndex = 0;
    QString DeviceNumber; // six digits: three of zone, three of device
    std::int16_t DeviceTypeID = 0;
    QString DeviceTypeName;
    std::int16_t ZoneNumber = 0;
    std::int16_t LoopNumber = 0;
    std::int16_t ImageID = 0;
    std::int16_t Status = 0;
    QString Mark; // location text
    std::int16_t OneCode = 0;
    std::int16_t ControllerID = 0;
    std::int16_t ControllerType = 0;
    std::int16_t DevProp = 0;
    std::int32_t stat = 0;
    QString updatetime;
    std::int32_t nowzone = 0; // ClsZone::index of the zone that holds it
    bool bHideIco = false;
    std::int16_t tempval = -1;
    bool bIsStar = false; // its isolation is a group's alone, none of its own

    // A new record with the placement and the device's data copied; the
    // live fields as at creation.
    std::shared_ptr<ClsDevice> Clone() const;
};

} // namespace qor::monitor
