#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "MonitorEvents.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qor::monitor {

class MonitorState;
struct ModLng;

// The keys of the abnormal-state list's tabs; a recount writes rows only for
// the selected one.
namespace TabKey {
inline const QString fire = QStringLiteral("fire");
inline const QString fault = QStringLiteral("fault");
inline const QString isolation = QStringLiteral("isolation");
inline const QString switch_ = QStringLiteral("switch");
inline const QString plant = QStringLiteral("plant");
inline const QString supervise = QStringLiteral("supervise");
inline const QString others = QStringLiteral("others");
} // namespace TabKey

// The category counters of the whole shown project. Only the recount writes
// them; each stops at 32767.
struct AlarmCounts {
    std::int16_t nFireCount = 0;
    std::int16_t nFaultCount = 0;
    std::int16_t nIsoCount = 0;
    std::int16_t nStartCount = 0; // never raised: started devices are not listed
    std::int16_t nActionCount = 0;
    std::int16_t nOtherCount = 0;
    std::int16_t nPlantCount = 0;
    std::int16_t nSuperviseCount = 0;

    bool any() const
    {
        return nFireCount > 0 || nFaultCount > 0 || nIsoCount > 0 || nStartCount > 0 || nActionCount > 0
            || nOtherCount > 0 || nPlantCount > 0 || nSuperviseCount > 0;
    }
    bool operator==(const AlarmCounts&) const = default;
};

// The category flags of one shown zone.
struct ZoneFlags {
    bool cfire = false;
    bool caction = false;
    bool cisolation = false;
    bool cfault = false;
    bool cstart = false;
    bool cplant = false;
    bool csupervise = false;
    bool operator==(const ZoneFlags&) const = default;
};

// One row of the abnormal-state list, in the order the recount writes them.
struct AbnormalRow {
    enum class Kind { Device, DisableEntry, OtherEvent };
    Kind kind = Kind::Device;
    std::shared_ptr<ClsDevice> device; // Device: the record from colDevices
    std::shared_ptr<ClsDevEvent> event; // OtherEvent: the entry of colOtherEvents
    QString strTime; // DisableEntry: the entry's time, id pattern and note
    QString str;
    QString strNote;
};

struct TabCaption {
    QString key;
    QString caption;
};

// Everything one recount finds.
struct AbnormalRecount {
    AlarmCounts counts;
    std::vector<ZoneFlags> zoneFlags; // one per zone of colShowZones, same order
    std::vector<AbnormalRow> rows; // the selected tab's rows
    std::vector<TabCaption> captions; // the tabs of the project type, in caption order
    // The newest fire: the fire device with the latest event time (the first
    // met on equal times, or when no time is set), and the shown zone whose
    // icon of it was met first. Null when no fire is counted.
    std::shared_ptr<ClsDevice> newestFire;
    std::shared_ptr<ClsZone> newestFireZone;
    QString newestFireId; // eight characters: device number and type
    QString newestFireTime;
    // "Last alarm information : <id> at <time>"; empty when no fire is counted.
    QString strLastAlarm;
    // Anything counted: the list window is to be shown.
    bool popUp = false;
};

// A sounder: device types 12 to 14 and 28 to 30.
bool bIsSounder(std::int16_t ntype);

// Counts the abnormal state of the shown project from scratch: the device
// records (looked up in colDevices by each icon of every shown zone), the
// events of devices on no plan and the disable list. Reads the state only.
AbnormalRecount RecountAbnormalState(const MonitorState& state, const QString& selectedTab, const ModLng& texts);

// Stores a recount in the state: counters, zone flags, newest fire and the
// last-alarm text.
void ApplyRecount(MonitorState& state, const AbnormalRecount& recount);

} // namespace qor::monitor
