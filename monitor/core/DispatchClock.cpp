#include "DispatchClock.h"

#include <QTimer>

namespace qor::monitor {

DispatchClock::DispatchClock(QObject* context)
    : m_context(context)
{
}

void DispatchClock::after(int ms, std::function<void()> then)
{
    // Without an owner there is nobody left to go on for.
    if (!m_context || !then)
        return;
    QTimer::singleShot(ms, m_context.data(), std::move(then));
}

} // namespace qor::monitor
