#pragma once

// Every language text of the server: X(section, key, English default), in the
// order the loader reads them. The section is "server" for every key but the
// last, which the language choosers of all programs share ("def").
// Defaults are used exactly as written, blanks included.
#define QOR_SERVER_LANGUAGE_TEXTS(X)                                                                                   \
    X(server, gc_Str210En, "Qor210En")                                                                                 \
    X(server, gc_Str430En, "Qor430En")                                                                                 \
    X(server, gc_Str4300En, "Qor4300En")                                                                               \
    X(server, gc_Str7100En, "Qor7100En")                                                                               \
    X(server, gc_Str212En, "Qor210En-2")                                                                               \
    X(server, gc_StrQX6, "Qor-QX6")                                                                                    \
    X(server, gc_StrFrmCaption, "QorKyn2.1 Server")                                                                    \
    X(server, gc_StrFoundDef, "QorDef2.1 Defining Tool")                                                               \
    X(server, gc_StrMsgDefIsRun, "QorDef2.1 Defining Tool is running!")                                                \
    X(server, gc_StrTaskBarTips, "QOR")                                                                                \
    X(server, gc_StrApi, "QorApi")                                                                                     \
    X(server, gc_StrOpc, "QorOpc")                                                                                     \
    X(server, gc_StrODBC, "ODBC;DSN=QorFire")                                                                          \
    X(server, gc_StrCommuWithFACP, "Communication With Fire-Controller")                                               \
    X(server, gc_StrCommuWithClient, "Communication With Clients")                                                     \
    X(server, mc_StrFACPAddress, "FACP Address")                                                                       \
    X(server, mc_StrFACPType, "FACP Type")                                                                             \
    X(server, mc_StrSerialPort, "Serial Port")                                                                         \
    X(server, mc_StrStatus, "Status")                                                                                  \
    X(server, mc_StrUserID, "UserID")                                                                                  \
    X(server, mc_StrUserName, "UserName")                                                                              \
    X(server, mc_StrType, "Type")                                                                                      \
    X(server, mc_StrPrivilege, "Privilege")                                                                            \
    X(server, mc_StrChangePWD, "Change PWD")                                                                           \
    X(server, mc_StrBackground, "Background")                                                                          \
    X(server, mc_StrExitSys, "Exit System")                                                                            \
    X(server, mc_StrRealTimeLog, "Real Time Log")                                                                      \
    X(server, mc_StrSource, "Source")                                                                                  \
    X(server, mc_StrTime, "Time")                                                                                      \
    X(server, mc_StrMessage, "Message")                                                                                \
    X(server, mc_StrStart, "Start")                                                                                    \
    X(server, mc_StrStop, "Stop")                                                                                      \
    X(server, mc_StrTest, "Test")                                                                                      \
    X(server, mc_StrConfig, "Config")                                                                                  \
    X(server, mc_StrComSetting, "Com setting")                                                                         \
    X(server, gc_StrAdd, "Add")                                                                                        \
    X(server, gc_StrEdit, "Edit")                                                                                      \
    X(server, gc_StrDel, "Delete")                                                                                     \
    X(server, gc_StrOK, "Ok")                                                                                          \
    X(server, gc_StrCancel, "Cancel")                                                                                  \
    X(server, mc_StrPWD, "Password")                                                                                   \
    X(server, mc_StrConfirmPWD, "Confirm PWD")                                                                         \
    X(server, mc_StrMonitor, "Monitor")                                                                                \
    X(server, mc_StrMonAndContrl, "Monitor && Control")                                                                \
    X(server, mc_StrUsers, "Users")                                                                                    \
    X(server, mc_StrSendToUser, "Send To All Users")                                                                   \
    X(server, mc_StrNewPWD, "New Password")                                                                            \
    X(server, mc_StrSendTestMsg, "Send Test Message")                                                                  \
    X(server, mc_StrDialog, "Dialog")                                                                                  \
    X(server, mc_StrSysConfig, "System Configuration")                                                                 \
    X(server, mc_StrInputPWD, "Please Input Password")                                                                 \
    X(server, mc_StrUserDef, "User Define")                                                                            \
    X(server, mc_StrError, "Error")                                                                                    \
    X(server, mc_StrPrompt, "prompt")                                                                                  \
    X(server, mc_StrNoReply, "NoReply")                                                                                \
    X(server, mc_StrFACP, "FACP")                                                                                      \
    X(server, mc_StrSureToExit, "Are you sure to exit?")                                                               \
    X(server, mc_StrStopFACP, "Please stop the FACP first")                                                            \
    X(server, mc_StrSelectFACPTest, "Please select a FACP to test!")                                                   \
    X(server, mc_StrOpenDBFail, "Open Database Failed")                                                                \
    X(server, mc_StrLoadServerInfoFail, "Load Server Information Failed")                                              \
    X(server, mc_StrConnBeClosed, "Connection Be Closed")                                                              \
    X(server, mc_StrInstanceFail, "CoCreateInstance Failed")                                                           \
    X(server, mc_StrEventCreatFail, "Event Creater Failed")                                                            \
    X(server, mc_StrPwdNotCorrent, "Your Password Is not Correct!")                                                    \
    X(server, mc_StrUser, "User")                                                                                      \
    X(server, mc_StrConnSys, "Have already Connected to System!")                                                      \
    X(server, mc_StrCanntConnSys, "You Can't Connect to System as user type")                                          \
    X(server, mc_StrConnSucc, "Connect Successfully")                                                                  \
    X(server, mc_StrUserNameNotCorr, "Your UserName Is not Correct!")                                                  \
    X(server, mc_StrIsClosed, " Is closed")                                                                            \
    X(server, mc_StrIsOpen, " Is Opened")                                                                              \
    X(server, mc_StrCanntStopPort, "Can't stop The Serial Port ")                                                      \
    X(server, mc_StrCanntOpenPort, "Can't open The Serial Port ")                                                      \
    X(server, mc_StrSelFACPCfg, "Please Select a Controller to Config!")                                               \
    X(server, mc_StrConfirmNotCorr, "Confirmation is not correct!")                                                    \
    X(server, mc_StrSelPort, "Please select a serial port")                                                            \
    X(server, mc_StrSelProType, "Please select a protocal type")                                                       \
    X(server, mc_StrSelFACPAdd, "Please select a FACP address")                                                        \
    X(server, mc_StrFACPAddExist, "The FACP Address already exist!")                                                   \
    X(server, mc_StrMsgTest, " This is a test message sent from server ")                                              \
    X(server, mc_StrSelUseConfig, "Please Select a UserName to Config!")                                               \
    X(server, mc_StrInputUser, "Please input a username")                                                              \
    X(server, mc_StrInputUserType, "Please input user type")                                                           \
    X(server, mc_StrUserExist, "The user name already exist!")                                                         \
    X(server, mc_StrConn, "Connected")                                                                                 \
    X(server, mc_StrDisConn, "Disconnected")                                                                           \
    X(server, mc_StrFireSystem, "FireSystem")                                                                          \
    X(server, mc_StrBeenRested, "has been reseted")                                                                    \
    X(server, mc_StrBeenMuted, "has been muted")                                                                       \
    X(server, mc_StrDevNotExist, "device is not exist")                                                                \
    X(server, mc_StrDontExistFACP, "Doesn't exist this FACP")                                                          \
    X(server, mc_StrHaveNotContrlRight, "You have not control right!")                                                 \
    X(server, mc_StrClearFACPData, "Clear FACP data")                                                                  \
    X(server, mc_StrFACPNotOnline, "FACP is not online")                                                               \
    X(server, mc_StrMuteFACP, "Mute FACP ")                                                                            \
    X(server, mc_StrAdjustFACPTime, "Adjust time of FACP ")                                                            \
    X(server, mc_StrSetFACPState, "Set FACP state ")                                                                   \
    X(server, mc_StrDisconnect, "Disconnect")                                                                          \
    X(server, mc_StrLogoutSys, "Logout system")                                                                        \
    X(server, mc_StrLoginSys, "Login system")                                                                          \
    X(server, mc_StrUserCloseConn, "User close connection")                                                            \
    X(server, mc_StrResetFACP, "reset a FACP")                                                                         \
    X(server, mc_ConStrReset, "reset")                                                                                 \
    X(server, mc_ConStrMute, "mute")                                                                                   \
    X(server, mc_ConStrRestore, "restore")                                                                             \
    X(server, mc_ConStrFire, "fire")                                                                                   \
    X(server, mc_ConStrStart, "start")                                                                                 \
    X(server, mc_ConStrStop, "stop")                                                                                   \
    X(server, mc_ConStrAction, "action")                                                                               \
    X(server, mc_ConStrFault, "fault")                                                                                 \
    X(server, mc_ConStrIsolate, "isolate")                                                                             \
    X(server, mc_ConStrRelease, "release")                                                                             \
    X(server, mc_StrConnect, "Connect")                                                                                \
    X(server, mc_StrDevice, "device")                                                                                  \
    X(server, mc_ConStrAdjust, "adjust")                                                                               \
    X(server, gc_StrDontRun, "Don't auto run next time")                                                               \
    X(def, mc_StrLangSet, "Language Set")
