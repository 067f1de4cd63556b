#pragma once

#include <QString>
#include <QStringList>

// The server's entries in the registry stand-in and the desktop, and the
// checks its start makes before the main window opens.
namespace qor {

inline constexpr char ServerAppId[] = "{C02784CE-2C64-44D1-8DF5-99A3289623A4}";
inline constexpr char ServerAppName[] = "QorFireServer";
// Machine scope. The classes root of the machine lives below it.
inline constexpr char AppIdKey[] = "SOFTWARE\\Classes\\AppID";
inline constexpr char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The window title the outside defining tool has besides gc_StrFoundDef.
inline constexpr char DefiningToolTitle[] = "QorDef3.0 Defining Tool";

enum class RegistrationSwitch { None, RegServer, UnregServer };

// The registration switch the command line ends with: "RegServer" or
// "UnregServer" after a "-" or a "/", letter case ignored, as the whole rest
// of the line. arguments: the program's arguments, the program itself first.
RegistrationSwitch findRegistrationSwitch(const QStringList& arguments);

// Writes the application id keys: AppID\{id} with default value
// "QorFireServer", and AppID\QorFireServer.EXE with AppID = {id}.
bool registerServer();
// Removes those two keys (never AppID itself).
bool unregisterServer();

// Carries out a switch; true when the program ends here (a switch was found).
// `written` tells whether the registry was written (the program's exit
// status says so).
bool handleRegistrationSwitch(const QStringList& arguments, bool* written = nullptr);

// The start-up value: the Run value named by the text gc_StrFrmCaption with
// the program file's path, and the desktop autostart entry
// QorFireServer.desktop (folder empty = the user's autostart folder).
// Failures are returned, not reported.
bool writeStartupValue(const QString& programFile, const QString& autostartFolder = {});
bool clearStartupValue(const QString& autostartFolder = {});

// True while the outside defining tool runs: it keeps a local server named
// after its window title (gc_StrFoundDef, or DefiningToolTitle).
bool isDefiningToolRunning();

} // namespace qor
