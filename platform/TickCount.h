#pragma once

#include <cstdint>

namespace qor {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the tick count
// the protocol carries.
std::uint32_t tickCount();

} // namespace qor
