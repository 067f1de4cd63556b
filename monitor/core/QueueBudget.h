#pragma once

#include <QtGlobal>

namespace qor::monitor {

// Bounds a queue that the program empties at its own pace (the command
// results, the rows of a log query): a record that would pass the bound is
// not queued. What was added since the queue was last seen empty is counted,
// records and bytes of text, so the budget needs no word of what is taken;
// it holds at least as much as the queue.
class QueueBudget
{
public:
    enum class Admission {
        Admitted,
        Refused,
        // The first record refused since the queue was last empty: the
        // moment to tell the operator.
        FirstRefused,
    };

    QueueBudget(int maxRecords, qsizetype maxText)
        : m_maxRecords(maxRecords)
        , m_maxText(maxText)
    {
    }

    // A record of `text` bytes for a queue that holds `queued` records now.
    Admission Admit(int queued, qsizetype text);

private:
    int m_maxRecords;
    qsizetype m_maxText;
    int m_records = 0;
    qsizetype m_text = 0;
    bool m_refused = false;
};

} // namespace qor::monitor
