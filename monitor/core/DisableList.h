#pragma once

#include <QString>

#include <cstdint>

namespace qor::monitor {

class ClsDevice;
class MonitorState;

// The disable list (colIsoDevs) and the group events of the panels: a
// disable, release, start or stop of one device, a zone, all devices or the
// sounders, given as a device id with "*" wildcards.
//
// Every entry and every group match belongs to the panel of its event: a
// panel only speaks of its own devices, so one panel's events never touch
// another panel's entries or devices, whatever the pattern says.
class DisableList
{
public:
    // Group event codes (and the disabled and released status bits, which
    // single devices report with the same rules).
    static constexpr std::int32_t Start = 0x20;
    static constexpr std::int32_t Stop = 0x40;
    static constexpr std::int32_t Disable = 0x200;
    static constexpr std::int32_t DisableZone = 0x201;
    static constexpr std::int32_t DisableSounders = 0x202;
    static constexpr std::int32_t Release = 0x400;
    static constexpr std::int32_t ReleaseZone = 0x401;
    static constexpr std::int32_t ReleaseSounders = 0x402;
    // The device type of a sounder for the group rules.
    static constexpr std::int16_t SounderType = 13;

    explicit DisableList(MonitorState& state);

    // Keeps the list: a disable adds its entry in place of the entries it
    // covers, a release removes the entries it covers.
    void HandleDevIsoOperate(
        std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat);
    // Applies a group event to the live status of the panel's placed
    // devices it covers. A linkage start sets the started bit and a stop
    // clears it alone; fire, fault and disabled bits stay.
    void HandleStarDev(std::int16_t nControllerId, const QString& strInput, std::int32_t stat);
    // True when an entry of the device's panel still covers the device.
    bool FindInOtherIso(const ClsDevice& dev, int ntype) const;

    // The key of an entry in colIsoDevs: the panel and the id or pattern.
    static QString EntryKey(std::int16_t nControllerId, const QString& id);
    // An entry's id matches a pattern in which "*" stands for any run of
    // characters, an empty one too.
    static bool ListMatch(const QString& entryId, const QString& pattern);
    // A device's eight-character id matches a pattern in which each "*"
    // stands for one digit.
    static bool DeviceMatch(const QString& deviceId, const QString& pattern);
    // A device's eight-character id: six digits of device number and two of
    // type, zero-padded as the device lookup keys are.
    static QString DeviceId(const ClsDevice& dev);

private:
    // The panel n of a sounder pattern "***nnn13", or 0 for "******13".
    static std::int16_t SounderPanel(const QString& pattern);
    // Removes, on the way through, every entry of the panel that `remove`
    // chooses.
    template <typename Pred> void RemoveEntries(std::int16_t nControllerId, Pred remove);
    void AddEntry(std::int16_t nControllerId, const QString& strInput, const QString& strTime, std::int32_t stat,
        const QString& note);
    // Whether the first six characters of an entry's id name a placed
    // sounder of the panel.
    bool IsPlacedSounderOf(const QString& entryId, std::int16_t panel) const;

    MonitorState& m_state;
};

} // namespace qor::monitor
