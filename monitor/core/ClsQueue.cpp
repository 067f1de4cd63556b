/*
 * Implements the fire-zone queue on a fixed array of 1001 slots, with every array access
 * bounds-checked through slotOf.
 */
#include "ClsQueue.h"

#include "Collection.h"
#include "Rounding.h"

#include <stdexcept>

namespace qor::monitor {

namespace {

// The slot of an index, or error 9 when the array has none.
std::size_t slotOf(int index)
{
    if (index < 0 || index >= ClsQueue::Slots)
        throw CollectionError(CollectionError::OutOfRange, "Subscript out of range");
    return std::size_t(index);
}

} // namespace

void ClsQueue::Add(std::int32_t nIndex)
{
    // The duplicate check is a linear scan of the filled slots.
    for (int i = 0; i < m_count; ++i) {
        if (m_slots[slotOf(i)] == nIndex)
            return;
    }
    // slotOf throws before the count moves. With 1001 values, slotOf(1001) fails and the queue
    // stays unchanged.
    m_slots[slotOf(m_count)] = nIndex;
    ++m_count;
}

void ClsQueue::Clear()
{
    // The i < Slots guard covers a count that SetCount has set beyond the array.
    for (int i = 0; i < m_count && i < Slots; ++i)
        m_slots[std::size_t(i)] = 0;
    m_count = 0;
    m_point = 0;
}

void ClsQueue::movenext()
{
    // With Count 3, the cursor runs 0, 1, 2, 3 and then back to 0.
    if (m_point + 1 <= m_count)
        ++m_point;
    else
        m_point = 0;
}

std::int32_t ClsQueue::Item() const
{
    // A cursor that SetPoint has put outside 0 to 1000 throws here.
    return m_slots[slotOf(m_point)];
}

std::int16_t ClsQueue::toInteger(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A QVariant that cannot convert to a number raises the type mismatch.
    if (!ok)
        throw std::invalid_argument("Type mismatch");
    return toInt16(number);
}

} // namespace qor::monitor
