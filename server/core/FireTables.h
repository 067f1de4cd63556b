#pragma once

#include "CControllerInfo.h"
#include "CDeviceStatus.h"

#include <QSqlDatabase>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// What the server reads from the fire-system database at start: the panel
// records with their zone ranges and the device state table. It is read on
// the database's own thread and handed whole to the event loop.
struct FireTables {
    std::map<int, CControllerInfo> controllers;
    std::map<int, int> panelTypes;
    std::map<int, int> panelStates;
    std::vector<QString> zoneRanges;
    bool hasType161 = false;
    std::map<DeviceKey, CDeviceStatus> devices;
    // The panel of the lowest ControllerID (the first run's one link).
    struct FirstPanel {
        int address = 0;
        int panelType = 0;
    };
    std::optional<FirstPanel> firstPanel;

    // Reads the panel table and the device view; `now` is the devices'
    // time of change. Empty, with the reason in error, when a read fails.
    static std::optional<FireTables> Load(const QSqlDatabase& db, const QString& now, QString* error = nullptr);

    // What differs between two tables (panels and devices added, removed or
    // changed), in words; empty when they are alike. Device states are not
    // compared, only what the database holds.
    static QString Differences(const std::map<int, CControllerInfo>& fromPanels, const std::map<int, int>& fromTypes,
        const std::map<DeviceKey, CDeviceStatus>& fromDevices, const FireTables& to);
};
