#pragma once

#include "ClsDevice.h"
#include "Collection.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

// One zone of the monitoring client, that is one floor plan with its
// devices. The alarm marks and the flash state are kept by the main window.
class ClsZone
{
public:
    QString name;
    QString description;
    std::int32_t backcolor = 0; // OLE colour
    QString picpath; // full path of the plan picture, or empty
    std::int32_t Width = 0; // plan size in pixels at zoom 1
    std::int32_t Height = 0;
    Collection<std::shared_ptr<ClsDevice>> devices; // file order, no keys
    Collection<std::shared_ptr<ClsDevice>> seldevs;
    std::shared_ptr<ClsDevice> lastseldev;
    // 32 bits: a project may hold more zones than 16 bits can number.
    std::int32_t key = 0; // "key" & key is the zone's key in colZones
    std::int32_t index = 0; // 1-based position in the file at the last load
    std::int16_t ntype = 0; // project type 0 or 1
    bool cfire = false;
    bool caction = false;
    bool cisolation = false;
    bool cfault = false;
    bool cstart = false;
    bool cplant = false;
    bool csupervise = false;
    bool ctest = false;
    std::int16_t nStatus = 0;
    std::int16_t nOldSatus = 0;

    void DelNode() { }
};

} // namespace qor::monitor
