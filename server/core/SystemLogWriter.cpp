#include "SystemLogWriter.h"

#include "DatabaseThread.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"
#include "TickCount.h"

#include "ConsoleLine.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

SystemLogWriter::SystemLogWriter(RealTimeLog* realTimeLog)
    : m_realTimeLog(realTimeLog)
    , m_now(&SystemLogWriter::currentTimeText)
    , m_journal(std::make_unique<JournalThread>())
{
}

SystemLogWriter::~SystemLogWriter()
{
    // The journal's answers still posted run while the writer is whole. A
    // call merely in flight is waited for; a disk already known to hold one
    // (past the silent limit, or through the exit's flush) is not waited
    // for again.
    const bool held = m_journal->Unanswered() > 0
        && (m_journalHeldAtExit || qor::monotonicMs() - m_journal->OldestAskedMs() >= JournalSilentMs);
    m_journal->Stop(held ? 0 : JournalThread::ExitWaitMs);
}

void SystemLogWriter::setJournalSync(std::function<int(int)> sync)
{
    if (m_journalState != JournalState::Closed)
        return;
    m_journalSync = std::move(sync);
    m_journal = std::make_unique<JournalThread>(m_journalSync);
    m_journal->setSegmentBytes(m_journalSegmentBytes);
    m_journal->setMakeSpare(m_journalMakeSpare);
}

void SystemLogWriter::setJournalSegmentBytes(qint64 bytes)
{
    if (m_journalState != JournalState::Closed)
        return;
    m_journalSegmentBytes = bytes;
    m_journal->setSegmentBytes(bytes);
}

void SystemLogWriter::setJournalMakeSpare(std::function<int(const QString&, QString*)> make)
{
    if (m_journalState != JournalState::Closed)
        return;
    m_journalMakeSpare = std::move(make);
    m_journal->setMakeSpare(m_journalMakeSpare);
}

QString SystemLogWriter::currentTimeText()
{
    // The local-time conversion reads the zone rules on every call; in an
    // event storm the same second is asked for thousands of times, so the
    // text of the current second is kept (one thread, so one cache).
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != cachedSecond) {
        cachedText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        cachedSecond = second;
    }
    return cachedText;
}

void SystemLogWriter::OpenJournal(const QString& journalPath, const QString& setAsidePath)
{
    if (hasJournal())
        return;
    if (m_journalState == JournalState::Failed) {
        m_journal = std::make_unique<JournalThread>(m_journalSync);
        m_journal->setSegmentBytes(m_journalSegmentBytes);
        m_journal->setMakeSpare(m_journalMakeSpare);
    }
    m_journalPath = journalPath;
    m_setAsidePath = setAsidePath;
    m_journalState = JournalState::Opening;
    m_journalRecovered = -1;
    m_recovered = 0;
    m_settledOrdinal = 0;
    m_beyond = 0;
    m_goneSeen = 0;
    m_readAsked = false;
    m_journal->Open(
        journalPath, setAsidePath, [this](QString text, std::size_t gone) { journalSays(text, gone); },
        [this](JournalThread::OpenResult result) { journalOpened(result); });
    // The rows queued before follow the journal's in the file, as in the
    // queue; they are kept until it holds them.
    for (const CSyslogItem& row : m_listSyslog)
        m_journal->Append(row, false);
    m_early.insert(m_early.end(), std::make_move_iterator(m_listSyslog.begin()),
        std::make_move_iterator(m_listSyslog.end()));
    m_listSyslog.clear();
}

void SystemLogWriter::journalOpened(const JournalThread::OpenResult& result)
{
    if (!result.opened) {
        m_journalState = JournalState::Failed;
        // Without a journal the rows are kept in memory only.
        m_listSyslog.insert(
            m_listSyslog.end(), std::make_move_iterator(m_early.begin()), std::make_move_iterator(m_early.end()));
        m_early.clear();
        const QString text = QStringLiteral("The system log journal %1 cannot be opened (%2); the rows are kept in "
                                            "memory only")
                                 .arg(m_journalPath, result.error);
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
        qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
        return;
    }
    m_journalState = JournalState::Open;
    m_journalRecovered = int(result.recovered);
    // The files hold the backlog and the rows queued meanwhile: they are
    // read back as the database takes them.
    m_recovered = result.recovered;
    m_beyond += result.recovered + m_early.size();
    m_early.clear();
    if (m_realTimeLog) {
        // A line of the journal that cannot be read may be a row that never
        // reached the database: it was set aside as it was found.
        for (const auto& [line, error] : result.unreadable) {
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                error.isEmpty()
                    ? QStringLiteral("A line of the system log journal %1 cannot be read; it is set aside in %2: %3")
                          .arg(m_journalPath, m_setAsidePath, QString::fromUtf8(line.left(512)))
                    : QStringLiteral("A line of the system log journal %1 cannot be read nor set aside (%2): %3")
                          .arg(m_journalPath, error, QString::fromUtf8(line.left(512))));
        }
        if (result.recovered > 0)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
                QStringLiteral("%1 system log rows of the journal are written to the database first")
                    .arg(result.recovered));
    }
    fillWindow();
}

void SystemLogWriter::journalSays(const QString& text, std::size_t gone)
{
    takeGone(gone);
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
    qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
}

void SystemLogWriter::takeGone(std::size_t gone)
{
    if (gone <= m_goneSeen)
        return;
    // They were past the window, in the files only.
    m_beyond -= std::min(m_beyond, gone - m_goneSeen);
    m_goneSeen = gone;
}

void SystemLogWriter::fillWindow()
{
    if (m_journalState != JournalState::Open || m_readAsked || m_beyond == 0
        || m_listSyslog.size() > WindowRows / 2)
        return;
    m_readAsked = true;
    m_journal->Read(std::min(m_beyond, WindowRows - m_listSyslog.size()),
        [this](JournalThread::ReadResult result) { readDone(std::move(result)); });
}

void SystemLogWriter::readDone(JournalThread::ReadResult result)
{
    m_readAsked = false;
    const std::size_t read = std::min(result.rows.size(), m_beyond);
    m_beyond -= read;
    m_listSyslog.insert(m_listSyslog.end(), std::make_move_iterator(result.rows.begin()),
        std::make_move_iterator(result.rows.begin() + qsizetype(read)));
    takeGone(result.gone);
    if (read == 0)
        return; // the files cannot give the next rows yet: asked again at the next tick
    fillWindow();
    // The journal's rows start at once, not at the next writing tick.
    if (!isWriting() && m_database && !m_exitDeadline && (m_recovered > 0 || m_beyond > 0))
        handOver(batchRows());
}

void SystemLogWriter::AddSyslog(
    const QString& user, const QString& action, const QString& content, const QString& controller)
{
    CSyslogItem item;
    item.m_strController = controller;
    item.m_strUser = user;
    item.m_strAction = action;
    item.m_strContent = content;
    item.m_strTime = m_now();
    if (m_journalState == JournalState::Opening) {
        m_journal->Append(item, false);
        m_early.push_back(std::move(item));
        return;
    }
    if (m_journalState == JournalState::Open) {
        // A row after rows that are in the files only stays there too.
        const bool inWindow = m_beyond == 0 && !m_readAsked && m_listSyslog.size() < WindowRows;
        m_journal->Append(item, inWindow);
        if (!inWindow) {
            ++m_beyond;
            return;
        }
    }
    m_listSyslog.push_back(std::move(item));
}

void SystemLogWriter::SyncJournal()
{
    if (!hasJournal())
        return;
    const auto found = [this](JournalThread::SyncResult result) { fileFound(result); };
    if (m_syncsAsked > 0) {
        // The files are checked on every tick all the same.
        m_journal->Check(found);
        // A disk that holds a sync is told once, not waited for.
        const qint64 waited = qor::monotonicMs() - m_journal->OldestAskedMs();
        if (!m_toldJournalSilent && m_journal->Unanswered() > 0 && waited >= JournalSilentMs) {
            m_toldJournalSilent = true;
            if (m_realTimeLog)
                m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                    QStringLiteral("The disk of the system log journal %1 does not answer (a sync waits for %2 s); "
                                   "the rows wait in memory")
                        .arg(m_journalPath)
                        .arg(waited / 1000));
        }
        return;
    }
    ++m_syncsAsked;
    m_journal->Sync([this](JournalThread::SyncResult result) { syncDone(result); }, found);
}

void SystemLogWriter::fileFound(const JournalThread::SyncResult& result)
{
    // A clean-up script or a backup tool took a file away, cut it or wrote
    // over it: the rows that wait are written anew from what still holds
    // them, and a person is told, once.
    const QString text = QStringLiteral("The system log journal file %1; it is written anew with the %2 rows that wait")
                             .arg(result.found)
                             .arg(result.unsettled);
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
    qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
    m_journalFound = true;
    journalState(result);
    renewJournal(result.wanted);
}

void SystemLogWriter::renewJournal(const SyslogJournal::Lost& wanted)
{
    if (m_renewAsked || !wanted.any())
        return;
    // The window holds the rows handed from the lost files: those asked
    // for are given, once (a bounded copy: the window's).
    const std::size_t first = std::max(wanted.from, m_settledOrdinal);
    const std::size_t to = std::min(wanted.to, m_settledOrdinal + m_listSyslog.size());
    std::vector<CSyslogItem> rows;
    if (to > first) {
        rows.reserve(to - first);
        const auto begin = m_listSyslog.begin() + qsizetype(first - m_settledOrdinal);
        rows.assign(begin, begin + qsizetype(to - first));
    }
    m_renewAsked = true;
    m_journal->Renew(first, std::move(rows), [this](JournalThread::SyncResult result) {
        m_renewAsked = false;
        journalState(result);
    });
}

void SystemLogWriter::syncDone(const JournalThread::SyncResult& result)
{
    --m_syncsAsked;
    journalState(result);
    renewJournal(result.wanted);
}

void SystemLogWriter::journalState(const JournalThread::SyncResult& result)
{
    m_lastSync = result;
    takeGone(result.gone);
    if (m_toldJournalSilent) {
        m_toldJournalSilent = false;
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
                QStringLiteral("The disk of the system log journal %1 answers again").arg(m_journalPath));
    }
    if (result.inStep && m_journalFound) {
        // Written anew, as the finding said.
        m_journalFound = false;
        m_journalBehind = false;
        return;
    }
    if (!result.inStep && !m_journalBehind && !m_journalFound) {
        // A full disk is said where a person at the console sees it too.
        const QString text = QStringLiteral("The system log journal %1 cannot be written (%2); the rows it could "
                                            "not take are kept in memory and written anew as soon as it can be")
                                 .arg(m_journalPath, result.error);
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
        qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
    } else if (result.inStep && m_journalBehind) {
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
                QStringLiteral("The system log journal %1 is written again; it holds the %2 rows that wait")
                    .arg(m_journalPath)
                    .arg(result.unsettled));
    }
    m_journalBehind = !result.inStep;
}

bool SystemLogWriter::WritePending()
{
    // While the journal opens, its rows are still coming to the head of
    // the queue: nothing goes before them.
    if (isWriting() || isJournalOpening() || pendingCount() == 0)
        return false;
    if (!m_database) {
        reportFailing(QStringLiteral("the system log is not open"));
        return false;
    }
    fillWindow();
    if (m_listSyslog.empty())
        return false;
    handOver(batchRows());
    return true;
}

std::size_t SystemLogWriter::batchRows() const
{
    if (!m_exitDeadline)
        return m_recovered > 0 || m_beyond > 0 ? std::size_t(RecoveredRowsPerBatch) : std::size_t(RowsPerTick);
    // At exit the wait is all the database has: a batch it cannot end
    // within the wait would take nothing. The first, with no pace known, is
    // a tick's.
    if (m_lastBatchRows == 0)
        return RowsPerTick;
    const qint64 share = std::max<qint64>(1, m_exitDeadline->remainingTime() / ExitBatchesPerWait);
    const qint64 rows = qint64(m_lastBatchRows) * share / std::max<qint64>(1, m_lastBatchMs);
    return std::size_t(std::clamp<qint64>(rows, 1, RecoveredRowsPerBatch));
}

void SystemLogWriter::handOver(std::size_t count)
{
    std::vector<CSyslogItem> rows = headRows(count);
    if (rows.empty())
        return;
    m_handed = rows.size();
    m_handedAtMs = qor::monotonicMs();
    m_database->WriteRows(std::move(rows), [this](const CSyslogRS::WriteResult& result) { batchDone(result); });
}

bool SystemLogWriter::Flush(int ms)
{
    const QDeadlineTimer deadline(ms);
    m_exitDeadline = deadline;
    // The journal's rows (and a refused row being set aside) come first.
    if (isJournalOpening() || m_settingAside)
        m_journal->WaitAnswers(int(deadline.remainingTime()));
    m_queuedAtFlush = pendingCount();
    while (pendingCount() > 0 && m_database && !isJournalOpening() && !m_settingAside) {
        // In batches the database can end within the wait: a large queue
        // in one batch would be one transaction the wait cannot see the end
        // of, and none of it would be written.
        if (m_listSyslog.empty()) {
            // The next rows are read back from the journal's files.
            fillWindow();
            if (!m_readAsked
                || !m_journal->WaitFor([this] { return !m_readAsked; }, int(deadline.remainingTime()))
                || m_listSyslog.empty())
                break;
        }
        if (m_handed == 0)
            handOver(batchRows());
        const std::size_t before = pendingCount();
        if (!m_database->WaitAnswers(int(deadline.remainingTime())))
            break;
        if (pendingCount() == before)
            break; // refused, or the database is gone
    }
    m_writtenAtExit = m_queuedAtFlush - std::min(m_queuedAtFlush, pendingCount());
    return pendingCount() == 0;
}

void SystemLogWriter::KeepInJournal()
{
    // The database's last answers have settled their rows (its thread is
    // stopped): what is left is counted now, never before.
    m_writtenAtExit = m_queuedAtFlush - std::min(m_queuedAtFlush, pendingCount());
    // What is left must be in the journal, durably: its last sync is
    // asked after the last settled mark and waited for.
    bool answered = true;
    if (hasJournal()) {
        ++m_syncsAsked;
        auto synced = std::make_shared<bool>(false);
        // The rows that wait go with it: a file lost is written anew from
        // them before the last sync.
        m_journal->SyncAtExit(
            m_settledOrdinal, headRows(m_listSyslog.size()), [this, synced](JournalThread::SyncResult result) {
                *synced = true;
                --m_syncsAsked;
                if (!result.found.isEmpty())
                    fileFound(result);
                journalState(result);
            });
        // Its own answer is waited for: an older sync the disk still holds
        // is superseded by it, and so not waited for again at the end.
        answered = m_journal->WaitFor([synced] { return *synced; }, JournalThread::ExitWaitMs);
        m_journalHeldAtExit = m_journal->Unanswered() > 0;
    }
    countNotKept(answered);
}

void SystemLogWriter::countNotKept(bool answered)
{
    const std::size_t left = pendingCount();
    m_rowsNotKept = 0;
    m_notKeptReason.clear();
    if (left == 0)
        return;
    if (!hasJournal()) {
        m_rowsNotKept = left;
        m_notKeptReason = m_journalPath.isEmpty()
            ? QStringLiteral("no journal is open")
            : QStringLiteral("the journal %1 could not be opened").arg(m_journalPath);
    } else if (!answered || isJournalOpening()) {
        m_rowsNotKept = left;
        m_notKeptReason = QStringLiteral("the disk of the journal %1 does not answer").arg(m_journalPath);
    } else if (m_lastSync.durable < left) {
        m_rowsNotKept = left - m_lastSync.durable;
        m_notKeptReason
            = QStringLiteral("the journal %1 cannot be written: %2").arg(m_journalPath, m_lastSync.error.simplified());
    }
}

void SystemLogWriter::batchDone(const CSyslogRS::WriteResult& result)
{
    m_handed = 0;
    if (!result.failed && result.written > 0) {
        m_lastBatchRows = result.written;
        m_lastBatchMs = qor::monotonicMs() - m_handedAtMs;
    }
    if (result.failed) {
        reportFailing(result.failure);
        return;
    }
    rowsSettled(result.written);
    if (result.refusal) {
        headRefused(*result.refusal, result.othersWritable);
        return;
    }
    m_headRefusals = 0;
    m_failing = false;
    fillWindow();
    // The rows a crash left (or a long outage put in the files) drain one
    // batch after the other, beside the serving, not one batch a tick.
    if ((m_recovered > 0 || m_beyond > 0) && m_database)
        handOver(batchRows());
}

void SystemLogWriter::rowsSettled(std::size_t count, bool tellJournal)
{
    // The database takes rows from the window only.
    count = std::min(count, m_listSyslog.size());
    m_settledOrdinal += count;
    m_recovered -= std::min(m_recovered, count);
    m_listSyslog.erase(m_listSyslog.begin(), m_listSyslog.begin() + qsizetype(count));
    if (tellJournal && hasJournal())
        m_journal->Settle(count);
}

std::vector<CSyslogItem> SystemLogWriter::headRows(std::size_t count) const
{
    const std::size_t taken = std::min(count, m_listSyslog.size());
    return std::vector<CSyslogItem>(m_listSyslog.begin(), m_listSyslog.begin() + qsizetype(taken));
}

void SystemLogWriter::reportFailing(const QString& why)
{
    m_lastFailure = why;
    // One row tells the operator, not one per try.
    if (!m_failing && m_realTimeLog) {
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("System log rows cannot be written (%1); %2 rows are kept and tried again")
                .arg(why.simplified())
                .arg(pendingCount()));
    }
    m_failing = true;
}

void SystemLogWriter::headRefused(const QString& why, bool othersWritable)
{
    m_headRefusals = othersWritable ? m_headRefusals + 1 : 0;
    if (m_headRefusals < SetAsideAfterTicks || m_setAsidePath.isEmpty() || m_listSyslog.empty()) {
        reportFailing(why);
        return;
    }
    m_headRefusals = 0;
    // The row goes to the set-aside file on the journal's thread, which
    // settles it there once it is kept; nothing is written meanwhile.
    m_settingAside = true;
    const CSyslogItem row = m_listSyslog.front();
    m_journal->SetAside(row, [this, row, why](QString error) { setAsideDone(row, why, error); });
}

void SystemLogWriter::setAsideDone(const CSyslogItem& row, const QString& why, const QString& error)
{
    m_settingAside = false;
    if (!error.isEmpty()) {
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("A system log row the database refuses cannot be set aside in %1 (%2); it is kept")
                    .arg(m_setAsidePath, error));
        m_failing = true;
        return;
    }
    rowsSettled(1, false);
    ++m_setAside;
    m_failing = false;
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("A system log row the database refuses (%1) is set aside in %2: %3 %4 %5 %6 %7")
                .arg(why, m_setAsidePath, row.m_strTime, row.m_strController, row.m_strUser, row.m_strAction,
                    row.m_strContent));
}
