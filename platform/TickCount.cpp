/*
 * Reads one steady clock in milliseconds, either whole or cut to its low 32 bits.
 */
#include "TickCount.h"

#include <chrono>

namespace qor {

std::int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t tickCount()
{
    return static_cast<std::uint32_t>(monotonicMs());
}

} // namespace qor
