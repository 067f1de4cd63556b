#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;
class DisableList;
class MonitorState;
class MonitorView;
class PrintQueue;
struct ClsDevEvent;
struct ModLng;

// Applies one device event from the server to the client's picture of the
// installation: the live status and time of a placed device, the event word
// and its real-time print line, the alarm sound bits and the jump to the
// device's zone; events of devices on no plan are kept apart, group events
// go to the disable list.
class DeviceEventProcessor
{
public:
    // Status bits of a device.
    static constexpr std::int32_t Fire = 0x10;
    static constexpr std::int32_t Started = 0x20;
    static constexpr std::int32_t Stopped = 0x40;
    static constexpr std::int32_t Action = 0x80;
    static constexpr std::int32_t Fault = 0x100;
    static constexpr std::int32_t Disabled = 0x200;
    static constexpr std::int32_t Released = 0x400;
    // What a sounder's stop leaves: none of the status bits.
    static constexpr std::int32_t SounderIdle = 8;

    // The jump to the zone and its mark in the zone tree are `main`'s; the
    // real-time print lines go to `printer`, in order.
    DeviceEventProcessor(
        MonitorState& state, const ModLng& texts, MonitorView& main, DisableList& disableList, PrintQueue& printer);

    // Handles the event (a null one is nothing). An event that repeats the
    // state the device already has (the server sends its whole table again
    // after a reset) changes nothing the operator sees or hears.
    void ProcessDevEvent(const std::shared_ptr<ClsDevEvent>& devevent);

    // The event word and whether its print switch is on, for a placed
    // device going from `before` to `now`. More than one word when the
    // event sets more than one of fire, action and fault at once: every
    // newly set alarm bit has its word.
    struct Word {
        QString text;
        bool print = false;
    };
    QList<Word> EventWords(const ClsDevice& dev, std::int32_t before, std::int32_t now) const;

    // The real-time print line of an event word for the device.
    QString PrintLine(const QString& word, const ClsDevice& dev) const;

    // The status as the client keeps it for a device of this type: a
    // sounder's start is its action, its stop leaves it idle.
    static std::int32_t SounderRule(std::int16_t deviceType, std::int32_t status);

    // The zone of the loaded project at a device's 1-based position, or null.
    std::shared_ptr<ClsZone> ZoneAt(std::int32_t index) const;

private:
    void HandleOffPlan(const std::shared_ptr<ClsDevEvent>& ev);
    bool IsSupervise(const ClsDevice& dev) const;

    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_main;
    DisableList& m_disableList;
    PrintQueue& m_printer;
};

} // namespace qor::monitor
