/*
 * Decides whether a peer address belongs to this machine, either by loopback or by matching any
 * local interface address.
 */
#include "LocalPeer.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace qor {

bool IsThisMachineAddress(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    QHostAddress peer = address;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        peer = QHostAddress(v4);
    if (peer.isLoopback())
        return true;
    const auto own = QNetworkInterface::allAddresses();
    for (const QHostAddress& candidate : own) {
        if (candidate.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace qor
