/*
 * Shows the controller's zone nodes as a one-column tree: the first node is the root and all the
 * later ones are its children. m_items holds the items in node order, so an index from the
 * controller finds its item, and an index out of range is ignored. Colours arrive as OLE values
 * and go through fromOleColour.
 */
#include "ZoneTreeWidget.h"

#include "OleColour.h"

#include <QHeaderView>

namespace qor::monitor {

namespace {

// Each node's key is kept under a role of its own, apart from its shown text.
constexpr int KeyRole = Qt::UserRole + 1;

} // namespace

ZoneTreeWidget::ZoneTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setTreeBackColour(ZoneTreeLogic::NormalColour);
}

QString ZoneTreeWidget::keyOf(const QTreeWidgetItem& item)
{
    return item.data(0, KeyRole).toString();
}

void ZoneTreeWidget::treeRebuilt(const std::vector<ZoneTreeNode>& nodes)
{
    clear();
    // clear deleted the items, so the pointers to them go as well.
    m_items.clear();
    // One icon for every zone node: each call of the style makes a new one
    // with pictures of its own, tens of kilobytes a node in a large project.
    const QIcon rootIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon zoneIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* root = nullptr;
    for (const ZoneTreeNode& node : nodes) {
        // The first node becomes the top-level root; every later one is made its child, so the
        // tree has two levels.
        auto* item = root ? new QTreeWidgetItem(root) : new QTreeWidgetItem(this);
        item->setText(0, node.text);
        item->setData(0, KeyRole, node.key);
        item->setIcon(0, root ? zoneIcon : rootIcon);
        item->setBackground(0, fromOleColour(node.backColour));
        if (!root)
            root = item;
        m_items.push_back(item);
    }
    if (root)
        root->setExpanded(true);
}

QTreeWidgetItem* ZoneTreeWidget::itemOf(int index) const
{
    // A negative or too large index gives null, and the callers then do nothing.
    return index >= 0 && index < int(m_items.size()) ? m_items[std::size_t(index)] : nullptr;
}

void ZoneTreeWidget::nodeColourChanged(int index, std::int32_t colour)
{
    if (QTreeWidgetItem* item = itemOf(index))
        item->setBackground(0, fromOleColour(colour));
}

void ZoneTreeWidget::ensureNodeVisible(int index)
{
    if (QTreeWidgetItem* item = itemOf(index)) {
        // The root is opened first so a child node is shown, then the view scrolls to it.
        if (item->parent())
            item->parent()->setExpanded(true);
        scrollToItem(item);
    }
}

void ZoneTreeWidget::setTreeBackColour(std::int32_t colour)
{
    QPalette p = palette();
    // Base is the colour behind the items; the backgrounds that treeRebuilt gives each item are
    // painted over it.
    p.setColor(QPalette::Base, fromOleColour(colour));
    setPalette(p);
}

} // namespace qor::monitor
