#pragma once

#include <cstdint>

namespace qor {

// Milliseconds of a monotonic clock: the default of the clocks that tests
// replace with their own.
std::int64_t monotonicMs();

// The same clock wrapping at 2^32, like the tick count the protocol carries.
std::uint32_t tickCount();

} // namespace qor
