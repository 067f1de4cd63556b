#pragma once

#include <QString>

#include <cstdint>

// The records that the control wrapper queues for the main window, one per
// event of the control.
namespace qor::monitor {

// One system notice: type 1 connection, 2 panel, 3 download, 4 device count.
struct ClsSysEvent {
    std::int16_t mConrollerID = 0;
    std::int32_t mEventType = 0;
    std::int32_t mValue = 0;
    std::uint64_t mSerial = 0; // the order of arrival among system and device events
    QString mText {}; // a refused login: the server's reason, when the control has it
};

// One device state change.
struct ClsDevEvent {
    std::int16_t mControllerID = 0;
    QString mDeviceNumber; // eight characters: six of device number, two of type
    QString mDescript; // the event's text, less a leading "iso"
    std::int32_t mStatus = 0;
    QString mKey; // "star", "isolation" or empty
    QString mstrTime;
    std::uint64_t mSerial = 0; // the order of arrival among system and device events
    // A newer state of the same device and class came while this one waited
    // (DeviceStateCoalescer): the dispatch passes over it.
    bool mStruckOut = false;
};

// One command result.
struct ClsCmdEvent {
    std::int16_t mControllerID = 0;
    QString mCommand;
    std::int32_t mValue = 0;
};

// One row of a system-log query.
struct ClsSyslog {
    QString user;
    QString controller;
    QString action;
    QString atime;
    QString content;
};

} // namespace qor::monitor
