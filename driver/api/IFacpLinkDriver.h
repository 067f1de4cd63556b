#pragma once

#include "FacpDriverCodes.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace qor::facp {

// Receives the driver's event. The driver calls OnPanelEvent on the thread
// and event loop that created it, from its serial-line notifications and
// timers, never from inside one of its own methods and never from another
// thread. `text` belongs to the driver for the duration of the call.
//   reserved: the serial port number of the link (of no use to the server)
//   address:  the panel address the event is about, 0-255
//   code:     one of FACP_EVT_* (or any other code a panel reports)
//   text:     device id of device events, the text of a beam-info event,
//             else empty
//   value:    the state byte of FACP_EVT_STATE, else what the panel sent
class IFacpLinkDriverEvents
{
public:
    virtual ~IFacpLinkDriverEvents() = default;
    virtual void OnPanelEvent(qint32 reserved, quint8 address, qint32 code, const QString& text, qint32 value) = 0;
};

// One serial link to one panel (and the panels networked behind it).
//
// How results reach the caller: nothing here blocks. A command that needs
// the panel's answer sends its request and returns FACP_RESULT_PENDING; a
// command that fails a check it can make at once returns its final result
// (CMD_RESULT_BUSY, CMD_RESULT_PARAM_INVALID, CMD_RESULT_COM_ERROR,
// CMD_RESULT_RS232_ERROR). Either way `done`, when given, is called exactly
// once with the final result, later, from the event loop (never from inside
// the call), so a caller may rely on `done` alone. Destroying the driver
// drops the callbacks it has not called yet.
//
// One request is on the line at a time: a command that comes while another
// (or a poll) is on the line waits in a queue and goes out in its turn, and
// each command gets the result of its own request. Only a full queue
// refuses a command with CMD_RESULT_BUSY. Closing the link (or losing the
// line) gives every waiting command CMD_RESULT_COM_ERROR.
class IFacpLinkDriver
{
public:
    using ResultCallback = std::function<void(qint32 result)>;

    virtual ~IFacpLinkDriver() = default;

    // Resets the panel at `address`. 0: the panel accepted the reset (it
    // then reports FACP_EVT_RESET).
    virtual qint32 ResetPanel(quint8 address, ResultCallback done = {}) = 0;

    // Opens serial port `port` (1-255; the device in QORFIRE_COM<port>, else
    // /dev/ttyS<port-1>) and makes the handshake with the panel at `address`.
    // 0: open, polling starts and FACP_EVT_COMM_OK follows. 3: the panel
    // refused or did not answer the handshake (the port is closed again).
    // 4: the line failed during the handshake. 10: the device cannot be
    // opened or configured. 1: the link is already
    // open or opening. `parameter` is passed to the panel in the handshake.
    virtual qint32 OpenLink(quint8 port, quint8 address, quint8 panelType, qint32 parameter, ResultCallback done = {})
        = 0;

    // Starts (0), stops (1), isolates (2) or releases (3) a device of the
    // link's panels; `deviceId` is the eight-character id of the events.
    virtual qint32 SetPanelDeviceState(const QString& deviceId, qint32 state, ResultCallback done = {}) = 0;

    // Sets the panel's automatic, manual and spurt modes; a non-zero flag is
    // on. The panel then reports its state (FACP_EVT_STATE).
    virtual qint32 SetPanelState(
        quint8 address, qint32 autoMode, qint32 manualMode, qint32 spurt, ResultCallback done = {})
        = 0;

    // Sets the panel's clock; `year` counts from 2000.
    virtual qint32 SetPanelTime(
        quint8 address, quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute, ResultCallback done = {})
        = 0;

    // Closes the link at once (final result, no callback): 0 closed (also
    // when it was not open), 2 when `port` is not the open link's port. An
    // outstanding command or open gets CMD_RESULT_COM_ERROR.
    virtual qint32 CloseLink(quint8 port) = 0;

    // PANEL_COMMAND_START_SESSION: the panel reports its state.
    // PANEL_COMMAND_LINK_TEST: the panel answers, and the driver raises
    // FACP_EVT_COMM_OK, or FACP_EVT_NO_REPLY when it does not answer.
    // Other commands: CMD_RESULT_PARAM_INVALID.
    virtual qint32 SendPanelCommand(quint8 address, qint32 command, qint32 parameter, ResultCallback done = {}) = 0;

    // LINK_STATE_CLOSED, or LINK_STATE_OPEN (non-zero) from OpenLink until
    // CloseLink, also while the handshake runs and while the panel does not
    // answer.
    virtual qint32 GetLinkState() = 0;

    // Silences the panel's buzzer. 0: accepted (the panel reports no event
    // for it: the caller tells of the mute it asked for).
    virtual qint32 MutePanel(quint8 address, ResultCallback done = {}) = 0;

    // Clears the centre's view of the panels behind the link. 0: accepted
    // (the panel reports FACP_EVT_CLEAR_BEGIN, every condition of its
    // devices, then FACP_EVT_CLEAR_END).
    virtual qint32 ClearPanel(ResultCallback done = {}) = 0;

    // Connection point: the driver raises OnPanelEvent on every advised
    // sink, in the order they were advised. Advise gives a non-zero cookie;
    // a null sink or cookie pointer fails. Unadvise of an unknown cookie
    // fails. A sink may unadvise itself from inside OnPanelEvent.
    virtual bool Advise(IFacpLinkDriverEvents* sink, quint32* cookie) = 0;
    virtual bool Unadvise(quint32 cookie) = 0;
};

} // namespace qor::facp
