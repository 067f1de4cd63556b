#pragma once

#include <QString>

#include <memory>

namespace qor::monitor {

class MonitorView;
struct ClsCmdEvent;
struct ModLng;

// The message log's line about one command result: panel, command text and
// result; a refused command (254) gives the server's reason alone, a clock
// setting no panel id.
QString CommandResultLine(const ModLng& texts, const ClsCmdEvent& ev);

// Writes the line of a command result into `main`'s message log window. A
// null record does nothing.
void ProcessCmdEvent(const ModLng& texts, MonitorView& main, const std::shared_ptr<ClsCmdEvent>& ev);

} // namespace qor::monitor
