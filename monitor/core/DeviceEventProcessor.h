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

    // The events of devices on no plan that colOtherEvents keeps, one per
    // panel and device. The list follows the server's table, so a server
    // that invents ids would grow it: at the bound, the records of devices
    // in no abnormal state (which show nothing) are swept out once they are
    // a quarter of it, and a device that still finds no room is left out,
    // the operator told. So a device is left out only while three quarters
    // of the bound are devices in an alarm, fault or action. A real site
    // never comes near: it would take 37,500 devices on no plan in such a
    // state at once. At the bound the list holds about 15 MB.
    static constexpr int MaxOtherEvents = 50'000;
    static const QString OthersFullText;
    static const QString OthersFullShort;
    // The key of a device's record in colOtherEvents.
    static QString OtherEventKey(std::int16_t controllerId, const QString& deviceNumber);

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
    // Whether colOtherEvents has room for one more device; a device in an
    // abnormal state that finds none is told.
    bool RoomInOthers(bool abnormal);
    bool IsSupervise(const ClsDevice& dev) const;

    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_main;
    DisableList& m_disableList;
    PrintQueue& m_printer;
    // The records of colOtherEvents in no abnormal state (as far as this
    // class has seen: a panel reset or a reload may have taken some); a
    // sweep costs the whole list, so it waits until they are a quarter of it.
    int m_normalOthers = 0;
    bool m_othersFullTold = false;
};

} // namespace qor::monitor
