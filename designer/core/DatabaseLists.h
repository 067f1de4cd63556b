#pragma once

#include "ClsDatabase.h"
#include "ClsDevice.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// How the designer turns the rows of the fire-system database into its panel,
// loop and zone lists and into device records.
namespace qor::designer {

class ModPublic;

// Refills colCntID (ControllerID under "key" & ID) and gives the panel list's
// entries ID & "-" & ControllerName, by panel address.
QStringList ListPanels(ClsDatabase& db, ModPublic& state);

// Refills colStartZone (StartZone under "key" & ID) and netPanels (the IDs
// whose Net column is set).
void GetStartZone(ClsDatabase& db, ModPublic& state);

// The zone and loop lists of a panel (k: its ControllerID): `allText` first,
// then number & "-" & description.
QStringList ListZones(ClsDatabase& db, int controllerId, const QString& allText);
QStringList ListLoops(ClsDatabase& db, int controllerId, const QString& allText);

// The panel's type, from its first row; nothing when it has no row.
std::optional<std::int16_t> PanelType(ClsDatabase& db, int controllerId);

// The StartZone of a panel address, 0 when colStartZone has none.
std::int16_t StartZoneOf(const ModPublic& state, int panelAddress);

// A device record from the current deviceinfo row. A panel whose StartZone
// is 2 or more numbers its zones from there: ZoneNumber + s - 1, and the
// device number's three zone digits the same way. A zone that would pass 999
// cannot be written in three digits: the row is skipped (nullptr).
DevicePtr rstodev(const Recordset& rs, std::int16_t panelAddress, std::int16_t panelType, std::int16_t startZone);

// A placed device of the project with the same panel, number and type: it
// takes the row's type name, property, icon, loop, location, code number and
// zone number, and the project is marked changed. Null when none is placed.
DevicePtr CheckDev(ModPublic& state, const ClsDevice& device);

// Lists the devices of a panel that lie on no plan (AddDevToList), filtered
// by the loop and zone list entries unless they are `allText` or empty.
// Placed devices are refreshed from their rows (CheckDev). Rows skipped for
// their zone number are reported in one message. Gives the number listed.
int ListDevices(ClsDatabase& db, ModPublic& state, int panelAddress, const QString& loopEntry, const QString& zoneEntry,
    const QString& allText);

// Devices deleted from the plans go back to the device list when they belong
// to the panel chosen in the browser and pass its loop and zone filters (an
// "All" or empty filter passes all); the list is then sorted again by its
// sort column, the device number unless the user chose another. With no
// panel chosen nothing goes back and the list stays as it is.
void ReturnToDeviceList(ModPublic& state, const std::vector<DevicePtr>& removed);

} // namespace qor::designer
