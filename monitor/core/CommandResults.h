#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

class MonitorState;
class MonitorView;
struct ClsCmdEvent;
struct ModLng;

// The message log's line about one command result: panel, command text and
// result; a refused command (254) gives the server's reason alone, a clock
// setting no panel id.
QString CommandResultLine(const ModLng& texts, const ClsCmdEvent& ev);

// The server's result for a login without control right.
inline constexpr std::int32_t NoControlRight = 255;

// Writes the line of a command result into `main`'s message log window. A
// null record does nothing; nor does the answer that the login has no
// control right to an automatic command still unanswered, which only keeps
// the automatic commands from being sent again under that login.
void ProcessCmdEvent(
    MonitorState& state, const ModLng& texts, MonitorView& main, const std::shared_ptr<ClsCmdEvent>& ev);

} // namespace qor::monitor
