#pragma once

#include <QtGlobal>

#include <chrono>

namespace qor {

// Milliseconds of a monotonic clock: the default of the clocks that tests
// replace with their own.
inline qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace qor
