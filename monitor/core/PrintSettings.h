#pragma once

#include <QString>

namespace qor::monitor {

class MonitorState;

// The real-time print switches kept from one run to the next in Print.ini,
// section Print, in the program folder:
//   bIsPrint    "1" printing on, anything else off
//   strContend  six characters, "1" on: start, action (plant), fault,
//               disable, mute, supervise; "000000" while printing is off
// Fire and panel-reset printing follow bIsPrint.

// Sets the nine print flags from the file (once, at start-up). A missing
// file or key leaves printing off; only a first character "1" turns it on,
// and only a "1" turns a category on.
void ReadPrintIni(MonitorState& state);

// Writes bIsPrint, then strContend, from the flags. False when the file
// cannot be written.
bool WritePrintIni(const MonitorState& state);

// strContend for the flags.
QString PrintContentText(const MonitorState& state);

// Sets every flag for printing on (all categories) or off.
void SetAllPrintFlags(MonitorState& state, bool on);

// Whether a printer is there for the real-time lines: the USB printer that
// the client API control writes them to.
bool RealTimePrinterPresent();

} // namespace qor::monitor
