#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>

// Declared only: the monitoring client has a record of the same name, and its
// tests include this header.
namespace qor::designer {
class ClsDevice;
}

// A demo project for the monitoring client: one drawn floor plan per zone of
// a fire-system database, with the zone's devices placed on it, written by
// the designer's own project writer so that it is exactly what the designer
// would save.
namespace qor::demo {

// One plan of the project and the devices to place on it.
struct PlanZone {
    QString name;
    QString description;
    QList<std::shared_ptr<designer::ClsDevice>> devices;
};

// Icon size of the placed devices, in plan pixels.
inline constexpr int DemoIconSize = 24;

// One plan per zone of every panel of the database file, in panel address
// and zone order, each with the devices of that zone (zone numbers as the
// designer gives them, a panel's StartZone applied). `netPanels`, when
// given, gets the addresses of the networked panels. False with the reason.
bool readPlanZones(const QString& dbFile, QList<PlanZone>& zones, QString* error = nullptr,
    std::set<std::int16_t>* netPanels = nullptr);

// A made-up installation of `devices` devices on `zones` plans (1 to 999)
// of four panels, spread evenly, for measuring large projects.
QList<PlanZone> syntheticPlanZones(int devices, int zones);

// Places each zone's devices on a floor plan and writes the project into
// `outDir` (made when missing): config.xml and, when `drawPictures` is set, a
// drawn plan per zone and a site picture for the project. Without pictures
// the plans keep their sizes but name no picture. The project names the
// panel network `netPanels`. False with the reason.
bool writeDemoProject(const QString& outDir, const QString& projectName, const QList<PlanZone>& zones,
    bool drawPictures, QString* error = nullptr, const std::set<std::int16_t>& netPanels = {});

} // namespace qor::demo
