#pragma once

#include <QString>

#include <memory>

namespace qor::monitor {

class MonitorState;
struct ClsCmdEvent;
struct ModLng;

// The message log's line about one command result: panel, command text and
// result; a refused command (254) gives the server's reason alone, a clock
// setting no panel id.
QString CommandResultLine(const ModLng& texts, const ClsCmdEvent& ev);

// Writes the line of a command result into the message log window. A null
// record does nothing.
void ProcessCmdEvent(MonitorState& state, const ModLng& texts, const std::shared_ptr<ClsCmdEvent>& ev);

} // namespace qor::monitor
