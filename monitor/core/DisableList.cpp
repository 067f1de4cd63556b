#include "DisableList.h"

#include "ClsDevice.h"
#include "ClsStarDev.h"
#include "GroupIsolationRule.h"
#include "ModProject.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "StatusText.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qor::monitor {

using qor::proto::GroupIsolationRule;

namespace {

constexpr std::int32_t DisabledBit = 0x200;
constexpr std::int32_t ActionBit = 0x80;
constexpr std::int32_t StartedBit = 0x20;
// Zone disables and releases leave devices of higher types (sounders,
// outputs and modules) as they are.
constexpr std::int16_t MaxZoneDisableType = 11;

const QString AllDevices = QStringLiteral("********");

bool isGroup(const QString& id)
{
    return id.contains(QLatin1Char('*'));
}

} // namespace

const QString DisableList::FullText = QStringLiteral(
    "The server tells of more isolated devices than the disable list can hold: the later ones are not listed.");
const QString DisableList::FullShort = QStringLiteral("Disable list full");

DisableList::DisableList(MonitorState& state, MonitorView& main)
    : m_state(state)
    , m_main(main)
    , m_rule([&state](int panel) { return state.netPanels.count(std::int16_t(panel)) > 0; })
{
}

QString DisableList::EntryKey(std::int16_t nControllerId, const QString& id)
{
    return QStringLiteral("key%1:").arg(nControllerId) + id;
}

bool DisableList::DeviceMatch(const QString& deviceId, const QString& pattern)
{
    if (deviceId.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*') ? !deviceId.at(i).isDigit() : c != deviceId.at(i))
            return false;
    }
    return true;
}

QString DisableList::DeviceId(const ClsDevice& dev)
{
    // The lookup key without "key" and the panel: the same normalising of
    // the number and the type as the keys of colDevices.
    const QString key = DeviceKeyOf(0, dev.DeviceNumber, dev.DeviceTypeID);
    return key.mid(5);
}

std::int16_t DisableList::SounderPanel(const QString& pattern)
{
    const QString digits = pattern.mid(3, 3);
    if (digits == QLatin1String("***"))
        return 0;
    bool ok = false;
    const int panel = digits.toInt(&ok);
    return ok ? std::int16_t(panel) : std::int16_t(-1);
}

GroupIsolationRule::Effect DisableList::EffectOn(const GroupIsolationRule::Group& event, const ClsStarDev& entry) const
{
    // A device's own entry is no group's.
    if (!isGroup(entry.DeviceNumber))
        return GroupIsolationRule::Effect::None;
    return m_rule.EffectOn(event, { entry.ControllerID, entry.DeviceNumber, entry.stat });
}

void DisableList::AddEntry(
    std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat, const QString& note)
{
    const QString key = EntryKey(nControllerId, strInput);
    if (m_state.colIsoDevs.Contains(key))
        return; // the first entry and its time stay
    if (m_state.colIsoDevs.Count() >= MaxEntries) {
        if (!m_fullTold) {
            m_fullTold = true;
            m_main.WriteMessageLog(FullText);
            m_main.SetStatusText(1, WithShortForm(FullText, FullShort));
        }
        return;
    }
    m_fullTold = false;
    auto entry = std::make_shared<ClsStarDev>();
    entry->DeviceNumber = strInput;
    entry->stat = stat;
    entry->DeviceNote = note;
    entry->strTime = strTime;
    entry->ControllerID = nControllerId;
    m_state.colIsoDevs.Add(entry, key);
}

void DisableList::RemoveOwn(std::int16_t nControllerId, const QString& id)
{
    auto& list = m_state.colIsoDevs;
    const auto removeOf = [&](std::int16_t panel) {
        const QString key = EntryKey(panel, id);
        // Keys are compared without case, ids with it.
        if (list.Contains(key) && list.Item(key)->DeviceNumber == id)
            list.Remove(key);
    };
    if (!m_state.netPanels.count(nControllerId)) {
        removeOf(nControllerId);
        return;
    }
    for (const std::int16_t panel : m_state.netPanels)
        removeOf(panel);
}

void DisableList::HandleDevIsoOperate(
    std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat)
{
    if (!isGroup(strInput)) {
        // The server keeps a device's released bit and clears the disabled
        // one on a release: a state with both is an isolation after a
        // release, and it stands.
        if (stat & DisabledBit) {
            RemoveOwn(nControllerId, strInput);
            AddEntry(nControllerId, strInput, strTime, stat, QStringLiteral("Device Disable"));
        } else if (stat & Release) {
            RemoveOwn(nControllerId, strInput);
        }
        return;
    }
    const bool disables = GroupIsolationRule::Isolates(stat);
    if (!disables && !GroupIsolationRule::Releases(stat))
        return;
    // The group entries go by the rule the server and the panels keep their
    // group isolations by; the same disable told again keeps its entry.
    const GroupIsolationRule::Group event { nControllerId, strInput, stat };
    auto& list = m_state.colIsoDevs;
    for (int i = 1; i <= list.Count(); ++i) {
        if (EffectOn(event, *list.Item(i)) == GroupIsolationRule::Effect::Repeats) {
            m_untold.erase(list.KeyAt(i));
            return;
        }
    }
    for (int i = list.Count(); i >= 1; --i) {
        if (EffectOn(event, *list.Item(i)) == GroupIsolationRule::Effect::Ends) {
            m_ended.push_back(*list.Item(i));
            list.Remove(i);
        }
    }
    if (!disables)
        return;
    const QString key = EntryKey(nControllerId, strInput);
    QString note;
    if (stat == DisableSounders) {
        const std::int16_t panel = SounderPanel(strInput);
        note = panel == 0 ? QStringLiteral("All Sounders Disable")
                          : QStringLiteral("Sounders in Panel %1 Disable").arg(panel);
    } else if (stat == DisableZone) {
        note = QStringLiteral("Zone %1 Disable").arg(strInput.left(3));
    } else {
        note = QStringLiteral("Device Disable");
    }
    AddEntry(nControllerId, strInput, strTime, stat, note);
    m_untold.erase(key);
}

bool DisableList::Isolates(std::int16_t panel, const QString& pattern, std::int32_t code, const ClsDevice& dev) const
{
    if (code == DisableSounders) {
        if (dev.DeviceTypeID != SounderType)
            return false;
        // "***nnn13" names panel nnn, whichever panel reported it.
        const std::int16_t named = SounderPanel(pattern);
        return named > 0 ? dev.ControllerID == named : m_rule.Shares(panel, dev.ControllerID);
    }
    if (pattern == AllDevices)
        return code == Disable && m_rule.Shares(panel, dev.ControllerID);
    const bool kind = code == DisableZone ? dev.DeviceTypeID <= MaxZoneDisableType
                                          : code == Disable && dev.DeviceTypeID != SounderType;
    // A zone is the one panel's of a network that has it: the panels of a
    // network number their zones across it, so the device match finds only
    // its own. The id is made last: a group event looks at every placed device.
    return kind && m_rule.Shares(panel, dev.ControllerID) && DeviceMatch(DeviceId(dev), pattern);
}

DisableList::Groups DisableList::GroupEntries() const
{
    Groups groups;
    for (const auto& entry : m_state.colIsoDevs) {
        if (isGroup(entry->DeviceNumber))
            groups.push_back(entry.get());
    }
    return groups;
}

bool DisableList::CoveredBy(const Groups& groups, const ClsDevice& dev) const
{
    return std::any_of(groups.begin(), groups.end(), [&](const ClsStarDev* group) {
        return Isolates(group->ControllerID, group->DeviceNumber, group->stat, dev);
    });
}

void DisableList::Isolate(std::int16_t nControllerId, const QString& pattern, std::int32_t code)
{
    for (const auto& dev : m_state.colDevices) {
        // A device isolated already keeps what holds it: on its own it stays
        // listed on its own.
        if (!(dev->stat & DisabledBit) && Isolates(nControllerId, pattern, code, *dev)) {
            dev->stat |= DisabledBit;
            dev->bIsStar = true;
        }
    }
}

void DisableList::Free(const std::vector<ClsStarDev>& ended)
{
    if (ended.empty())
        return;
    // The groups left standing, gathered for the first device that may be
    // freed: the list may hold many more single devices than groups.
    std::optional<Groups> standing;
    for (const auto& dev : m_state.colDevices) {
        if (!dev->bIsStar || !(dev->stat & DisabledBit))
            continue;
        // Each ended entry frees what its own code isolated, whatever the
        // code of the event that ended it: a zone isolated whole and
        // released as a zone lets go of its modules too.
        const bool marked = std::any_of(ended.begin(), ended.end(), [&](const ClsStarDev& entry) {
            return Isolates(entry.ControllerID, entry.DeviceNumber, entry.stat, *dev);
        });
        if (!marked)
            continue;
        if (!standing)
            standing = GroupEntries();
        if (!CoveredBy(*standing, *dev)) {
            dev->stat &= ~DisabledBit;
            dev->bIsStar = false;
        }
    }
}

void DisableList::HandleStarDev(std::int16_t nControllerId, const QString& strInput, std::int32_t stat)
{
    if (GroupIsolationRule::Isolates(stat) || GroupIsolationRule::Releases(stat)) {
        // A disable in place of the narrower entries it ended: what it
        // isolates is marked before they let go of what it does not.
        if (GroupIsolationRule::Isolates(stat))
            Isolate(nControllerId, strInput, stat);
        Free(std::exchange(m_ended, {}));
        return;
    }
    // A linkage names the devices of a zone, never every device at once.
    if ((stat != Start && stat != Stop) || strInput == AllDevices)
        return;
    for (const auto& dev : m_state.colDevices) {
        if (!m_rule.Shares(nControllerId, dev->ControllerID) || !DeviceMatch(DeviceId(*dev), strInput))
            continue;
        // Linkage outputs: a sounder sounds (its action bit), any other
        // output is started. A stop undoes only that, and only for the
        // devices the pattern names.
        const bool sounder = dev->DeviceTypeID == SounderType;
        if (stat == Start)
            dev->stat |= sounder ? ActionBit : StartedBit;
        else
            dev->stat &= sounder ? ~ActionBit : ~StartedBit;
    }
}

void DisableList::KeepDeviceEntry(
    std::int16_t nControllerId, const QString& id, const QString& strTime, std::int32_t stat)
{
    // Looked up by key first: the login stream brings every device.
    const bool listed = m_state.colIsoDevs.Contains(EntryKey(nControllerId, id));
    if ((stat & DisabledBit) ? !listed : listed)
        HandleDevIsoOperate(nControllerId, id, strTime, (stat & DisabledBit) ? stat : Release);
}

bool DisableList::CoveredByGroup(const ClsDevice& dev) const
{
    return CoveredBy(GroupEntries(), dev);
}

void DisableList::BeginLoginStream()
{
    m_untold.clear();
    for (int i = 1; i <= m_state.colIsoDevs.Count(); ++i) {
        if (m_state.colIsoDevs.Item(i)->DeviceNumber.contains(QLatin1Char('*')))
            m_untold.insert(m_state.colIsoDevs.KeyAt(i));
    }
}

bool DisableList::EndLoginStream()
{
    const std::set<QString> untold = std::move(m_untold);
    m_untold.clear();
    // Exactly the entries the stream did not tell go: a release of theirs
    // would end a narrower group it told as well.
    std::vector<ClsStarDev> ended;
    for (const QString& key : untold) {
        if (!m_state.colIsoDevs.Contains(key))
            continue;
        ended.push_back(*m_state.colIsoDevs.Item(key));
        m_state.colIsoDevs.Remove(key);
    }
    // Then the devices no group left isolates are free.
    Free(ended);
    return !ended.empty();
}

DisableList::Entries DisableList::EntriesOf(std::int16_t nControllerId) const
{
    Entries entries;
    for (const auto& entry : m_state.colIsoDevs) {
        if (entry && entry->ControllerID == nControllerId)
            entries.push_back(entry);
    }
    return entries;
}

void DisableList::RemoveCleared(const Entries& entries)
{
    auto& list = m_state.colIsoDevs;
    for (int i = list.Count(); i >= 1; --i) {
        if (std::find(entries.begin(), entries.end(), list.Item(i)) != entries.end())
            list.Remove(i);
    }
}

} // namespace qor::monitor
