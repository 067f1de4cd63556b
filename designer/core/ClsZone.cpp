/*
 * Removes a zone's node from the project tree and sets the zone's zoom-1 plan size from a value,
 * rounded half to even into 32 bits.
 */
#include "ClsZone.h"

#include "DesignerView.h"
#include "Rounding.h"

namespace qor::designer {

void ClsZone::DelNode(DesignerView& view) const
{
    if (!view.treeRemoveNode(collectionKey()))
        throw CollectionError(CollectionError::InvalidKey, "Element not found");
}

void ClsZone::SetWidth(double value)
{
    aWidth = toInt32(value);
}

void ClsZone::SetHeight(double value)
{
    aHeight = toInt32(value);
}

} // namespace qor::designer
