#pragma once

#include <QString>

#include <functional>

class CSyslogRS;
class RealTimeLog;

namespace qor {
class FireDatabase;
}

// Keeps the server's one connection to the fire-system database, on the
// database's own thread. A database on a server can restart or drop the
// connection while the server runs: a failed call is then told from a
// failed statement by a probe, the operator is told in the real-time log
// that the database is gone (with the driver's reason) and, once it answers
// again, that it is back. An SQLite file is opened again as soon as it is
// not as it was opened (another file in its place, so that rows never go
// to a file no one reads; now writable where it was read-only), looked at
// before every call and after a failed write.
// Between tries of opening it again there is a pause, so that a database
// that stays away costs one bounded connect now and then. Calls wait while
// it is gone; the rows of the system log wait in the queue and journal.
class DatabaseKeeper
{
public:
    static constexpr qint64 RetryPauseMs = 5000;

    explicit DatabaseKeeper(RealTimeLog& log);

    void setDatabase(qor::FireDatabase* database, CSyslogRS* syslog);
    // Milliseconds of a monotonic clock (tests bring their own).
    void setElapsedClock(std::function<qint64()> clock);

    // A database call failed for `reason`. True when the connection had
    // been lost (or the SQLite file was opened anew) and is open again now,
    // so the call may be tried again; false when the connection works (the
    // call itself failed) or is gone.
    bool CallFailed(const QString& reason);
    // Before a call: true when the connection is there, after a new try
    // when it is gone and the pause since the last try is over.
    bool Ready();
    bool IsGone() const { return m_gone; }

private:
    bool reconnect();
    bool fileChanged();

    RealTimeLog& m_log;
    qor::FireDatabase* m_database = nullptr;
    CSyslogRS* m_syslog = nullptr;
    std::function<qint64()> m_elapsed;
    bool m_gone = false;
    qint64 m_lastTry = 0;
};
