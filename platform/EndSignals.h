#pragma once

#include <functional>

class QObject;
class QSocketNotifier;

namespace qor {

// Turns SIGINT, SIGTERM and SIGHUP into a call of `onSignal` from the event
// loop: the handler only writes a byte to a socket pair, whose reading end
// a notifier (a child of `parent`) watches. One set of handlers serves the
// process; a later call adds another watcher of the same pair. Returns the
// notifier, or null when the socket pair cannot be made (the signals then
// keep their default action).
QSocketNotifier* catchEndSignals(QObject* parent, std::function<void()> onSignal);

} // namespace qor
