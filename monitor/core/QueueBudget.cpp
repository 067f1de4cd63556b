/*
 * Counts the records and bytes admitted since the queue was last seen empty, and refuses any
 * record that would pass either bound.
 */
#include "QueueBudget.h"

namespace qor::monitor {

QueueBudget::Admission QueueBudget::Admit(int queued, qsizetype text)
{
    if (queued == 0) {
        m_records = 0;
        m_text = 0;
        m_refused = false;
    }
    // Written as a subtraction so the sum cannot overflow.
    if (m_records >= m_maxRecords || text > m_maxText - m_text) {
        const bool first = !m_refused;
        m_refused = true;
        return first ? Admission::FirstRefused : Admission::Refused;
    }
    ++m_records;
    m_text += text;
    return Admission::Admitted;
}

} // namespace qor::monitor
