#pragma once

#include <QString>

#include <deque>

// The texts clients sent that wait for the operator to read them, oldest
// first. A client that keeps sending while its texts wait must not make
// the server hold them all: each account has at most MaxWaitingPerAccount
// texts waiting, each cut to MaxTextBytes; what comes beyond is dropped and
// counted in one line of the queue that says so.
class ClientTextQueue
{
public:
    static constexpr int MaxWaitingPerAccount = 20;
    static constexpr qsizetype MaxTextBytes = 2048;

    enum class Added {
        Queued, // it waits to be read
        FirstDropped, // dropped, and a line now says so
        Dropped, // dropped, and counted in the line that says so
    };
    // Queues the account's text (cut to MaxTextBytes) unless the account
    // has MaxWaitingPerAccount waiting: then the text is dropped and
    // counted in the account's line of dropped texts.
    Added Add(const QString& account, const QString& text);
    bool IsEmpty() const { return m_entries.empty(); }
    // The oldest waiting line: "account: text", or the line that says how
    // many of an account's texts were dropped. Empty when none waits.
    QString Front() const;
    // The newest line.
    QString Back() const;
    // The operator has read the oldest line.
    void PopFront();
    int Count() const { return int(m_entries.size()); }
    // The texts of the account waiting (its line of dropped texts aside).
    int WaitingOf(const QString& account) const;

    // The text as it is kept: at most MaxTextBytes of UTF-8, never half a
    // character, with a mark where it was cut.
    static QString CutText(const QString& text);

private:
    struct Entry;
    static QString LineOf(const Entry& e);
    struct Entry {
        QString account;
        QString text;
        // Above 0: the line of the account's dropped texts.
        int dropped = 0;
    };
    std::deque<Entry> m_entries;
};
