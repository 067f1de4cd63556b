#pragma once

#include <QString>

namespace qor::monitor {

class FrmExceptionInfoLogic;
class MonitorState;
class MonitorView;
struct ModLng;

// The downloaded project file: config.xml in the client project folder.
QString ClientProjectFile();

// Reads the downloaded project into new zone and device records and puts
// them in place of the loaded ones only when the whole file was read; a file
// that cannot be read leaves the loaded project as it was. Every device keeps
// its live state (status, event time, group marks) across the reload, while
// its plan, position and zone come from the new file; a device with a state
// that is no longer on any plan goes on as an event of a device on no plan,
// so no alarm is lost. Then the lamps are arranged for the project type, the
// shown zones are filled when the project is ready and the zone tree is
// rebuilt. It ends with the recount of the abnormal state that `lists`, the
// abnormal-state list's logic, runs. The lamps, the tree and the window are
// `main`'s.
//
// Once the file was read whole, the client project folder keeps only the
// files the new project uses (RemoveStaleProjectFiles).
//
// Without the file the client cannot work: a message says so and the main
// window is closed, which ends the program. False then, and when the file
// could not be read.
bool ReloadProject(MonitorState& state, const ModLng& texts, MonitorView& main, FrmExceptionInfoLogic& lists);

} // namespace qor::monitor
