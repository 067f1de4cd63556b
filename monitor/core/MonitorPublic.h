#pragma once

#include <QString>

#include <functional>

namespace qor::monitor {

class MonitorState;

// Half a second's pause that keeps the window working: `then` runs once
// 500 ms have passed, and window events (timers, the control's events) are
// handled meanwhile. The caller goes on in `then`, never by waiting.
void Delay(std::function<void()> then);

// Prints one real-time line on the USB printer through the control (errors
// of the print, a missing control included, are ignored), then pauses as
// Delay does before `then` runs.
void PrintNoteAndWait(MonitorState& state, const QString& text, std::function<void()> then);

// The text padded with the first character of `fill` to `width`: on the
// left when align is 1, else on the right. A text longer than width gives
// width fill characters alone; an empty fill or a negative width an empty
// text.
QString PadString(const QString& text, const QString& fill, int width, int align);

} // namespace qor::monitor
