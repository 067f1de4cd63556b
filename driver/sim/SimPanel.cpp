/*
 * Shifts a device id's three-digit zone by startZone - 1 for a networked panel: with startZone 5,
 * "00200301" becomes "00600301".
 */
#include "SimPanel.h"

namespace qor::facp {

QString SimPanel::eventDeviceId(const QString& localId) const
{
    if (!net || startZone < 2 || localId.size() < 3)
        return localId;
    bool ok = false;
    const int zone = localId.left(3).toInt(&ok);
    if (!ok)
        return localId;
    return QStringLiteral("%1").arg(zone + startZone - 1, 3, 10, QLatin1Char('0')) + localId.mid(3);
}

} // namespace qor::facp
