#pragma once

#include "CSyslogItem.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The system-log rows that are queued but not yet in the database, kept in
// files beside it so that a crash or a power cut loses none of them. It is
// used on the journal's own thread (JournalThread), never on the event loop.
//
// The journal is a run of segment files, PATH.<id> (id in eight digits,
// and .<n> after it for the n-th time its rows were written anew), read in
// the order of id and n; only the highest n of an id counts. A file
// written anew is PATH.<id>.<n>.part until it is whole and durable, then
// takes its name: no open reads a .part, and the open removes one a kill
// left. PATH itself, where a journal of one file stands, is the first
// segment. Each is a run of lines, UTF-8, each ending in a line feed:
//   R<tab>controller<tab>user<tab>action<tab>content<tab>atime
//       a row; backslash, tab, line feed and carriage return inside a
//       field are written \\, \t, \n and \r
//   D<tab>n
//       the first n lines of this file that are not D lines are settled
//       (in the database, or set aside)
// The rule: a row goes to the end of the current segment the moment it is
// given, and nothing is ever copied behind it. The database's progress is
// one mark, written as D lines; a segment whose rows are all settled is
// removed, and once the current one is large it gives way to the next,
// made ahead. A line that cannot be read as a row (damaged, or a last line
// a crash cut short) is handed back to be set aside; a D line a crash cut
// short settles the fewest rows its digits allow past the last whole one.
//
// The files are the queue: the rows waiting for the database are read back
// from them (BeginRead, ReadRows anywhere, EndRead) as the database takes
// them, so that memory holds only the window of rows the caller has been
// handed (and given with Append as handed), never the backlog.
//
// A segment whose file does not hold its rows (removed, moved, replaced,
// cut or overwritten, as CheckFile finds by its identity, its size and the
// last line written; or one the disk refused a row or a sync) is lost: its
// rows that are not settled are written anew into a file that takes its
// place in the order, from what still exists: the descriptor the journal
// holds (a removed or moved file is still whole behind it, a cut one up to
// its cut), the rows the journal could not write, and the caller's window
// (asked for through WantedRows, given once with Renew). A row none of them
// holds is counted (GoneRows) and said. The current segment, once lost,
// takes rows into memory until the next one is there.
//
// Nothing slow stands between a row and the file: the backlog is scanned,
// rows read back, a sync made, the next segment made, a settled one removed
// and a lost one written anew through jobs handed to setThreads' disk
// runner. Without it they run at once, for a caller that may wait.
class SyslogJournal
{
public:
    // A segment takes the next rows once the current one is this large.
    static constexpr qint64 SegmentBytes = qint64(4) << 20;

    using Post = std::function<void(std::function<void()>)>;

    // The files of the journal as they were at the open, to be scanned:
    // each a descriptor of its own (the scanner closes them).
    struct ScanTicket {
        struct File {
            int fd = -1;
            quint64 id = 0;
        };
        std::vector<File> files;
    };
    // What the scan found in one file.
    struct SegmentRead {
        quint64 id = 0;
        std::size_t mark = 0; // places settled
        std::size_t rows = 0; // unsettled rows
        std::vector<std::size_t> damaged; // unsettled places that are no row
        qint64 first = 0; // where its first unsettled place begins
        qint64 validEnd = 0; // the end of its last whole line
        qint64 size = 0;
        QByteArray last; // its last whole line
    };
    struct Backlog {
        bool read = false;
        QString error;
        std::vector<SegmentRead> segments;
        std::size_t rows = 0; // unsettled, in all
        std::vector<QByteArray> unreadable;
    };
    // Rows to be read back: from each segment's file (a descriptor of its
    // own, closed by the reader), or the rows the journal holds in memory.
    struct ReadTicket {
        struct Part {
            int fd = -1;
            quint64 id = 0;
            quint64 gen = 0;
            std::size_t firstRow = 0; // the segment's row the part begins at
            qint64 from = 0;
            qint64 to = 0;
            std::size_t wanted = 0;
            std::size_t skip = 0; // rows at from that were handed
            std::vector<CSyslogItem> held; // rows in memory (fd < 0)
            // Read: the rows and the end of the last one.
            std::vector<CSyslogItem> rows;
            qint64 end = 0;
        };
        std::vector<Part> parts;
    };
    // A sync asked: each file's descriptor of its own (the syncer closes
    // them) and the rows it makes durable, then the call's answers.
    struct SyncTicket {
        struct File {
            int fd = -1;
            quint64 id = 0;
            quint64 gen = 0;
            std::size_t rows = 0;
            int result = 0;
            int error = 0;
        };
        std::vector<File> files;
    };
    // Rows by ordinal: rows are numbered from the backlog's first, in order.
    struct Lost {
        std::size_t from = 0;
        std::size_t to = 0;
        bool any() const { return to > from; }
    };

    SyslogJournal();
    ~SyslogJournal();
    SyslogJournal(const SyslogJournal&) = delete;
    SyslogJournal& operator=(const SyslogJournal&) = delete;

    // The call that makes written data durable (fdatasync; tests give a
    // slow or failing disk).
    void setSync(std::function<int(int)> sync);
    // The call that makes the next segment's file ahead, on the disk's
    // runner, with why it could not (tests give a disk that refuses it).
    void setMakeSpare(std::function<int(const QString&, QString*)> make);
    // Where the journal's slow jobs run (disk) and how they come back to
    // the journal's thread (back); unset, they run at once.
    void setThreads(Post disk, Post back);
    // What is to be said at once (a row that can no longer be had, a file
    // that cannot be made), on the journal's thread.
    void setSay(std::function<void(const QString&)> say) { m_say = std::move(say); }
    // Tests make small segments.
    void setSegmentBytes(qint64 bytes) { m_segmentBytes = bytes; }

    // Opens the journal and reads the rows not settled yet, oldest first,
    // into unsettled, and the lines that cannot be read as rows into
    // unreadable (when given), for a caller that may wait. False, with
    // error, when the journal cannot be opened.
    bool Open(const QString& path, std::vector<CSyslogItem>& unsettled, QString* error = nullptr,
        std::vector<QByteArray>* unreadable = nullptr);
    // The first half of Open: the files there are opened and a new current
    // segment is made, so rows are appended at once; the files are scanned
    // through BeginScan's descriptors and taken in by TakeBacklog. Rows
    // given meanwhile follow them. An entry at a journal's name that is no
    // regular file is set aside (an empty directory removed) and said.
    bool OpenForAppend(const QString& path, QString* error = nullptr);
    ScanTicket BeginScan();
    // Each file is made durable (sync) before it is read: a process that
    // died may have left its rows in the page cache only.
    static Backlog ScanBacklog(const ScanTicket& ticket, const std::function<int(int)>& sync = {});
    // False, with error, when the backlog could not be read.
    bool TakeBacklog(Backlog& backlog, QString* error = nullptr);
    bool IsReading() const { return m_reading; }
    bool IsOpen() const { return m_open; }
    QString Path() const { return m_path; }
    void Close();

    // The next count rows after those handed, to be read (ReadParts,
    // anywhere) and taken (EndRead: the rows read, in order; those read
    // from a file that changed meanwhile are not taken).
    ReadTicket BeginRead(std::size_t count);
    static void ReadParts(ReadTicket& ticket);
    std::vector<CSyslogItem> EndRead(ReadTicket& ticket);
    // Rows not handed yet.
    std::size_t UnhandedRows() const;

    // The rows a restart would read at path, without changing a thing.
    static bool ReadRows(const QString& path, std::vector<CSyslogItem>& rows, QString* error = nullptr);
    // The files of the journal at path, in the order they are read.
    static QStringList Files(const QString& path);

    // Writes the row to the current segment at once; handed: the caller
    // holds it in its window (every row before it is handed). False when
    // it cannot (a full disk): the segment is then lost and the row kept
    // in memory until it is written anew.
    bool Append(const CSyslogItem& item, bool handed = false);
    // Makes what was written durable; false when the disk refuses (the
    // files it refused are lost). whole: also what waits for a sync made
    // elsewhere (one the disk holds), so that the answer is this call's.
    bool Sync(bool whole = false);
    SyncTicket BeginSync(bool whole = false);
    static void SyncFiles(SyncTicket& ticket, const std::function<int(int)>& sync);
    void EndSync(const SyncTicket& ticket);
    // Whether every file is still the one written: one that is not is lost
    // and the answer says what was found of which file (the first); empty
    // when all are.
    QString CheckFile();
    // Every tick: the lost segments that need nothing more are written
    // anew, the current one gives way once lost, a spare that could not be
    // made is asked for again.
    void Mend();
    // The handed rows of the lost segments whose files cannot give them
    // back: the caller gives them with Renew, once.
    Lost WantedRows() const;
    // The rows from ordinal first on, as the caller's window holds them:
    // the lost segments take what they want of them and are written anew
    // on the disk's runner (here: at once, overtaking any under way); done
    // runs once none is under way.
    void Renew(
        std::size_t first, const std::vector<CSyslogItem>& rows, std::function<void()> done = {}, bool here = false);
    // Runs done once no renewal is under way (at once when none is).
    void WhenRenewed(std::function<void()> done);
    // The oldest count unsettled rows are settled. False when a mark
    // cannot be written.
    bool Settle(std::size_t count);
    // A segment is lost (its rows not in a file).
    bool IsBehind() const;
    // Why the last write or sync failed.
    QString LastError() const { return m_lastError; }
    // Rows settled by the mark of the first file (as the open read it).
    std::size_t SettledRows() const;
    // Rows given and not settled.
    std::size_t UnsettledRows() const;
    // Of them, the rows in a file that the last successful sync made
    // durable.
    std::size_t DurableRows() const;
    // Rows no file, no descriptor and no memory held any more when their
    // segment was written anew, since the open.
    std::size_t GoneRows() const { return m_gone; }

    // One line of the file for a row, and back. ParseRow is false for a
    // line that is not a row.
    static QByteArray RowLine(const CSyslogItem& item);
    static bool ParseRow(QByteArrayView line, CSyslogItem& item);
    // Appends a row line to another file (set-aside rows) and makes it
    // durable. False when it cannot be written.
    static bool AppendRowTo(const QString& path, const CSyslogItem& item, QString* error = nullptr);
    // The same with a line as it was found (one that cannot be read as a
    // row); a line feed is added.
    static bool AppendLineTo(const QString& path, const QByteArray& line, QString* error = nullptr);

private:
    struct Segment {
        quint64 id = 0;
        quint64 gen = 0;
        // The generation the last renewal was to make.
        quint64 tried = 0;
        int fd = -1;
        // Its file does not hold its rows (or it has none).
        bool lost = false;
        // Lost because the disk refused a row: its file, in place, still
        // holds its first `filed` rows, and a sync still makes them durable.
        bool syncable = false;
        // Its file can no longer give back its handed rows: the caller's
        // window is asked for them.
        bool wants = false;
        // A renewal of it is under way.
        bool renewing = false;
        // The mark of its file when it was read, and its lines since that
        // are no row.
        std::size_t markBase = 0;
        std::vector<std::size_t> damaged;
        std::size_t rows = 0; // rows past markBase
        std::size_t settled = 0; // of them settled
        std::size_t filed = 0; // of them whose lines its file holds
        std::size_t durable = 0; // of them made durable
        std::size_t written = 0; // of them the last mark written counts
        std::size_t handed = 0; // of them in the caller's window
        qint64 first = 0; // where the rows past markBase begin
        qint64 handedEnd = 0; // the end of the last row handed (-1: unknown)
        qint64 end = 0;
        // Once lost: its descriptor's bytes that still hold its rows.
        qint64 trusted = 0;
        QByteArray last; // the last line written, ending at end
        bool dirty = false;
        // Its rows held in memory, by their place among its rows: those the
        // disk refused, and those the caller gave for its renewal.
        // (Shared with a renewal under way, which reads it; see Held.)
        std::shared_ptr<std::map<std::size_t, CSyslogItem>> held;
    };
    struct RenewJob;

    QString SegmentPath(quint64 id, quint64 gen) const;
    // Its held rows, to be changed.
    static std::map<std::size_t, CSyslogItem>* Held(Segment& segment);
    static int OpenFile(const QString& path, QString* error);
    bool WriteTo(Segment& segment, const QByteArray& line);
    // The current segment gives way to the spare (or, without a disk's
    // runner, to one made here).
    bool NextCurrent();
    void AskSpare();
    void TakeSpare(quint64 id, int fd);
    // Runs job on the disk's runner, or at once.
    void OnDisk(std::function<void()> job);
    // The way back to the journal's thread, for a job on the disk's thread
    // to carry: the journal itself may be gone by the time the job runs.
    Post BackWay() const;
    void Remove(Segment& segment);
    void WriteMark(Segment& segment);
    // How a segment was lost: its file changed (removed, moved, cut or
    // written over); the disk refused a row; or it refused a sync (what
    // reached the disk is then not known, and a later sync would not tell).
    enum class Loss { Changed, Refused, Unsynced };
    void LoseSegment(Segment& segment, qint64 trusted, Loss how);
    void RemoveSettled();
    void StartRenewal(Segment& segment, bool here);
    std::size_t MarkOf(const Segment& segment) const;
    QString FoundAt(const Segment& segment, qint64& trusted) const;
    void Renewed(const RenewJob& job);
    void Say(const QString& text);

    QString m_path;
    std::function<int(int)> m_sync;
    std::function<int(const QString&, QString*)> m_makeSpare;
    Post m_disk;
    Post m_back;
    std::function<void(const QString&)> m_say;
    qint64 m_segmentBytes = SegmentBytes;
    bool m_open = false;
    bool m_reading = false;
    std::size_t m_settleWhileReading = 0;
    // The segments in order; the last is the current one.
    std::deque<Segment> m_segments;
    std::optional<std::pair<quint64, int>> m_spare;
    bool m_spareAsked = false;
    // The last spare could not be made (said once, until one is).
    bool m_spareFailing = false;
    quint64 m_nextId = 1;
    std::size_t m_firstMark = 0;
    // Rows settled since the open: the ordinal of the first unsettled row.
    std::size_t m_settledTotal = 0;
    std::size_t m_gone = 0;
    // Renewals under way and what runs once none is.
    int m_renewing = 0;
    std::vector<std::function<void()>> m_renewed;
    QString m_lastError;
    // Shared with the jobs on the disk's runner: false once closed.
    std::shared_ptr<bool> m_alive;
};
