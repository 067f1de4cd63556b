#pragma once

#include "ZoneTreeLogic.h"

namespace qor::monitor {

// The zone tree's widget where only the logic's nodes are looked at.
class UndrawnTree : public ZoneTreeView
{
public:
    void treeRebuilt(const std::vector<ZoneTreeNode>&) override { }
    void nodeColourChanged(int, std::int32_t) override { }
    void ensureNodeVisible(int) override { }
    void setTreeBackColour(std::int32_t) override { }
};

} // namespace qor::monitor
