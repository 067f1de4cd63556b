#pragma once

#include <QString>

namespace qor::monitor {

class MonitorState;

// Loads the project file that the control downloaded (config.xml in the
// client project folder) into the zone and device records of `state`.
//
// A file that cannot be read or is not well-formed XML is reported in a
// message box with the parser's reason and changes nothing. Otherwise the
// zones of the last load are dropped; the root's name, width, height and
// backpic attributes are read by name, and a missing one (or a width or
// height that is not a 16-bit number) ends the load with false, keeping what
// was set before it. The root's network attribute, when there, names the
// panels of the panel network (addresses apart by spaces). Zone and device attributes are taken by their position
// in the element, as the designer writes them; a missing or unreadable value
// leaves only that field at its value from creation.
//
// Zone keys go on counting from the last load (state.nZoneKey), zone indexes
// start at 1 for each load. colDevices keeps the first record loaded under
// each device key for the whole run, and colControllers each panel id met.
// Picture attributes must be plain file names in the project folder; any
// other value leaves the picture empty. Only the records change: showing
// them (the zone tree, the lamps) is the reload's work.
bool LoadProjectXml(MonitorState& state, const QString& path);

// The key under which a device is found in colDevices: "key", the panel id
// with at least two digits, the device number as a whole number with at
// least six digits, the device type with at least two digits, each padded
// with zeros on the left. A device number that is not a number enters the
// key as it stands.
QString DeviceKeyOf(int controllerId, const QString& deviceNumber, int deviceTypeId);
// The key of the device an event's eight-character id names (number and
// type); empty for an id that cannot name one device.
QString DeviceKeyOfEvent(int controllerId, const QString& id);

} // namespace qor::monitor
