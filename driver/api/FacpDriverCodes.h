#pragma once

#include <QtGlobal>

// Numbers shared by the panel-link driver and its users: the driver's class
// and interface ids, the results of its commands and the codes of its
// event. The server's link and event code rely on exactly these values.
namespace qor::facp {

// Class id under which the driver registers itself, and the id of the
// interface its factory hands out. A factory asked for another interface id
// refuses, so a plugin built against another interface is never used.
inline constexpr char CLSID_FacpLinkDriver[] = "{811EBDAA-1BA4-43F2-B5F1-8573F63F2C9C}";
inline constexpr char IID_IFacpLinkDriver[] = "{75D50F2C-B4F9-4682-B2CE-0D46401374D5}";
inline constexpr char IID_IFacpLinkDriverEvents[] = "{689CB205-5D74-43EC-B471-7D7E6EB09581}";

// Results of the driver's commands. A command that sent a request to the
// panel returns FACP_RESULT_PENDING; its result comes later (see
// IFacpLinkDriver.h). Every other value is final.
inline constexpr qint32 FACP_RESULT_PENDING = -1;
inline constexpr qint32 CMD_RESULT_SUCCESSFUL = 0;
inline constexpr qint32 CMD_RESULT_BUSY = 1;
inline constexpr qint32 CMD_RESULT_PARAM_INVALID = 2;
inline constexpr qint32 CMD_RESULT_HANDSHAKE_FAILED = 3;
inline constexpr qint32 CMD_RESULT_COM_ERROR = 4;
inline constexpr qint32 CMD_RESULT_REPLY_ERROR = 5;
inline constexpr qint32 CMD_RESULT_REPLY_TIMEOUT = 6;
inline constexpr qint32 CMD_RESULT_RS232_ERROR = 10;

// Codes of OnPanelEvent.
inline constexpr qint32 FACP_EVT_COMM_OK = 0;
inline constexpr qint32 FACP_EVT_NO_REPLY = 1;
inline constexpr qint32 FACP_EVT_COMM_ERROR = 2;
inline constexpr qint32 FACP_EVT_RESET = 3;
inline constexpr qint32 FACP_EVT_STATE = 4;
inline constexpr qint32 FACP_EVT_MUTE = 5;
inline constexpr qint32 FACP_EVT_BEAM_INFO = 6;
inline constexpr qint32 FACP_EVT_IGNORED = 7;
inline constexpr qint32 FACP_EVT_RESTORE = 8;
inline constexpr qint32 FACP_EVT_SILENCE = 9;
inline constexpr qint32 FACP_EVT_RESILENCE = 10;
inline constexpr qint32 FACP_EVT_EVACUATE = 11;
// A clear of the centre's view: the panel tells, between these two, every
// condition its devices are in (driver/PROTOCOL.md, CLEAR).
inline constexpr qint32 FACP_EVT_CLEAR_BEGIN = 12;
inline constexpr qint32 FACP_EVT_CLEAR_END = 13;
inline constexpr qint32 FACP_EVT_FIRE = 0x10;
inline constexpr qint32 FACP_EVT_START = 0x20;
inline constexpr qint32 FACP_EVT_STOP = 0x40;
inline constexpr qint32 FACP_EVT_PLANT = 0x80;
inline constexpr qint32 FACP_EVT_FAULT = 0x100;
inline constexpr qint32 FACP_EVT_ISOLATE = 0x200;
inline constexpr qint32 FACP_EVT_RELEASE = 0x400;

// SendPanelCommand commands.
inline constexpr qint32 PANEL_COMMAND_START_SESSION = 2; // right after a successful open
inline constexpr qint32 PANEL_COMMAND_LINK_TEST = 3;

// SetPanelDeviceState states.
inline constexpr qint32 DEVICE_COMMAND_START = 0;
inline constexpr qint32 DEVICE_COMMAND_STOP = 1;
inline constexpr qint32 DEVICE_COMMAND_ISOLATE = 2;
inline constexpr qint32 DEVICE_COMMAND_RELEASE = 3;

// GetLinkState.
inline constexpr qint32 LINK_STATE_CLOSED = 0;
inline constexpr qint32 LINK_STATE_OPEN = 1;

} // namespace qor::facp
