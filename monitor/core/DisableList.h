#pragma once

#include "ClsStarDev.h"
#include "GroupIsolationRule.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace qor::monitor {

class ClsDevice;
class MonitorState;
class MonitorView;

// The disable list (colIsoDevs) and the group events of the panels: a
// disable, release, start or stop of one device, a zone, all devices or the
// sounders, given as a device id with "*" wildcards.
//
// A device's own isolation and a group's are kept apart, as the panel and
// the server keep them: the device's own entry stands beside the group's
// until the device's own release, whatever the groups do, and a group's
// release frees only the devices no other group isolates and that are not
// isolated on their own. A placed device shows the disabled bit while
// either holds it; `bIsStar` tells that a group alone holds it, so that it
// is listed through the group's entry and not on a row of its own.
//
// Every entry belongs to the panel of its event. A group event acts on the
// group entries, and matches the devices its pattern names, by the rule the
// server and the panels keep their group isolations by
// (qor::proto::GroupIsolationRule): those of the reporting panel alone, or,
// when that panel is one of the site's panel network (the project names the
// network's panels, from the panel table's network column), those of every
// panel of the network: a networked panel numbers zones across the network,
// so a zone names the devices of the one panel of the network that has it.
// Panels that the project does not name as networked never share a group
// event, whatever their types and zone numbers.
class DisableList
{
public:
    // Group event codes (and the disabled and released status bits, which
    // single devices report with the same rules).
    using Rule = qor::proto::GroupIsolationRule;
    static constexpr std::int32_t Start = 0x20;
    static constexpr std::int32_t Stop = 0x40;
    static constexpr std::int32_t Disable = Rule::Disable;
    static constexpr std::int32_t DisableZone = Rule::DisableZone;
    static constexpr std::int32_t DisableSounders = Rule::DisableSounders;
    static constexpr std::int32_t Release = Rule::Release;
    static constexpr std::int32_t ReleaseZone = Rule::ReleaseZone;
    static constexpr std::int32_t ReleaseSounders = Rule::ReleaseSounders;
    // The device type of a sounder for the group rules.
    static constexpr std::int16_t SounderType = 13;

    // Nothing a server tells makes the list grow without bound: it keeps at
    // most this many entries. A panel network isolates devices one by one by
    // hand; even a whole 50,000-device site isolated device by device fits.
    // Beyond it a new isolation is not listed, and the operator is told once
    // (the message log and the status bar on `main`) until there is room
    // again. At the bound the list holds about 10 MB.
    static constexpr int MaxEntries = 50'000;
    static const QString FullText;
    static const QString FullShort;

    DisableList(MonitorState& state, MonitorView& main);

    // Keeps the list. A device's isolation adds its own entry, its release
    // removes it. A group's disable adds its entry in place of the group
    // entries it covers, the same disable told again keeps the entry that
    // stands, a group's release removes the group entries it covers; neither
    // touches a device's own entry. The group entries it ended are kept for
    // HandleStarDev.
    void HandleDevIsoOperate(
        std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat);
    // Applies a group event to the live status of the placed devices, after
    // the list has taken it. A group's disable isolates the devices it names
    // that are not isolated yet. The devices an entry the event ended had
    // isolated, by the entry's own code whatever the event's, are free once
    // no group left in the list isolates them (a device isolated on its own
    // stays so). A linkage start sets the started bit and a stop clears it
    // alone; fire, fault and disabled bits stay.
    void HandleStarDev(std::int16_t nControllerId, const QString& strInput, std::int32_t stat);

    // A single device's state keeps its own entry: an isolation adds it when
    // it is missing (the panel tells its isolations again after a clear, and
    // the server streams them at login), any other state ends it (a normal
    // record in the login stream means the panel holds nothing of it). An
    // entry that stands keeps the time its isolation began.
    void KeepDeviceEntry(std::int16_t nControllerId, const QString& id, const QString& strTime, std::int32_t stat);
    // Whether a group entry (a zone, the sounders, every device) isolates
    // the placed device.
    bool CoveredByGroup(const ClsDevice& dev) const;

    // A login begins: its device stream tells the group isolations the
    // panels hold, after the device records. The group entries it does not
    // tell again are over when it ends: they go, and the devices no group
    // left isolates are free, every device's own isolation standing. True
    // when that changed anything. (The server ends a login's stream only
    // once it knows the conditions of the panels it is learning.)
    void BeginLoginStream();
    bool EndLoginStream();

    // The panel's own entries as they stand, taken when a clear of the panel
    // is asked for.
    using Entries = std::vector<std::shared_ptr<ClsStarDev>>;
    Entries EntriesOf(std::int16_t nControllerId) const;
    // The clear was sent: the panel reports its disables again, so the
    // entries taken before it go. Another panel's entries, and those that
    // came in since, stay.
    void RemoveCleared(const Entries& entries);

    // The key of an entry in colIsoDevs: the panel and the id or pattern.
    static QString EntryKey(std::int16_t nControllerId, const QString& id);
    // A device's eight-character id matches a pattern in which each "*"
    // stands for one digit.
    static bool DeviceMatch(const QString& deviceId, const QString& pattern);
    // A device's eight-character id: six digits of device number and two of
    // type, zero-padded as the device lookup keys are.
    static QString DeviceId(const ClsDevice& dev);

private:
    // What a group event does to an entry of the list (none to a device's
    // own).
    Rule::Effect EffectOn(const Rule::Group& event, const ClsStarDev& entry) const;

    // The panel n of a sounder pattern "***nnn13", or 0 for "******13".
    static std::int16_t SounderPanel(const QString& pattern);
    // Whether a group isolation of `panel` (its pattern and its disable
    // code) isolates the placed device: a zone its detectors (types up to
    // 11), the sounders the sounders of the panels named, every device
    // every device, any other pattern the devices but sounders it names.
    bool Isolates(std::int16_t panel, const QString& pattern, std::int32_t code, const ClsDevice& dev) const;
    // The group entries of the list, and whether one of them isolates the
    // placed device.
    using Groups = std::vector<const ClsStarDev*>;
    Groups GroupEntries() const;
    bool CoveredBy(const Groups& groups, const ClsDevice& dev) const;
    // Removes a single device's own entries, found by key, so an isolation
    // costs the same however long the list is.
    void RemoveOwn(std::int16_t nControllerId, const QString& id);
    void AddEntry(std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat,
        const QString& note);
    // Marks the placed devices a group's disable names; frees those the
    // ended group entries marked and no group entry left isolates.
    void Isolate(std::int16_t nControllerId, const QString& pattern, std::int32_t code);
    void Free(const std::vector<ClsStarDev>& ended);

    MonitorState& m_state;
    MonitorView& m_main;
    // Which panels a group event reaches: the project's network.
    Rule m_rule;
    // The operator has been told that the list is full.
    bool m_fullTold = false;
    // The keys of the group entries the running login stream has not told
    // again yet.
    std::set<QString> m_untold;
    // The group entries the last group event ended, whose devices its
    // HandleStarDev lets go of.
    std::vector<ClsStarDev> m_ended;
};

} // namespace qor::monitor
