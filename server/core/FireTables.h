#pragma once

#include "CControllerInfo.h"
#include "CDeviceStatus.h"

#include <QByteArray>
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

    // The copy the server keeps of the tables it read last, so that a start
    // while the database cannot be opened serves from it: the bytes of the
    // tables, and the tables again from them (`now` the devices' time of
    // change; empty when the bytes are not such a copy).
    QByteArray Serialize() const;
    static std::optional<FireTables> Deserialize(const QByteArray& bytes, const QString& now);
    // Writes the bytes to the path atomically with mode 0600. False with why.
    static bool WriteCopy(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // Reads the copy at the path; empty with why (a missing file says
    // nothing).
    static std::optional<FireTables> ReadCopy(const QString& path, const QString& now, QString* error = nullptr);

    // What differs between two tables (panels and devices added, removed or
    // changed), in words; empty when they are alike. Device states are not
    // compared, only what the database holds.
    static QString Differences(const std::map<int, CControllerInfo>& fromPanels, const std::map<int, int>& fromTypes,
        const std::map<DeviceKey, CDeviceStatus>& fromDevices, const FireTables& to);
};
