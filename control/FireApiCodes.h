#pragma once

#include <cstdint>

// The numbers a host of the control meets in its events and passes to its
// methods. The control itself uses these names, so what a host reads here is
// what the library does. HOST.md tells what each one means.
namespace qor::fireapi {

// nEventType of OnFireSystemEvent.
inline constexpr short EVENT_CONNECTION = 1; // the control's connection codes and the panels' link states
inline constexpr short EVENT_PANEL = 2; // a panel's event code or its state word
inline constexpr short EVENT_DOWNLOAD = 3; // kilobytes of project files still to come; 0 = complete
inline constexpr short EVENT_DEVICE_COUNT = 4; // device records still to come; 0 = complete

// lValue of an EVENT_CONNECTION event on panel 1 that is about the control's
// own connection to the server.
enum ConnectionCode : std::int32_t {
    CONN_OTHER_REASON = -1,
    CONN_CONNECTED = 0, // the server accepted the login
    CONN_CLOSED = 1, // the host closed the connection (DisConnectToServer, a new ConnectToServer)
    CONN_DROPPED_BY_SERVER = 2,
    CONN_SERVER_STOPPED = 3,
    CONN_SEND_FAILED = 4, // also: the server was silent for 10 s
    CONN_RECEIVE_FAILED = 5,
    CONN_LOGIN_REFUSED = 6, // for its credentials: the control stops trying until ConnectToServer is called again
    CONN_CONNECT_FAILED = 7, // an attempt failed; the next follows 1, 2, 3 ... 30 s later
    // The server turned the login away for the moment (busy with failed
    // logins, the account still online): the control goes on trying, as
    // after a failed attempt. A host written before this code ignores it.
    CONN_LOGIN_REFUSED_FOR_NOW = 8,
};

// lValue of an EVENT_CONNECTION event about the server's link to a panel
// (nControllerId is the panel).
inline constexpr std::int32_t PANEL_LINK_STOPPED = 10;
inline constexpr std::int32_t PANEL_LINK_NO_REPLY = 11;
inline constexpr std::int32_t PANEL_LINK_OK = 12;

// lValue of an EVENT_PANEL event: an event code of the panel, or
// PANEL_STATE_REPORT plus the state byte of the panel's last state report
// (the whole value is 0 for a panel that has sent no report yet).
inline constexpr std::int32_t PANEL_RESET = 3;
inline constexpr std::int32_t PANEL_MUTE = 5;
inline constexpr std::int32_t PANEL_SILENCE = 9;
inline constexpr std::int32_t PANEL_RESILENCE = 10;
inline constexpr std::int32_t PANEL_EVACUATE = 11;
inline constexpr std::int32_t PANEL_STATE_REPORT = 0x100;

// nStatus of OnFireDeviceEvent: a set of these bits; 0 is normal.
inline constexpr short DEVICE_STATUS_NORMAL = 0;
inline constexpr short DEVICE_STATUS_FIRE = 0x10;
inline constexpr short DEVICE_STATUS_STARTED = 0x20;
inline constexpr short DEVICE_STATUS_ACTION = 0x80;
inline constexpr short DEVICE_STATUS_FAULT = 0x100;
inline constexpr short DEVICE_STATUS_ISOLATED = 0x200;
inline constexpr short DEVICE_STATUS_RELEASED = 0x400;

// nState of SetDeviceState.
inline constexpr int DEVICE_START = 0;
inline constexpr int DEVICE_STOP = 1;
inline constexpr int DEVICE_ISOLATE = 2;
inline constexpr int DEVICE_RELEASE = 3;

// lValue of OnFireCommandEvent: the server's answer to a command. 0 to 10
// come from the panel's driver (any other value it gives is passed on).
inline constexpr std::int32_t CMD_RESULT_SUCCESSFUL = 0;
inline constexpr std::int32_t CMD_RESULT_BUSY = 1;
inline constexpr std::int32_t CMD_RESULT_PARAM_INVALID = 2;
inline constexpr std::int32_t CMD_RESULT_HANDSHAKE_FAILED = 3;
inline constexpr std::int32_t CMD_RESULT_COM_ERROR = 4;
inline constexpr std::int32_t CMD_RESULT_REPLY_ERROR = 5;
inline constexpr std::int32_t CMD_RESULT_REPLY_TIMEOUT = 6;
inline constexpr std::int32_t CMD_RESULT_RS232_ERROR = 10;
inline constexpr std::int32_t CMD_RESULT_REFUSED = 254; // no such panel, or its link is not started
inline constexpr std::int32_t CMD_RESULT_NO_CONTROL_RIGHT = 255; // the account may only watch

// pResult of every method.
inline constexpr std::int32_t RESULT_OK = 0;
inline constexpr std::int32_t RESULT_FAILED = 1;

// What one value of a message may hold: a string (in UTF-8) or a byte block
// over VALUE_BYTES_LIMIT, or a message over MESSAGE_BYTES_LIMIT, is refused
// by the server; the control refuses to send it.
inline constexpr int VALUE_BYTES_LIMIT = 1 << 20;
inline constexpr int MESSAGE_BYTES_LIMIT = 4 << 20;
// Panel ids travel back to the host as 16-bit numbers: a command for a panel
// outside this range is refused.
inline constexpr int PANEL_ID_MIN = -32768;
inline constexpr int PANEL_ID_MAX = 32767;

// lReserved of ConnectToServer: chooses the client kind sent at login. Any
// other number logs in as "QorAPI".
inline constexpr std::int32_t HOST_KIND_MONITOR = 201001; // "Client", the monitoring client
inline constexpr std::int32_t HOST_KIND_OPC = 201002; // "QorOPC"
inline constexpr std::int32_t HOST_KIND_NAMED = 201003; // the kind named by bstrReserved

// The server's port when the address names none.
inline constexpr int DEFAULT_SERVER_PORT = 5999;

} // namespace qor::fireapi
