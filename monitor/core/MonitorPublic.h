#pragma once

#include <QString>

#include <functional>

class QObject;

namespace qor::monitor {

class MonitorState;

// Half a second's pause that keeps the window working: `then` runs once
// 500 ms have passed, and window events (timers, the control's events) are
// handled meanwhile. The caller goes on in `then`, never by waiting.
// `context` is the object the continuation belongs to (the main window or
// its controller): once it is gone, `then` does not run.
void Delay(QObject* context, std::function<void()> then);

// Prints one real-time line on the USB printer through the control (errors
// of the print, a missing control included, are ignored), then pauses as
// Delay does before `then` runs.
void PrintNoteAndWait(MonitorState& state, QObject* context, const QString& text, std::function<void()> then);

// The text padded with the first character of `fill` to `width`: on the
// left when align is 1, else on the right. A text longer than width gives
// width fill characters alone; an empty fill or a negative width an empty
// text.
QString PadString(const QString& text, const QString& fill, int width, int align);

} // namespace qor::monitor
