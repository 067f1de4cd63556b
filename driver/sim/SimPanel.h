#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

namespace qor::facp {

// One simulated panel: its address (ControllerInfo.ID), database key,
// type, network membership and first network-wide zone, its state byte and
// its devices by their own eight-character ids (local zone numbers).
struct SimPanel {
    int address = 0;
    int controllerId = 0;
    int type = 25;
    int startZone = 0;
    bool net = false;
    quint8 state = 0;
    QSet<QString> devices;

    // The id of one of its devices as its events carry it: a networked
    // panel counts zones across the network (local zone + StartZone - 1).
    QString eventDeviceId(const QString& localId) const;
};

} // namespace qor::facp
