#include "ZoneTreeLogic.h"

#include "MonitorState.h"
#include "MonitorView.h"
#include "StatusText.h"

namespace qor::monitor {

namespace {

bool isShown(const MonitorState& state, const std::shared_ptr<ClsZone>& zone)
{
    for (const auto& z : state.colShowZones) {
        if (z == zone)
            return true;
    }
    return false;
}

} // namespace

ZoneTreeLogic::ZoneTreeLogic(MonitorState& state, MonitorView& window, ZoneTreeView& view)
    : m_state(state)
    , m_window(window)
    , m_view(view)
{
}

QString ZoneTreeLogic::displayText(const ClsZone& zone)
{
    return zone.description.isEmpty() ? zone.name : zone.description;
}

bool ZoneTreeLogic::LoadTreeNode()
{
    if (m_state.colZones.isEmpty())
        return false;
    m_nodes.clear();
    m_nodes.push_back({ QStringLiteral("r"), m_state.strPrjName, NormalColour, nullptr });
    int n = 0;
    for (const auto& zone : m_state.colShowZones) {
        ++n;
        if (!zone)
            continue;
        m_nodes.push_back({ QStringLiteral("r%1").arg(n), displayText(*zone), NormalColour, zone });
        // Every node starts normal: the next alarm tick marks again each
        // zone that holds an alarm, also when the zone records were kept.
        zone->nOldSatus = 0;
    }
    m_view.treeRebuilt(m_nodes);
    return true;
}

int ZoneTreeLogic::nodeOf(const std::shared_ptr<ClsZone>& zone) const
{
    if (!zone)
        return -1;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].zone == zone)
            return int(i);
    }
    return -1;
}

void ZoneTreeLogic::SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone)
{
    const int index = nodeOf(zone);
    if (index < 0)
        return;
    std::int32_t colour = -1;
    switch (nStatus) {
    case 0x10:
        colour = FireColour;
        break;
    case 0x80:
        if (zone->csupervise && !zone->cfire)
            colour = WarningColour;
        break;
    case 0x200:
        if (!zone->cfire && !zone->cfault)
            colour = WarningColour;
        break;
    case 0x100:
        if (!zone->cfire)
            colour = WarningColour;
        break;
    case 0:
        colour = NormalColour;
        break;
    default:
        break;
    }
    if (colour < 0) {
        // A stronger mark stays; the operator is still shown where it is.
        m_view.ensureNodeVisible(index);
        return;
    }
    m_nodes[std::size_t(index)].backColour = colour;
    m_view.nodeColourChanged(index, colour);
    // The operator sees the zone of an alarm marked, wherever the tree was
    // scrolled to.
    if (nStatus != 0)
        m_view.ensureNodeVisible(index);
}

void ZoneTreeLogic::NodeClick(const QString& key)
{
    for (const ZoneTreeNode& node : m_nodes) {
        if (node.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // The root, or a zone no longer shown, changes nothing.
        if (!node.zone || !isShown(m_state, node.zone))
            return;
        m_state.curZone = node.zone;
        m_window.ClearOneBorder();
        m_window.SetZone();
        m_window.SetStatusText(
            3, WithShortForm(QStringLiteral("Current Zone: ") + node.text + QStringLiteral("  "), node.text));
        return;
    }
}

void ZoneTreeLogic::SetTreeBackColor(std::int32_t colour)
{
    m_backColour = colour;
    m_view.setTreeBackColour(colour);
}

} // namespace qor::monitor
