#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qor::monitor {

class ClsZone;
class MonitorState;
class MonitorView;

// One node of the zone tree: the project as the root ("r"), then one node
// per shown zone ("r1", "r2", ... by position in colShowZones at the build).
struct ZoneTreeNode {
    QString key;
    QString text;
    std::int32_t backColour = 0; // OLE colour
    std::shared_ptr<ClsZone> zone; // null for the root
};

// What the zone tree's logic needs of the tree widget.
class ZoneTreeView
{
public:
    virtual ~ZoneTreeView() = default;
    // The nodes were built again: these, the root first.
    virtual void treeRebuilt(const std::vector<ZoneTreeNode>& nodes) = 0;
    // The node at this 0-based index changed its back colour to `colour`.
    virtual void nodeColourChanged(int index, std::int32_t colour) = 0;
    // Scroll the node at this index into view, its parent expanded.
    virtual void ensureNodeVisible(int index) = 0;
    virtual void setTreeBackColour(std::int32_t colour) = 0;
};

// The zone tree beside the plan: the operator's index of the plans and the
// board of the zones in alarm. Nodes are found by key and zone, never by
// their text, so zones of the same name or named as the project are told
// apart.
class ZoneTreeLogic
{
public:
    static constexpr std::int32_t NormalColour = 0xFFFFC0; // light cyan, the tree's own
    static constexpr std::int32_t FireColour = 0x0000FF; // red
    static constexpr std::int32_t WarningColour = 0x00FFFF; // yellow

    // The nodes are drawn by `view`, which outlives the logic.
    ZoneTreeLogic(MonitorState& state, MonitorView& window, ZoneTreeView& view);

    // The text of a zone's node: its description, else its name.
    static QString displayText(const ClsZone& zone);

    // Builds the tree from colShowZones; false, leaving the tree as it was,
    // when the project has no zones at all.
    bool LoadTreeNode();

    // Marks the zone's node for an alarm category (0x10 fire, 0x80
    // supervise, 0x100 fault, 0x200 disabled, 0 normal) and scrolls it into
    // view. A category that a stronger flag of the zone outranks only
    // scrolls.
    void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone);

    // A click on a node: a zone node shows its zone (the paging position
    // stays) and names it in the status bar; the root does nothing.
    void NodeClick(const QString& key);

    void SetTreeBackColor(std::int32_t colour);

    const std::vector<ZoneTreeNode>& nodes() const { return m_nodes; }
    std::int32_t backColour() const { return m_backColour; }
    // Index of the node built for this zone, -1 when none.
    int nodeOf(const std::shared_ptr<ClsZone>& zone) const;

private:
    MonitorState& m_state;
    MonitorView& m_window;
    ZoneTreeView& m_view;
    std::vector<ZoneTreeNode> m_nodes;
    std::int32_t m_backColour = NormalColour;
};

} // namespace qor::monitor
