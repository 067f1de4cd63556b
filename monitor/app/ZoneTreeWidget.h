#pragma once

#include "ZoneTreeLogic.h"

#include <QTreeWidget>

namespace qor::monitor {

// The zone tree beside the plan: draws the nodes that ZoneTreeLogic holds,
// in their alarm colours; a clicked item gives its node key (keyOf) for the
// logic's NodeClick.
class ZoneTreeWidget : public QTreeWidget, public ZoneTreeView
{
public:
    explicit ZoneTreeWidget(QWidget* parent = nullptr);

    void treeRebuilt(const std::vector<ZoneTreeNode>& nodes) override;
    void nodeColourChanged(int index, std::int32_t colour) override;
    void ensureNodeVisible(int index) override;
    void setTreeBackColour(std::int32_t colour) override;

    // The item of a node (0 the root), or null.
    QTreeWidgetItem* itemOf(int index) const;
    // The key of the node an item shows.
    static QString keyOf(const QTreeWidgetItem& item);

private:
    std::vector<QTreeWidgetItem*> m_items;
};

} // namespace qor::monitor
