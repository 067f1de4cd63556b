#include "ZoneTreeWidget.h"

#include "OleColour.h"

#include <QHeaderView>

namespace qor::monitor {

namespace {

constexpr int KeyRole = Qt::UserRole + 1;

} // namespace

ZoneTreeWidget::ZoneTreeWidget(ZoneTreeLogic& logic, QWidget* parent)
    : QTreeWidget(parent)
    , m_logic(logic)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    m_logic.setView(this);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item)
            m_logic.NodeClick(item->data(0, KeyRole).toString());
    });
    setTreeBackColour(m_logic.backColour());
    treeRebuilt();
}

ZoneTreeWidget::~ZoneTreeWidget()
{
    m_logic.setView(nullptr);
}

void ZoneTreeWidget::treeRebuilt()
{
    clear();
    m_items.clear();
    // One icon for every zone node: each call of the style makes a new one
    // with pictures of its own, tens of kilobytes a node in a large project.
    const QIcon rootIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon zoneIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* root = nullptr;
    for (const ZoneTreeNode& node : m_logic.nodes()) {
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
    return index >= 0 && index < int(m_items.size()) ? m_items[std::size_t(index)] : nullptr;
}

void ZoneTreeWidget::nodeColourChanged(int index)
{
    if (QTreeWidgetItem* item = itemOf(index))
        item->setBackground(0, fromOleColour(m_logic.nodes()[std::size_t(index)].backColour));
}

void ZoneTreeWidget::ensureNodeVisible(int index)
{
    if (QTreeWidgetItem* item = itemOf(index)) {
        if (item->parent())
            item->parent()->setExpanded(true);
        scrollToItem(item);
    }
}

void ZoneTreeWidget::setTreeBackColour(std::int32_t colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, fromOleColour(colour));
    setPalette(p);
}

} // namespace qor::monitor
