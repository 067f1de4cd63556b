#include "DisableList.h"

#include "ClsDevice.h"
#include "ClsStarDev.h"
#include "DevicePattern.h"
#include "ModProject.h"
#include "MonitorState.h"
#include "MonitorView.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace qor::monitor {

namespace {

constexpr std::int32_t DisabledBit = 0x200;
constexpr std::int32_t ActionBit = 0x80;
constexpr std::int32_t StartedBit = 0x20;
// Zone disables and releases leave devices of higher types (sounders,
// outputs and modules) as they are.
constexpr std::int16_t MaxZoneDisableType = 11;

const QString AllDevices = QStringLiteral("********");

bool endsWithSounder(const QString& id)
{
    return id.endsWith(QLatin1String("13"));
}

void setDisabled(ClsDevice& dev)
{
    dev.stat |= DisabledBit;
    dev.bIsStar = true;
}

void clearDisabled(ClsDevice& dev)
{
    dev.stat &= ~DisabledBit;
    dev.bIsStar = false;
}

} // namespace

// Two panels are taken for one network when they are of the same panel type
// and their placed devices share no zone number.
class DisableList::Networks
{
public:
    explicit Networks(const MonitorState& state)
    {
        for (const auto& dev : state.colDevices) {
            Seen& seen = m_panels[dev->ControllerID];
            seen.type = dev->ControllerType;
            seen.zones.insert(DeviceId(*dev).left(3));
        }
    }

    const std::set<std::int16_t>& PanelsOf(std::int16_t panel) const
    {
        const auto known = m_networks.find(panel);
        if (known != m_networks.end())
            return known->second;
        std::set<std::int16_t>& result = m_networks[panel];
        result.insert(panel);
        const auto own = m_panels.find(panel);
        if (own == m_panels.end())
            return result;
        for (const auto& [other, seen] : m_panels) {
            if (other == panel || seen.type != own->second.type)
                continue;
            const bool shared = std::any_of(
                seen.zones.begin(), seen.zones.end(), [&](const QString& z) { return own->second.zones.count(z) > 0; });
            if (!shared)
                result.insert(other);
        }
        return result;
    }

private:
    struct Seen {
        std::int16_t type = 0;
        std::set<QString> zones;
    };
    std::map<std::int16_t, Seen> m_panels;
    mutable std::map<std::int16_t, std::set<std::int16_t>> m_networks;
};

const QString DisableList::FullText = QStringLiteral(
    "The server tells of more isolated devices than the disable list can hold: the later ones are not listed.");

DisableList::DisableList(MonitorState& state, MonitorView& main)
    : m_state(state)
    , m_main(main)
{
}

QString DisableList::EntryKey(std::int16_t nControllerId, const QString& id)
{
    return QStringLiteral("key%1:").arg(nControllerId) + id;
}

bool DisableList::ListMatch(const QString& entryId, const QString& pattern)
{
    return qor::proto::PatternCovers(entryId, pattern);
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

template <typename Pred> void DisableList::RemoveEntries(std::int16_t nControllerId, Pred remove)
{
    // The entries of a panel network are one list.
    const Networks networks(m_state);
    const std::set<std::int16_t>& panels = networks.PanelsOf(nControllerId);
    auto& list = m_state.colIsoDevs;
    for (int i = list.Count(); i >= 1; --i) {
        const auto& entry = list.Item(i);
        if (panels.count(entry->ControllerID) > 0 && remove(*entry))
            list.Remove(i);
    }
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
            m_main.SetStatusText(1, FullText);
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

void DisableList::RemoveCovered(std::int16_t nControllerId, const QString& pattern)
{
    if (pattern.contains(QLatin1Char('*'))) {
        RemoveEntries(nControllerId, [&](const ClsStarDev& e) { return ListMatch(e.DeviceNumber, pattern); });
        return;
    }
    auto& list = m_state.colIsoDevs;
    const Networks networks(m_state);
    for (const std::int16_t panel : networks.PanelsOf(nControllerId)) {
        const QString key = EntryKey(panel, pattern);
        // Keys are compared without case, ids with it.
        if (list.Contains(key) && list.Item(key)->DeviceNumber == pattern)
            list.Remove(key);
    }
}

bool DisableList::IsPlacedSounderOf(const QString& entryId, std::int16_t panel) const
{
    const QString number = entryId.left(6);
    for (const auto& dev : m_state.colDevices) {
        if (dev->ControllerID == panel && dev->DeviceTypeID == SounderType && DeviceId(*dev).left(6) == number)
            return true;
    }
    return false;
}

void DisableList::HandleDevIsoOperate(
    std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat)
{
    if (stat == DisableSounders) {
        const std::int16_t panel = SounderPanel(strInput);
        if (panel == 0) {
            RemoveEntries(nControllerId, [](const ClsStarDev& e) { return endsWithSounder(e.DeviceNumber); });
            AddEntry(nControllerId, strInput, strTime, stat, QStringLiteral("All Sounders Disable"));
        } else {
            RemoveEntries(nControllerId, [&](const ClsStarDev& e) {
                return endsWithSounder(e.DeviceNumber) && !e.DeviceNumber.contains(QLatin1Char('*'))
                    && IsPlacedSounderOf(e.DeviceNumber, panel);
            });
            AddEntry(nControllerId, strInput, strTime, stat, QStringLiteral("Sounders in Panel %1 Disable").arg(panel));
        }
        m_untold.erase(EntryKey(nControllerId, strInput));
        return;
    }
    if (stat == ReleaseSounders) {
        const std::int16_t panel = SounderPanel(strInput);
        if (panel == 0) {
            RemoveEntries(nControllerId, [](const ClsStarDev& e) { return endsWithSounder(e.DeviceNumber); });
        } else {
            RemoveEntries(nControllerId, [&](const ClsStarDev& e) {
                if (!endsWithSounder(e.DeviceNumber))
                    return false;
                if (e.DeviceNumber.contains(QLatin1Char('*')))
                    return e.DeviceNumber == strInput;
                return IsPlacedSounderOf(e.DeviceNumber, panel);
            });
        }
        return;
    }
    if (stat & DisabledBit) {
        RemoveCovered(nControllerId, strInput);
        const QString note = stat == DisableZone ? QStringLiteral("Zone %1 Disable").arg(strInput.left(3))
                                                 : QStringLiteral("Device Disable");
        AddEntry(nControllerId, strInput, strTime, stat, note);
        if (strInput.contains(QLatin1Char('*')))
            m_untold.erase(EntryKey(nControllerId, strInput));
    } else if (stat & Release) {
        // The server keeps a device's released bit and clears the disabled
        // one on a release: a state with both is an isolation after a
        // release, and it stands.
        RemoveCovered(nControllerId, strInput);
    }
}

void DisableList::HandleStarDev(std::int16_t nControllerId, const QString& strInput, std::int32_t stat)
{
    const Networks networks(m_state);
    const std::set<std::int16_t>& panels = networks.PanelsOf(nControllerId);
    const auto ofPanel = [&](const ClsDevice& dev) { return panels.count(dev.ControllerID) > 0; };

    if (stat == DisableSounders || stat == ReleaseSounders) {
        const std::int16_t panel = SounderPanel(strInput);
        for (const auto& dev : m_state.colDevices) {
            // "***nnn13" names panel nnn, whichever panel reported it.
            const bool named = panel > 0 ? dev->ControllerID == panel : ofPanel(*dev);
            if (!named || dev->DeviceTypeID != SounderType)
                continue;
            if (stat == DisableSounders)
                setDisabled(*dev);
            else if (dev->stat & DisabledBit)
                clearDisabled(*dev);
        }
        return;
    }

    if (strInput == AllDevices) {
        for (const auto& dev : m_state.colDevices) {
            if (!ofPanel(*dev))
                continue;
            if (stat == Disable)
                setDisabled(*dev);
            else if (stat == Release && (dev->stat & DisabledBit))
                clearDisabled(*dev);
        }
        return;
    }

    // A zone of the reporting panel's own is that panel's zone.
    const bool zonePattern = strInput.size() == 8 && strInput.mid(3) == QLatin1String("*****");
    std::int16_t zoneOwner = 0;
    if (zonePattern) {
        for (const auto& dev : m_state.colDevices) {
            if (dev->ControllerID == nControllerId && DeviceMatch(DeviceId(*dev), strInput))
                zoneOwner = nControllerId;
        }
    }
    for (const auto& dev : m_state.colDevices) {
        if (!ofPanel(*dev) || (zoneOwner != 0 && dev->ControllerID != zoneOwner))
            continue;
        const bool matches = DeviceMatch(DeviceId(*dev), strInput);
        const bool sounder = dev->DeviceTypeID == SounderType;
        if (!sounder && matches) {
            switch (stat) {
            case Disable:
                setDisabled(*dev);
                break;
            case Release:
                if (!FindInOtherIso(networks, *dev) && (dev->stat & DisabledBit))
                    clearDisabled(*dev);
                break;
            case DisableZone:
                if (dev->DeviceTypeID <= MaxZoneDisableType)
                    setDisabled(*dev);
                break;
            case ReleaseZone:
                if (!FindInOtherIso(networks, *dev) && dev->DeviceTypeID <= MaxZoneDisableType
                    && (dev->stat & DisabledBit))
                    clearDisabled(*dev);
                break;
            default:
                break;
            }
        }
        if (!matches)
            continue;
        // Linkage outputs: a sounder sounds (its action bit), any other
        // output is started. A stop undoes only that, and only for the
        // devices the pattern names.
        if (stat == Start) {
            dev->stat |= sounder ? ActionBit : StartedBit;
        } else if (stat == Stop) {
            if (sounder && (dev->stat & ActionBit)) {
                dev->stat &= ~ActionBit;
                dev->bIsStar = false;
            } else if (!sounder) {
                dev->stat &= ~StartedBit;
            }
        }
    }
}

bool DisableList::FindInOtherIso(const Networks& networks, const ClsDevice& dev) const
{
    const QString id = DeviceId(dev);
    for (const auto& entry : m_state.colIsoDevs) {
        if (DeviceMatch(id, entry->DeviceNumber) && networks.PanelsOf(entry->ControllerID).count(dev.ControllerID) > 0)
            return true;
    }
    return false;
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
    // The networks are worked out only for an entry of another panel that
    // names the device: the login stream asks this of every device a group
    // isolates.
    std::optional<Networks> networks;
    const QString id = DeviceId(dev);
    for (const auto& entry : m_state.colIsoDevs) {
        const QString& pattern = entry->DeviceNumber;
        if (!pattern.contains(QLatin1Char('*')))
            continue;
        // "***nnn13" names the sounders of panel nnn.
        const std::int16_t sounders = entry->stat == DisableSounders ? SounderPanel(pattern) : 0;
        if (sounders > 0 ? dev.ControllerID != sounders || dev.DeviceTypeID != SounderType : !DeviceMatch(id, pattern))
            continue;
        if (entry->ControllerID == dev.ControllerID || sounders > 0)
            return true;
        if (!networks)
            networks.emplace(m_state);
        if (networks->PanelsOf(entry->ControllerID).count(dev.ControllerID) > 0)
            return true;
    }
    return false;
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
    bool changed = false;
    for (const QString& key : untold) {
        if (!m_state.colIsoDevs.Contains(key))
            continue;
        const ClsStarDev entry = *m_state.colIsoDevs.Item(key);
        const std::int32_t release = entry.stat == DisableSounders ? ReleaseSounders
            : entry.stat == DisableZone                            ? ReleaseZone
                                                                   : Release;
        HandleDevIsoOperate(entry.ControllerID, entry.DeviceNumber, entry.strTime, release);
        HandleStarDev(entry.ControllerID, entry.DeviceNumber, release);
        changed = true;
    }
    return changed;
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
