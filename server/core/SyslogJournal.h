#pragma once

#include "CSyslogItem.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The system-log rows that are queued but not yet in the database, kept in
// a file beside it so that a crash or a power cut loses none of them. It is
// used on the journal's own thread (JournalThread), never on the event loop.
//
// The file is a run of lines, UTF-8, each ending in a line feed:
//   R<tab>controller<tab>user<tab>action<tab>content<tab>atime
//       a queued row; backslash, tab, line feed and carriage return inside a
//       field are written \\, \t, \n and \r
//   D<tab>n
//       the first n rows of the file are settled (in the database, or set
//       aside)
// A row is written to the file the moment it is given (a killed process
// keeps it) and made durable by Sync. Once every row of the file is settled
// the file is cut to nothing. Rows are settled by their place in the file:
// every line but a settled line takes the place of one row, so a damaged
// line cannot shift the count onto a row that never reached the database.
// A line that cannot be read as a row (damaged, or a last line a crash cut
// short) is handed to the caller to set aside; a settled line a crash cut
// short settles the fewest rows its digits allow past the last whole one
// (it was written after its rows were committed).
//
// The work grows with the rows given, never with what the file holds: a
// settle appends a mark; the file is written anew (compacted) only when the
// rows still unsettled are few beside the settled ones, so each row is
// copied a bounded number of times however long the backlog.
//
// When the file cannot be written (a full disk, a failed sync) the journal
// is behind: the rows given meanwhile are kept in memory, in order after
// the file's, and CatchUp writes the file anew with every unsettled row.
// So is a file that is no longer at its path (removed, moved away, another
// put in its place; CheckFile): the rows it held that are not settled are
// read through the descriptor still open and written anew at the path.
//
// Nothing slow stands between a row and the file: the rows the file holds
// at the open are read through a descriptor of their own (BeginRead,
// ReadBacklog, anywhere) while rows given meanwhile are appended after
// them, and a sync is made through a descriptor of its own (BeginSync, the
// sync call anywhere, EndSync) while appends go on, and so is a rewrite's
// new file (BeginRewrite, the sync call anywhere, EndRewrite), the rows
// given meanwhile going to the old file and copied on at the swap. Open,
// Sync and Compact do both halves at once, for a caller that may wait.
class SyslogJournal
{
public:
    // Settled rows the file carries before it may be compacted, and how
    // many times the unsettled rows they must outnumber.
    static constexpr std::size_t CompactAboveSettledRows = 20000;
    static constexpr std::size_t CompactWhenSettledTimes = 4;

    // An unsettled row of the file: its place (rows and damaged lines
    // counted from the start) and where its line begins.
    struct Place {
        std::size_t place;
        qint64 offset;
    };
    // The file as it was at the open, to be read: a descriptor of its own
    // (the reader closes it), its end and a last line a crash cut short.
    struct ReadTicket {
        int fd = -1;
        qint64 end = 0;
        QByteArray tail;
    };
    // What ReadBacklog found.
    struct Backlog {
        bool read = false;
        QString error;
        std::size_t places = 0;
        std::size_t settled = 0;
        std::vector<Place> unsettled;
        std::vector<CSyslogItem> rows; // of unsettled, in order
        std::vector<QByteArray> unreadable;
    };
    // A sync asked: a descriptor of its own (the syncer closes it) and the
    // end of what it makes durable.
    struct SyncTicket {
        int fd = -1;
        qint64 end = 0;
        quint64 generation = 0;
    };
    // A rewrite begun: the new file's descriptor of its own, to be synced
    // (the syncer closes it); fd -1 when none was begun.
    struct RewriteTicket {
        int fd = -1;
        quint64 id = 0;
    };

    SyslogJournal();
    ~SyslogJournal();
    SyslogJournal(const SyslogJournal&) = delete;
    SyslogJournal& operator=(const SyslogJournal&) = delete;

    // The call that makes written data durable (fdatasync; tests give a
    // slow or failing disk).
    void setSync(std::function<int(int)> sync);

    // Opens (or makes) the file and reads the rows not settled yet, oldest
    // first, into unsettled, and the lines that cannot be read as rows into
    // unreadable (when given). False, with error, when it cannot be opened
    // or is not a regular file.
    bool Open(const QString& path, std::vector<CSyslogItem>& unsettled, QString* error = nullptr,
        std::vector<QByteArray>* unreadable = nullptr);
    // The first half of Open: opens (or makes) the file for appending at
    // once (a last line a crash cut short is cut off); the rows it holds
    // are read through BeginRead's descriptor and taken in by TakeBacklog.
    // Rows given meanwhile follow them.
    bool OpenForAppend(const QString& path, QString* error = nullptr);
    ReadTicket BeginRead();
    static Backlog ReadBacklog(const ReadTicket& ticket);
    // The backlog's places come before the rows given since the open.
    // False, with error, when the backlog could not be read.
    bool TakeBacklog(Backlog& backlog, QString* error = nullptr);
    bool IsReading() const { return m_reading; }
    bool IsOpen() const { return m_file.isOpen(); }
    QString Path() const { return m_path; }
    void Close();

    // Writes the row to the file at once. False when it cannot (a full
    // disk): the journal is then behind and keeps the row in memory.
    bool Append(const CSyslogItem& item);
    // Makes what was written durable; nothing when nothing was written.
    // False when the disk refuses (the journal is then behind).
    // whole: also when what was written waits for a sync made elsewhere
    // (one the disk holds), so that its answer is this call's own.
    bool Sync(bool whole = false);
    // The halves of Sync: fd -1 when nothing waits to be made durable. The
    // answer of the sync call (and its errno) goes to EndSync, where it
    // counts unless the file was written anew since.
    SyncTicket BeginSync(bool whole = false);
    void EndSync(const SyncTicket& ticket, int result, int error);
    // Whether the file open is still the one at the path: when it is not
    // (removed, moved away or replaced), it is written anew there and the
    // answer says what was found; empty when it is in place (or cannot be
    // checked yet).
    QString CheckFile();
    // The oldest count unsettled rows are settled; when that is all of them
    // the file is cut. False when the mark cannot be written.
    bool Settle(std::size_t count);
    // The settled rows are many beside the unsettled ones (and no rewrite
    // is under way): the file is worth compacting.
    bool WantsCompact() const;
    // Writes the file anew with only the unsettled rows, in order; the old
    // file is replaced whole, so a crash meanwhile leaves one or the other.
    // A journal that was behind is in step again after it.
    bool Compact() { return Rewrite(true); }
    // A journal that is behind is written anew (Compact); true when it is
    // in step.
    bool CatchUp() { return !m_behind || Compact(); }
    // The halves of Compact, so that its sync waits elsewhere: BeginRewrite
    // writes the unsettled rows to a new file beside the journal, which
    // goes on taking rows meanwhile; once the new file is synced,
    // EndRewrite copies the rows given since onto it, with a settled mark
    // for those of its rows settled since, and puts it in place. A failed
    // sync (result not 0, error its errno) leaves the journal as it was.
    // True when the file was replaced.
    RewriteTicket BeginRewrite();
    bool EndRewrite(const RewriteTicket& ticket, int result, int error);
    bool IsRewriting() const { return m_rewrite.has_value(); }
    // Gives up a rewrite under way (its new file goes; the file in place
    // holds every row).
    void DropRewrite();
    bool IsBehind() const { return m_behind; }
    // Why the last write, sync or rewrite failed.
    QString LastError() const { return m_lastError; }
    // Rows in the file that are settled already (a Compact drops them).
    std::size_t SettledRows() const { return m_settled; }
    // Rows given and not settled, in the file or (behind) in memory.
    std::size_t UnsettledRows() const { return m_unsettled.size() + m_unwritten.size(); }
    // Of them, the rows in the file that the last successful sync made
    // durable.
    std::size_t DurableRows() const;

    // One line of the file for a row, and back. ParseRow is false for a
    // line that is not a row.
    static QByteArray RowLine(const CSyslogItem& item);
    static bool ParseRow(const QByteArray& line, CSyslogItem& item);
    // Appends a row line to another file (set-aside rows) and makes it
    // durable. False when it cannot be written.
    static bool AppendRowTo(const QString& path, const CSyslogItem& item, QString* error = nullptr);
    // The same with a line as it was found (one that cannot be read as a
    // row); a line feed is added.
    static bool AppendLineTo(const QString& path, const QByteArray& line, QString* error = nullptr);

private:
    bool WriteLine(const QByteArray& line);
    bool SyncFile(QFile& file);
    void FallBehind();
    // Writes the file anew; durableFirst: synced before it replaces the
    // file at the path (a file that is gone from there has nothing durable
    // to lose, and its rows are made durable by the next sync).
    bool Rewrite(bool durableFirst);
    RewriteTicket BeginRewrite(bool durable);
    // A rewrite that cannot be ended is given up; so is the next
    // compaction, until as many rows again are settled.
    void RewriteFailed();
    // What is at the path when it is not the file open (removed, moved
    // away, replaced); empty when it is.
    QString FileFound() const;
    // The lines of the unsettled rows from the from-th on (those in the
    // file, then those in memory), each with its place in data counted from
    // firstPlace.
    bool UnsettledLines(std::size_t from, std::size_t firstPlace, qint64 base, QByteArray& data,
        std::deque<Place>& places);

    QString m_path;
    QFile m_file;
    std::function<int(int)> m_sync;
    std::size_t m_rows = 0; // places in the file
    std::size_t m_settled = 0; // of them settled
    qint64 m_end = 0; // the end of the last whole line
    qint64 m_durableEnd = 0; // the end of what the last sync made durable
    // The file is begun anew (cut or rewritten): a sync asked before
    // tells nothing of it.
    quint64 m_generation = 0;
    // The open's backlog is being read: the places of the rows given
    // meanwhile count from the open until TakeBacklog.
    bool m_reading = false;
    std::size_t m_settleWhileReading = 0;
    QByteArray m_tail;
    qint64 m_readEnd = 0;
    std::deque<Place> m_unsettled;
    // Rows given while behind, after every row of m_unsettled.
    std::deque<QByteArray> m_unwritten;
    bool m_dirty = false;
    bool m_behind = false;
    QString m_lastError;
    // Rows given since the open, in the file or in memory.
    std::size_t m_given = 0;
    // A rewrite begun and not yet put in place.
    struct PendingRewrite {
        // Declared, not implied: an implied one needs the initialisers
        // below, which clang reads only once the journal's class is
        // complete, after the optional below has asked whether it exists.
        PendingRewrite() { }
        quint64 id = 0;
        bool durable = false;
        QFile file;
        std::size_t givenAtBegin = 0;
        std::deque<Place> places; // the rows it holds, all unsettled then
        qint64 end = 0;
    };
    std::optional<PendingRewrite> m_rewrite;
    quint64 m_rewriteIds = 0;
    // The settled rows a compaction waits for after one failed.
    std::size_t m_compactAgainAt = 0;
    // What a rewrite found at the path when it put its file there, for the
    // next CheckFile to say.
    QString m_foundAtRewrite;
};
