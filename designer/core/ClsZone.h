#pragma once

#include "ClsDevice.h"
#include "Collection.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::designer {

class DesignerView;

// One protected area with its floor plan. Plan sizes are kept at zoom 1;
// `Width` and `Height` read them at the zone's own zoom.
class ClsZone
{
public:
    QString name;
    QString description;
    // A colour 0x00BBGGRR, or a system colour reference (bit 31 set, the
    // system colour index in the low byte).
    std::int32_t backcolor = 0;
    QString picpath;
    std::int32_t aWidth = 0;
    std::int32_t aHeight = 0;
    std::int32_t oldWidth = 0;
    std::int32_t OldHeight = 0;
    Collection<DevicePtr> devices;
    Collection<DevicePtr> seldevs;
    DevicePtr lastseldev;
    // 32 bits: zone numbers run on over every project opened in a run, and a
    // project may hold more zones than 16 bits can number.
    std::int32_t key = 0;
    // Key of the zone's node in the project tree; empty when it has none.
    QString nd;
    std::int16_t nType = 0;
    float scaling = 1.0f;
    float oldscaling = 1.0f;

    // Removes the zone's node ("key" & key) from the project tree. A missing
    // node throws CollectionError (InvalidKey), as the tree does.
    void DelNode(DesignerView& view) const;

    double Width() const { return double(scaling) * aWidth; }
    double Height() const { return double(scaling) * aHeight; }
    // Plan sizes at zoom 1, rounded half to even; not divided by the zoom.
    void SetWidth(double value);
    void SetHeight(double value);

    // "key" & key: the zone's key in the project and in the tree.
    QString collectionKey() const { return QStringLiteral("key") + QString::number(key); }
};

using ZonePtr = std::shared_ptr<ClsZone>;

} // namespace qor::designer
