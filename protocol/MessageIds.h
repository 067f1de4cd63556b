#pragma once

// Message ids, value types, status notices and command names of the
// server-client protocol. Negative ids are handled inside the transports.
namespace qor::proto {

inline constexpr int SERVER_PORT = 5999;
inline constexpr int MAX_CLIENTS = 20;

// System messages.
inline constexpr int MSG_SYS_SERVER_STOP = -1;
inline constexpr int MSG_SYS_CLIENT_PING = -2;
inline constexpr int MSG_SYS_SERVER_PING = -3;
inline constexpr int MSG_SYS_CLIENT_CLOSE = -4;
inline constexpr int MSG_SYS_DROP_CLIENT = -5;

// Application messages. The same id stands for a request and its answer.
inline constexpr int MSG_LOGIN = 0;
inline constexpr int MSG_LOGIN_REPLY = 0;
inline constexpr int MSG_LOGOUT = 1;
inline constexpr int MSG_FILE_SYNC_REQUEST = 2;
inline constexpr int MSG_FILE_TRANSFER = 2;
inline constexpr int MSG_TEXT = 3;
inline constexpr int MSG_DEVICE_STATE = 4;
inline constexpr int MSG_SYSTEM_STATUS = 5;
inline constexpr int MSG_COMMAND = 7;
inline constexpr int MSG_COMMAND_RESULT = 7;
inline constexpr int MSG_SYSLOG_ROW = 8;
inline constexpr int MSG_BEAM_INFO = 9;

// Value type codes.
inline constexpr int VALUE_TYPE_SHORT = 3;
inline constexpr int VALUE_TYPE_INT = 5;
inline constexpr int VALUE_TYPE_LONG = 7;
inline constexpr int VALUE_TYPE_STRING = 10;
inline constexpr int VALUE_TYPE_BYTES = 11;

// Types of MSG_SYSTEM_STATUS.
inline constexpr short SYSEVT_CONNECTION = 1;
inline constexpr short SYSEVT_PANEL = 2;
inline constexpr short SYSEVT_DOWNLOAD = 3;
inline constexpr short SYSEVT_DEVICE_COUNT = 4;

// Server-to-panel link states; a SYSEVT_CONNECTION notice carries 10 + state.
inline constexpr int LINK_DISCONNECTED = 0;
inline constexpr int LINK_NO_REPLY = 1;
inline constexpr int LINK_OK = 2;
inline constexpr int LINK_STATE_BASE = 10;

// Replies to a login.
inline constexpr char LOGIN_CONNECTED[] = "Connected";
inline constexpr char LOGIN_REFUSED[] = "RefuseConnect";
// A refusal's third value says whether trying again later can help: a
// refusal about the moment (the server busy with failed logins from the
// client's network, no room, the account still online elsewhere) or one
// about what the client sent (a wrong password, an unknown name, a kind of
// client the account may not use). A refusal without it is about what was
// sent, as every refusal of an older server was taken.
inline constexpr int LOGIN_REFUSAL_CREDENTIALS = 0;
inline constexpr int LOGIN_REFUSAL_MOMENT = 1;

// File transfer kinds.
inline constexpr char FILE_BEGIN[] = "FileBegin";
inline constexpr char FILE_DATA[] = "FileData";
inline constexpr char FILE_END[] = "FileEnd";

// Command names (sent first in MSG_COMMAND). "CilentOperation" is spelt as
// peers send it.
inline constexpr char CMD_FORCE_UPDATE_DATA[] = "ForceUpdateData";
inline constexpr char CMD_RESET_CONTROLLER[] = "ResetController";
inline constexpr char CMD_CLEAR_CONTROLLER[] = "ClearController";
inline constexpr char CMD_SET_FIRE_SYSTEM_TIME[] = "SetFireSystemTime";
inline constexpr char CMD_SET_CONTROLLER_STATE[] = "SetControllerState";
inline constexpr char CMD_SET_DEVICE_STATE[] = "SetDeviceState";
inline constexpr char CMD_MUTE_CONTROLLER[] = "MuteController";
inline constexpr char CMD_GET_SYSTEM_LOG[] = "GetSystemLog";
inline constexpr char CMD_GET_DEVICE_VALUE[] = "GetDeviceValue";
inline constexpr char CMD_SET_CONTROLLER_DELAY[] = "SetControllerDelay";
inline constexpr char CMD_CLIENT_OPERATION[] = "CilentOperation";
inline constexpr char CMD_ADD_SYSTEM_LOG[] = "AddSystemLog";
inline constexpr char CMD_CONFIRM_ALARM[] = "ConfirmAlarm";

// States of the SetDeviceState command.
inline constexpr int DEVICE_STATE_START = 0;
inline constexpr int DEVICE_STATE_STOP = 1;
inline constexpr int DEVICE_STATE_ISOLATE = 2;
inline constexpr int DEVICE_STATE_RELEASE = 3;

// Device status bits.
inline constexpr int DEVICE_STATUS_NORMAL = 0;
inline constexpr int DEVICE_STATUS_FIRE = 0x10;
inline constexpr int DEVICE_STATUS_STARTED = 0x20;
inline constexpr int DEVICE_STATUS_ACTION = 0x80;
inline constexpr int DEVICE_STATUS_FAULT = 0x100;
inline constexpr int DEVICE_STATUS_ISOLATED = 0x200;
inline constexpr int DEVICE_STATUS_RELEASED = 0x400;

// Limits on what a peer may send; a message over one ends the connection.
inline constexpr int MAX_MESSAGE_VALUES = 1024;
inline constexpr int MAX_VALUE_BYTES = 1 << 20;   // one string or byte block
inline constexpr int MAX_MESSAGE_BYTES = 4 << 20; // one whole message

} // namespace qor::proto
