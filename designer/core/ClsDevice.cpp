/*
 * Converts a device's position between its stored zoom-1 value and the zoom of the zone being
 * shown, and copies a device record. Reading multiplies by the zone's scaling. Writing divides by
 * it and rounds half to even into 16 bits, so reading a position and writing it back at the same
 * zoom can move it by rounding.
 */
#include "ClsDevice.h"

#include "ClsZone.h"
#include "Rounding.h"

namespace qor::designer {

namespace {
float zoomed(std::int16_t stored, const ClsZone* curZone)
{
    // The product is taken in single precision and is not rounded, so a fractional zoom gives
    // fractional pixels.
    return curZone ? float(stored) * curZone->scaling : float(stored);
}

std::int16_t unzoomed(double value, const ClsZone* curZone)
{
    // Example: the value 150 at scaling 1.5 stores 100; with no zone, 150 is stored as 150.
    return curZone ? toInt16(value / double(curZone->scaling)) : toInt16(value);
}
} // namespace

std::shared_ptr<ClsDevice> ClsDevice::Clone() const
{
    auto d = std::make_shared<ClsDevice>();
    d->Width = Width;
    d->Height = Height;
    d->oldTop = oldTop;
    d->oldLeft = oldLeft;
    d->Selected = Selected;
    d->dotIndex = dotIndex;
    d->DeviceNumber = DeviceNumber;
    d->ControllerType = ControllerType;
    d->DeviceTypeID = DeviceTypeID;
    d->DeviceTypeName = DeviceTypeName;
    d->ZoneNumber = ZoneNumber;
    d->LoopNumber = LoopNumber;
    d->ImageID = ImageID;
    d->Status = Status;
    d->Mark = Mark;
    d->OneCode = OneCode;
    d->ControllerID = ControllerID;
    d->DevProp = DevProp;
    return d;
}

float ClsDevice::Left(const ClsZone* curZone) const
{
    return zoomed(oldLeft, curZone);
}

float ClsDevice::Top(const ClsZone* curZone) const
{
    return zoomed(oldTop, curZone);
}

void ClsDevice::SetLeft(double value, const ClsZone* curZone)
{
    oldLeft = unzoomed(value, curZone);
}

void ClsDevice::SetTop(double value, const ClsZone* curZone)
{
    oldTop = unzoomed(value, curZone);
}

} // namespace qor::designer
