#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::designer {

class ClsZone;

// One device of a panel as the designer places and stores it. Positions are
// kept in plan pixels at zoom 1 (`oldLeft`, `oldTop`); `Left` and `Top` give
// and take them at the zoom of the zone currently shown. The icon size is in
// screen pixels and does not follow the zoom.
class ClsDevice
{
public:
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t aTop = 0;
    std::int16_t aLeft = 0;
    std::int16_t oldTop = 0;
    std::int16_t oldLeft = 0;
    bool Selected = false;
    std::int16_t dotIndex = 0;
    QString key;
    bool bused = false;
    QString DeviceNumber;
    std::int16_t DeviceTypeID = 0;
    QString DeviceTypeName;
    std::int16_t ZoneNumber = 0;
    std::int16_t LoopNumber = 0;
    std::int16_t ImageID = 0;
    std::int16_t Status = 0;
    QString Mark;
    std::int16_t OneCode = 0;
    std::int16_t ControllerID = 0;
    std::int16_t ControllerType = 0;
    std::int16_t DevProp = 0;
    bool bHideIco = false;

    // A new record with the data and placement of this one; key, bused,
    // aTop, aLeft and bHideIco start afresh.
    std::shared_ptr<ClsDevice> Clone() const;

    // The stored position times the zoom of `curZone` (single precision, not
    // rounded); the stored value itself when no zone is current.
    float Left(const ClsZone* curZone) const;
    float Top(const ClsZone* curZone) const;
    // Stores value / zoom of `curZone`, rounded half to even. Throws
    // std::overflow_error when the result does not fit 16 bits.
    void SetLeft(double value, const ClsZone* curZone);
    void SetTop(double value, const ClsZone* curZone);
};

using DevicePtr = std::shared_ptr<ClsDevice>;

} // namespace qor::designer
