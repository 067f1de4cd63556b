#pragma once

#include <QVariant>

#include <array>
#include <cstdint>

namespace qor::monitor {

// The zones that reported a fire: a list of distinct zone indexes in the
// order they came, with a cursor. It holds at most 1001 values; one more
// distinct value is refused with error 9 (subscript out of range) and leaves
// the queue as it was.
class ClsQueue
{
public:
    static constexpr int Slots = 1001;

    // Appends the index unless the queue holds it already.
    void Add(std::int32_t nIndex);
    // Empties the queue and puts the cursor back to 0.
    void Clear();
    // Moves the cursor one slot on; from Count it wraps to 0, so the
    // cursor runs 0, 1, ..., Count and back to 0.
    void movenext();
    // The value in the slot under the cursor (0 one past the last value).
    std::int32_t Item() const;

    std::int16_t Count() const { return m_count; }
    std::int16_t Point() const { return m_point; }
    // Overwrite the count and the cursor; a value that is not a number is a
    // type mismatch (error 13), one that does not fit 16 bits an overflow
    // (error 6).
    void SetCount(const QVariant& value) { m_count = toInteger(value); }
    void SetPoint(const QVariant& value) { m_point = toInteger(value); }

private:
    static std::int16_t toInteger(const QVariant& value);

    std::array<std::int32_t, Slots> m_slots {};
    std::int16_t m_count = 0;
    std::int16_t m_point = 0;
};

} // namespace qor::monitor
