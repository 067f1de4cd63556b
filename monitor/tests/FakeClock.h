#pragma once

#include "DispatchClock.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace qortest {

// Continuations run when the test moves the time on.
class FakeClock : public qor::monitor::DispatchClock
{
public:
    void after(int ms, std::function<void()> then) override
    {
        m_pending.push_back({ m_now + ms, m_seq++, std::move(then) });
    }
    // Runs everything due within `ms` from now, in time order, also what the
    // runs add meanwhile.
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
            if (next == m_pending.end() || next->due > until)
                break;
            Pending p = std::move(*next);
            m_pending.erase(next);
            m_now = p.due;
            p.then();
        }
        m_now = until;
    }
    qint64 now() const { return m_now; }
    std::size_t pending() const { return m_pending.size(); }

private:
    struct Pending {
        qint64 due;
        std::uint64_t seq;
        std::function<void()> then;
    };
    std::vector<Pending> m_pending;
    qint64 m_now = 0;
    std::uint64_t m_seq = 0;
};

} // namespace qortest
