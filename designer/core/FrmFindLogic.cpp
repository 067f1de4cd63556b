/*
 * Backs the find dialog. scan walks the zones and their devices from a remembered 1-based
 * position. The first device whose number matches is shown through the project tree, made the only
 * selection and bordered. The position then moves past it, so each OK finds the next match, and
 * CmdCancel resets it.
 */
#include "FrmFindLogic.h"

#include "DesignerView.h"
#include "ModPublic.h"

namespace qor::designer {

bool FrmFindLogic::CmdOK(const QString& number)
{
    if (number.isEmpty())
        return false;
    // The project may have changed since the last find (zones or devices
    // removed, another project opened): a position that no longer exists
    // starts the search afresh.
    if (m_zonePos < 1 || m_zonePos > m_state.colZones.Count() || m_devPos < 1) {
        m_zonePos = 1;
        m_devPos = 1;
        m_endMark = false;
    }
    if (scan(number))
        return true;
    // Wrapping happens only when the previous match was the last device of the last zone; a miss
    // from any other position returns false and keeps the position.
    if (m_zonePos == m_state.colZones.Count() && m_endMark) {
        m_zonePos = 1;
        m_devPos = 1;
        return scan(number);
    }
    return false;
}

void FrmFindLogic::CmdCancel()
{
    m_zonePos = 1;
    m_devPos = 1;
    m_endMark = false;
}

bool FrmFindLogic::scan(const QString& number)
{
    const int zoneCount = m_state.colZones.Count();
    for (int zi = m_zonePos; zi <= zoneCount; ++zi) {
        const ZonePtr zone = m_state.colZones.Item(zi);
        // Only the zone where the last search stopped resumes mid-list; later zones start at their
        // first device.
        const int first = zi == m_zonePos ? m_devPos : 1;
        for (int di = first; di <= zone->devices.Count(); ++di) {
            const DevicePtr device = zone->devices.Item(di);
            if (device->DeviceNumber != number)
                continue;

            // Show the zone through the project tree, as a click on its node.
            if (DesignerView* view = m_state.view()) {
                for (const QString& key : view->treeNodeKeys()) {
                    const ZonePtr tag = view->treeNodeZone(key);
                    // The node is matched by zone name, not by the zone object.
                    if (key != QLatin1String("root") && tag && tag->name == zone->name) {
                        view->treeSelectNode(key);
                        view->TVConstructClick();
                        break;
                    }
                }
            }
            if (m_state.curZone != zone)
                m_state.curZone = zone;

            m_state.ClearAllBorder();
            device->Selected = true;
            device->dotIndex = m_state.NewDotIndex();
            zone->lastseldev = device;
            zone->seldevs.Add(device, QStringLiteral("key") + QString::number(device->dotIndex));
            if (DesignerView* view = m_state.view())
                view->ShowBorder(*device, true);

            m_zonePos = zi;
            m_devPos = di + 1;
            // A match on device 3 of a 3-device zone 2 stores zone 2 and device 4, and sets the
            // end mark.
            m_endMark = m_devPos > zone->devices.Count();
            return true;
        }
    }
    return false;
}

} // namespace qor::designer
