#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace qor {

// Conversions of reals to the records' integers: to the nearest integer,
// halves to the even neighbour. A value that does not fit is an overflow,
// reported to the caller rather than wrapped into a wrong position.
template <typename Int> Int roundHalfEven(double value)
{
    const double r = std::nearbyint(value);
    if (!std::isfinite(r) || r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
        throw std::overflow_error("Overflow");
    return Int(r);
}

inline std::int16_t toInt16(double value)
{
    return roundHalfEven<std::int16_t>(value);
}
inline std::int32_t toInt32(double value)
{
    return roundHalfEven<std::int32_t>(value);
}

// Half-even rounding to int for screen positions, which lie far inside the
// int range: no overflow check.
inline int nearest(double value)
{
    return int(std::nearbyint(value));
}

} // namespace qor
