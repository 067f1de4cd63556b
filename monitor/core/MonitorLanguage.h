/*
 * Declares the client's language texts once, as two X-macro lists of keys and English defaults.
 * The .cpp expands them into the lookup table and the member-pointer array, and this header
 * expands them into the ModLng fields. Adding a text takes one new X line: the variable, its table
 * row and its default all follow from it, in list order. ModLng is a plain struct of QStrings
 * filled by english() or LoadLanguage. kMonitorTextBuffer caps each value read from a file.
 */
#pragma once

#include "LanguageText.h"

#include <QString>

#include <span>

// The monitoring client's language texts (module ModLng): one variable per
// key, named as the key, with its built-in English default. Section
// "Monitor" is the client's own, read in this order; the three texts of
// section "def" are the captions of the language chooser, read after them.
#define QOR_MONITOR_TEXTS(X)                                                                                           \
    X(mc_StrMsgTitle, "Information")                                                                                   \
    X(mc_StrFrmCaption, "QorKyn2.0 Client")                                                                            \
    X(mc_StrOsVersion, "This application need win98 or later operating system")                                        \
    X(mc_StrExitApp, "Are you sure to exit this application?")                                                         \
    X(mc_StrZoom, "Zoom")                                                                                              \
    X(mc_StrCurZone, "Current zone")                                                                                   \
    X(mc_StrSelDev, "Please select a device")                                                                          \
    X(mc_StrUnlockZone, "Unlock zone")                                                                                 \
    X(mc_StrLockZone, "Lock zone")                                                                                     \
    X(mc_StrHideDevMsg, "Hide device message")                                                                         \
    X(mc_StrShowDevMsg, "Show device message")                                                                         \
    X(mc_StrSysMsg, "System message")                                                                                  \
    X(mc_StrCnnOkCS, "Connection is ok between client and server")                                                     \
    X(mc_StrCnnBknCS, "Connection is broken between client and server")                                                \
    X(mc_StrLastAlarmInfo, "Last alarm information")                                                                   \
    X(mc_Strnone, "none")                                                                                              \
    X(mc_StrFACP, "FACP")                                                                                              \
    X(mc_StrBeenRest, "has been reseted")                                                                              \
    X(mc_StrConn, "Connected")                                                                                         \
    X(mc_StrNormalDisconn, "Normal disconnected")                                                                      \
    X(mc_StrDisconnServerSide, "Disconnect by server side")                                                            \
    X(mc_StrServerStop, "Server stopped")                                                                              \
    X(mc_StrFailSendMsg, "Failed to send message")                                                                     \
    X(mc_StrFailRecMsg, "Failed to recieve message")                                                                   \
    X(mc_StrInvalidUserPwd, "Invalid username or password")                                                            \
    X(mc_StrCanntConnServer, "Can't connect to the server")                                                            \
    X(mc_StrCommuDisconnServerFacp, "Communication disconnected between server and FACP")                              \
    X(mc_StrFacpNoReply, "FACP no reply")                                                                              \
    X(mc_StrCommuOkServerFacp, "Communication is ok between server and FACP")                                          \
    X(mc_StrUnknown, "Unknown")                                                                                        \
    X(mc_StrNowDownFile, "Now download file")                                                                          \
    X(mc_StrLeft, "left")                                                                                              \
    X(mc_StrNotFindPrjFile, "Don't find the project config file")                                                      \
    X(mc_StrUpdataConfgFile, "Updating configure files")                                                               \
    X(mc_StrCommand, "Command")                                                                                        \
    X(mc_StrResult, "Result")                                                                                          \
    X(mc_StrFire, "FIRE")                                                                                              \
    X(mc_StrAction, "ACTION")                                                                                          \
    X(mc_StrFault, "FAULT")                                                                                            \
    X(mc_StrDisable, "DISABLE")                                                                                        \
    X(mc_StrDevNum, "Devicenumber")                                                                                    \
    X(mc_StrRelease, "RELEASE")                                                                                        \
    X(mc_StrRestore, "RESTORE")                                                                                        \
    X(mc_StrChoosePrint, "Please choose a printer")                                                                    \
    X(mc_StrSelectFACP, "Please select a FACP")                                                                        \
    X(mc_StrFACPOPt, "FACP Operation")                                                                                 \
    X(mc_StrFACPID, "FACP ID")                                                                                         \
    X(mc_StrReset, "Reset")                                                                                            \
    X(mc_StrSilence, "Silence")                                                                                        \
    X(mc_StrSystemLog, "SystemLog")                                                                                    \
    X(mc_StrRealtimePrint, "Realtime Print")                                                                           \
    X(mc_StrSystime, "SysTime")                                                                                        \
    X(mc_StrConfirmErr, "confirm error")                                                                               \
    X(mc_StrConfirm, "Confirm")                                                                                        \
    X(mc_StrUser, "User")                                                                                              \
    X(mc_StrPassed, "Passwd")                                                                                          \
    X(mc_StrCancel, "Cancel")                                                                                          \
    X(mc_StrDevType, "Device type")                                                                                    \
    X(mc_StrLoopNum, "Loop Number")                                                                                    \
    X(mc_StrZoneNum, "Zone Number")                                                                                    \
    X(mc_StrStatus, "Status")                                                                                          \
    X(mc_StrLocation, "location")                                                                                      \
    X(mc_StrStart, "Start")                                                                                            \
    X(mc_StrExcptInfo, "Exception Information")                                                                        \
    X(mc_StrAll, "All")                                                                                                \
    X(mc_StrHisLog, "History log")                                                                                     \
    X(mc_StrCondition, "Condition")                                                                                    \
    X(mc_StrLogType, "Histoty type")                                                                                   \
    X(mc_StrDateFrm, "date From")                                                                                      \
    X(mc_StrDateTo, "date to")                                                                                         \
    X(mc_StrQuery, "query")                                                                                            \
    X(mc_StrPrint, "print")                                                                                            \
    X(mc_StrExit, "exit")                                                                                              \
    X(mc_StrIndex, "Index")                                                                                            \
    X(mc_StrTimeStamp, "Timestamp")                                                                                    \
    X(mc_StrOneCode, "DeviceAddress")                                                                                  \
    X(mc_StrContent, "content")                                                                                        \
    X(mc_StrTime, "time")                                                                                              \
    X(mc_StrInputServerName, "Please input server name")                                                               \
    X(mc_StrInputUserName, "Please input user name")                                                                   \
    X(mc_StrLogin, "Login")                                                                                            \
    X(mc_StrServer, "Server")                                                                                          \
    X(mc_StrMsg, "message")                                                                                            \
    X(mc_StrClear, "clear")                                                                                            \
    X(mc_StrClose, "close")                                                                                            \
    X(mc_StrStop, "Stop")                                                                                              \
    X(mc_StrIsolation, "Isolation")                                                                                    \
    X(mc_StrDevProAndOpt, "Device Property and Operation")                                                             \
    X(mc_Strnormal, "NORMAL")                                                                                          \
    X(mc_StrSuccessful, "Successful")                                                                                  \
    X(mc_StrBusy, "Busy")                                                                                              \
    X(mc_StrParamInvalide, "ParamInvalide")                                                                            \
    X(mc_StrShakeHandFail, "ShakeHandFail")                                                                            \
    X(mc_StrQorComError, "QorComError")                                                                                \
    X(mc_StrReplyError, "ReplyError")                                                                                  \
    X(mc_StrReplyTimeout, "ReplyTimeout")                                                                              \
    X(mc_StrRs232Error, "Rs232Error")                                                                                  \
    X(mc_StrNOTCommand, "NOTCommand")                                                                                  \
    X(mc_StrProperty, "property")                                                                                      \
    X(mc_StrTopZone, "Top zone")                                                                                       \
    X(mc_StrNextZone, "Next zone")                                                                                     \
    X(mc_StrPreZone, "Previous zone")                                                                                  \
    X(mc_StrLastZone, "Last zone")                                                                                     \
    X(mc_StrShowExptWindow, "show exception window")                                                                   \
    X(mc_StrZoomIN, "Zoom in")                                                                                         \
    X(mc_StrZoomOut, "Zoom out")                                                                                       \
    X(mc_StrRealSize, "Real Size")                                                                                     \
    X(mc_ConstStrFire, "Fire")                                                                                         \
    X(mc_ConstStrFault, "Fault")                                                                                       \
    X(mc_ConstStrIsolate, "isolate")                                                                                   \
    X(mc_ConstStrRelease, "Release")                                                                                   \
    X(mc_ConstStrStart, "Start")                                                                                       \
    X(mc_ConstStrStop, "Stop")                                                                                         \
    X(mc_ConstStrAction, "Action")                                                                                     \
    X(mc_ConstStrRestore, "Restore")                                                                                   \
    X(mc_ConstStrReset, "Reset")                                                                                       \
    X(mc_ConstStrMute, "mute")                                                                                         \
    X(mc_ConstStrAdjust, "adjust")                                                                                     \
    X(mc_ConstStrConnect, "connect")                                                                                   \
    X(mc_StrLoginRefusedForNow, "The server turns the login away for now; trying again")                               \
    X(mc_StrCnnOkShort, "Connection ok")                                                                               \
    X(mc_StrCnnBknShort, "Connection broken")                                                                          \
    X(mc_StrNormalDisconnShort, "Disconnected")                                                                        \
    X(mc_StrDisconnServerSideShort, "Dropped by server")                                                               \
    X(mc_StrFailSendShort, "Send failed")                                                                              \
    X(mc_StrFailRecShort, "Receive failed")                                                                            \
    X(mc_StrInvalidUserPwdShort, "Login refused")                                                                      \
    X(mc_StrCanntConnShort, "Cannot reach server")                                                                     \
    X(mc_StrLoginRefusedForNowShort, "Login refused for now; retrying")                                                \
    X(mc_StrCommuDisconnShort, "Panel link broken")                                                                    \
    X(mc_StrCommuOkShort, "Panel link ok")                                                                             \
    X(mc_StrDownloadShort, "Download")

// A separate list, so that its rows carry section "def" rather than "Monitor". It is expanded
// after the main list everywhere, which keeps the chooser captions last in reading order.
#define QOR_MONITOR_DEF_TEXTS(X)                                                                                       \
    X(mc_StrLangSet, "Language Set")                                                                                   \
    X(gc_StrOK, "OK")                                                                                                  \
    X(gc_StrCancel, "Cancel")

namespace qor::monitor {

// The text variables of the monitoring client. Empty until the first load;
// each load assigns every one of them, from the file or from its English
// default.
struct ModLng {
// Each list entry becomes a QString member named as its key; the English argument is dropped here
// and used only in the table.
#define QOR_DECLARE_TEXT(key, english) QString key;
    // The main list comes first and def second, matching the table. The member pointers in the
    // .cpp pair rows by position in the lists, not by this layout.
    QOR_MONITOR_TEXTS(QOR_DECLARE_TEXT)
    QOR_MONITOR_DEF_TEXTS(QOR_DECLARE_TEXT)
#undef QOR_DECLARE_TEXT

    // Every variable set to its English default.
    static ModLng english();
};

// Buffer size of one text: a value counts at most 511 bytes.
inline constexpr int kMonitorTextBuffer = 512;

// The client's table of texts: section "Monitor" in reading order, then "def".
std::span<const LanguageText> monitorLanguageTable();

// Loads every text from Language/<stem>.ini under the program folder; a
// missing file, section or key gives the English default. Reports nothing.
void LoadLanguage(ModLng& texts, const QString& stem);

} // namespace qor::monitor
