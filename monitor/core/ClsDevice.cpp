/*
 * Makes copies of a device icon record: the current placement, the selection and the device data
 * are copied, and every other field keeps its default.
 */
#include "ClsDevice.h"

namespace qor::monitor {

std::shared_ptr<ClsDevice> ClsDevice::Clone() const
{
    auto copy = std::make_shared<ClsDevice>();
    copy->Width = Width;
    copy->Height = Height;
    copy->Top = Top;
    copy->Left = Left;
    // The Old sizes, ControllerType and the live fields are not copied, so the copy starts with
    // stat 0 and tempval -1.
    copy->Selected = Selected;
    copy->dotIndex = dotIndex;
    copy->DeviceNumber = DeviceNumber;
    copy->DeviceTypeID = DeviceTypeID;
    copy->DeviceTypeName = DeviceTypeName;
    copy->ZoneNumber = ZoneNumber;
    copy->LoopNumber = LoopNumber;
    copy->ImageID = ImageID;
    copy->Status = Status;
    copy->Mark = Mark;
    copy->OneCode = OneCode;
    copy->ControllerID = ControllerID;
    copy->DevProp = DevProp;
    return copy;
}

} // namespace qor::monitor
