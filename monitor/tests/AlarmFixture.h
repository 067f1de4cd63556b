#pragma once

#include "ModProject.h"
#include "MonitorState.h"

#include <QString>

#include <memory>

namespace alarmtest {

using namespace qor::monitor;

// A shown project built in memory: zones in colZones and colShowZones, one
// device record per key in colDevices, each icon of a zone a clone of it (as
// the loader makes them), so that a test changes only the record's status.
class AlarmProject
{
public:
    explicit AlarmProject(std::uint8_t projectType = 0) { state.m_nZoneType = projectType; }

    std::shared_ptr<ClsZone> addZone(const QString& name, const QString& description = QString())
    {
        auto zone = std::make_shared<ClsZone>();
        zone->name = name;
        zone->description = description;
        zone->ntype = state.m_nZoneType;
        zone->key = std::int16_t(state.colZones.Count() + 1);
        zone->index = zone->key;
        state.colZones.Add(zone, QStringLiteral("key") + QString::number(zone->key));
        state.colShowZones.Add(zone);
        return zone;
    }

    // The device record (found under its key in colDevices), placed in the
    // zone; a second call with the same ids places the same record again.
    std::shared_ptr<ClsDevice> place(const std::shared_ptr<ClsZone>& zone, int controller, const QString& number,
        int type, int controllerType = 0, const QString& time = QString())
    {
        const QString key = DeviceKeyOf(controller, number, type);
        std::shared_ptr<ClsDevice> record;
        if (state.colDevices.Contains(key)) {
            record = state.colDevices.Item(key);
        } else {
            record = std::make_shared<ClsDevice>();
            record->ControllerID = std::int16_t(controller);
            record->DeviceNumber = number;
            record->DeviceTypeID = std::int16_t(type);
            record->ControllerType = std::int16_t(controllerType);
            record->DeviceTypeName = QStringLiteral("Type%1").arg(type);
            record->updatetime = time;
            record->nowzone = zone->index;
            state.colDevices.Add(record, key);
        }
        auto icon = record->Clone();
        icon->ControllerType = record->ControllerType;
        icon->nowzone = zone->index;
        zone->devices.Add(icon);
        return record;
    }

    MonitorState state;
};

} // namespace alarmtest
