#include "ClientTextQueue.h"

#include "TextCut.h"

#include <algorithm>

ClientTextQueue::Added ClientTextQueue::Add(const QString& account, const QString& text)
{
    if (WaitingOf(account) < MaxWaitingPerAccount) {
        m_entries.push_back({ account, CutText(text), 0 });
        return Added::Queued;
    }
    // The texts that wait stay in the order they came; the excess is
    // counted where the operator will see it after them.
    const auto line = std::find_if(m_entries.begin(), m_entries.end(),
        [&account](const Entry& e) { return e.dropped > 0 && e.account == account; });
    if (line != m_entries.end()) {
        ++line->dropped;
        return Added::Dropped;
    }
    m_entries.push_back({ account, QString(), 1 });
    return Added::FirstDropped;
}

QString ClientTextQueue::Front() const
{
    return m_entries.empty() ? QString() : LineOf(m_entries.front());
}

QString ClientTextQueue::Back() const
{
    return m_entries.empty() ? QString() : LineOf(m_entries.back());
}

QString ClientTextQueue::LineOf(const Entry& e)
{
    if (e.dropped > 0) {
        return QStringLiteral("%1: texts dropped while %2 of its texts waited to be read: %3")
            .arg(e.account)
            .arg(MaxWaitingPerAccount)
            .arg(e.dropped);
    }
    return e.account + QStringLiteral(": ") + e.text;
}

void ClientTextQueue::PopFront()
{
    if (!m_entries.empty())
        m_entries.pop_front();
}

int ClientTextQueue::WaitingOf(const QString& account) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
        [&account](const Entry& e) { return e.dropped == 0 && e.account == account; }));
}

QString ClientTextQueue::CutText(const QString& text)
{
    // Counted in bytes as on the wire; the mark takes its own place.
    if (text.toUtf8().size() <= MaxTextBytes)
        return text;
    const QString mark = QStringLiteral(" [...]");
    return qor::cutToBuffer(text, MaxTextBytes - mark.toUtf8().size() + 1) + mark;
}
