#pragma once

#include <QPointer>

#include <functional>

class QObject;

namespace qor::monitor {

// Where the event handlers wait: the half-second pause after a printed line
// and the yield to the event loop after each device event. A wait is a
// continuation run later on the window's thread, never a nested event loop.
// The window's clock runs continuations on Qt timers that belong to the
// window (none runs once it is gone); tests derive a clock that they
// advance by hand.
class DispatchClock
{
public:
    explicit DispatchClock(QObject* context = nullptr);
    virtual ~DispatchClock() = default;
    DispatchClock(const DispatchClock&) = delete;
    DispatchClock& operator=(const DispatchClock&) = delete;

    // Runs `then` once `ms` milliseconds have passed; 0 runs it once the
    // events already waiting have been handled.
    virtual void after(int ms, std::function<void()> then);

private:
    QPointer<QObject> m_context;
};

} // namespace qor::monitor
