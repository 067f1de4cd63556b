#pragma once

#include "ZoneTreeLogic.h"

#include <QTreeWidget>

namespace qor::monitor {

// The zone tree beside the plan: draws the nodes that ZoneTreeLogic holds,
// in their alarm colours, and hands clicks back to it by node key.
class ZoneTreeWidget : public QTreeWidget, public ZoneTreeView
{
public:
    explicit ZoneTreeWidget(ZoneTreeLogic& logic, QWidget* parent = nullptr);
    ~ZoneTreeWidget() override;

    void treeRebuilt() override;
    void nodeColourChanged(int index) override;
    void ensureNodeVisible(int index) override;
    void setTreeBackColour(std::int32_t colour) override;

    // The item of a node (0 the root), or null.
    QTreeWidgetItem* itemOf(int index) const;

private:
    ZoneTreeLogic& m_logic;
    std::vector<QTreeWidgetItem*> m_items;
};

} // namespace qor::monitor
