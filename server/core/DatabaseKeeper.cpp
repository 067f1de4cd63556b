/*
 * Decides, after a failed database call or before a new one, whether the connection is there, and
 * opens it again when it is lost. CallFailed tells a failed statement from a lost connection by
 * the database's probe. Ready tries a lost connection again no sooner than RetryPauseMs after the
 * last try. Both hand a replaced or re-permissioned SQLite file to fileChanged. m_gone is set when
 * a loss is seen and cleared only by a reconnect that succeeds.
 */
#include "DatabaseKeeper.h"

#include "CSyslogRS.h"
#include "FireDatabase.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"
#include "TickCount.h"

DatabaseKeeper::DatabaseKeeper(RealTimeLog& log)
    : m_log(log)
    , m_elapsed(qor::monotonicMs)
{
}

void DatabaseKeeper::setDatabase(qor::FireDatabase* database, CSyslogRS* syslog)
{
    m_database = database;
    m_syslog = syslog;
    // A new database starts as connected; a null database makes CallFailed and Ready return false.
    m_gone = false;
}

void DatabaseKeeper::setElapsedClock(std::function<qint64()> clock)
{
    // An empty function falls back to the monotonic clock.
    m_elapsed = clock ? std::move(clock) : std::function<qint64()>(qor::monotonicMs);
}

bool DatabaseKeeper::CallFailed(const QString& reason)
{
    if (!m_database)
        return false;
    // Already gone: retried only when the pause is over, as before a call.
    if (m_gone)
        return Ready();
    if (m_database->source().isSqlite() && m_database->fileChanged())
        return fileChanged();
    if (m_database->isAlive())
        return false;
    m_gone = true;
    m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
        QStringLiteral("The database is gone (%1); the connection is opened again every %2 s, the system log "
                       "rows wait")
            .arg(reason.simplified().isEmpty() ? m_database->lastError().simplified() : reason.simplified())
            .arg(RetryPauseMs / 1000));
    // A database that restarted is mostly back by now.
    return reconnect();
}

bool DatabaseKeeper::Ready()
{
    if (!m_database)
        return false;
    if (!m_gone && m_database->fileChanged())
        return fileChanged();
    if (!m_gone)
        return true;
    // Last try at 10000 ms: at 13000 the 3000 ms are under the pause, so false; at 15000 it tries
    // again.
    if (m_elapsed() - m_lastTry < RetryPauseMs)
        return false;
    return reconnect();
}

bool DatabaseKeeper::fileChanged()
{
    m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
        QStringLiteral("The database file %1 is not as it was opened (replaced, or its write permission changed); "
                       "it is opened again")
            .arg(m_database->source().databaseName));
    // Marked gone first, so a failed reopen leaves the retry to Ready's pause.
    m_gone = true;
    return reconnect();
}

bool DatabaseKeeper::reconnect()
{
    // The pause counts from the start of this try.
    m_lastTry = m_elapsed();
    // The system log must open too; on any failure m_gone stays true.
    if (!m_database->open() || (m_syslog && !m_syslog->Open()))
        return false;
    m_gone = false;
    m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt, QStringLiteral("The database is back"));
    return true;
}
