#include "SyslogJournal.h"

#include "RegularFile.h"

#include <QByteArrayList>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The journal is read once at its open and then only appended to.
constexpr QIODevice::OpenMode JournalMode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;

QByteArray escaped(const QString& text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool unescaped(const QByteArray& field, QString& text)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= field.size())
            return false;
        switch (field.at(i)) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    text = QString::fromUtf8(out);
    return true;
}

// The count a settled line cut short after its first bytes stands for: the
// least above the last whole mark, and at most the rows of the file, whose
// decimal digits begin with the digits that are there. Empty when the line
// is not the beginning of a settled line; the last whole mark when no
// count fits.
std::optional<std::size_t> tornSettledCount(const QByteArray& tail, std::size_t settled, std::size_t rows)
{
    if (tail.isEmpty() || !QByteArray("D\t").startsWith(tail.left(2)))
        return std::nullopt;
    const QByteArray digits = tail.mid(2);
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (digits.startsWith('0') || settled >= rows)
        return settled;
    if (digits.isEmpty())
        return settled + 1;
    // The least number above settled that begins with the digits: the
    // digits themselves, or with zeros added, or the next run of that
    // many more digits.
    for (qsizetype extra = 0; extra <= 19 - digits.size(); ++extra) {
        bool ok = false;
        const qulonglong low = (digits + QByteArray(extra, '0')).toULongLong(&ok);
        const qulonglong high = (digits + QByteArray(extra, '9')).toULongLong(&ok);
        if (!ok || low > rows)
            break;
        if (high <= settled)
            continue;
        const std::size_t least = std::max<std::size_t>(std::size_t(low), settled + 1);
        return least <= rows ? least : settled;
    }
    return settled;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of data at the descriptor's end (or offset); false with the
// system's reason (a full disk says "No space left on device").
bool writeAll(int fd, const char* data, qint64 size, QString& error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = systemError(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool readAt(int fd, char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, std::size_t(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

} // namespace

SyslogJournal::SyslogJournal()
    : m_sync(::fdatasync)
{
}

SyslogJournal::~SyslogJournal()
{
    Close();
}

void SyslogJournal::setSync(std::function<int(int)> sync)
{
    m_sync = sync ? std::move(sync) : std::function<int(int)>(::fdatasync);
}

bool SyslogJournal::SyncFile(QFile& file)
{
    if (file.flush() && m_sync(file.handle()) == 0)
        return true;
    m_lastError = systemError(errno);
    return false;
}

QByteArray SyslogJournal::RowLine(const CSyslogItem& item)
{
    QByteArray line("R");
    for (const QString* field :
        { &item.m_strController, &item.m_strUser, &item.m_strAction, &item.m_strContent, &item.m_strTime }) {
        line += '\t';
        line += escaped(*field);
    }
    line += '\n';
    return line;
}

bool SyslogJournal::ParseRow(const QByteArray& line, CSyslogItem& item)
{
    const QByteArrayList fields = line.split('\t');
    if (fields.size() != 6 || fields.at(0) != "R")
        return false;
    CSyslogItem row;
    QString* targets[] = { &row.m_strController, &row.m_strUser, &row.m_strAction, &row.m_strContent, &row.m_strTime };
    for (int i = 0; i < 5; ++i) {
        if (!unescaped(fields.at(i + 1), *targets[i]))
            return false;
    }
    item = std::move(row);
    return true;
}

bool SyslogJournal::Open(
    const QString& path, std::vector<CSyslogItem>& unsettled, QString* error, std::vector<QByteArray>* unreadable)
{
    if (!OpenForAppend(path, error))
        return false;
    const ReadTicket ticket = BeginRead();
    Backlog backlog = ReadBacklog(ticket);
    ::close(ticket.fd);
    if (!TakeBacklog(backlog, error))
        return false;
    unsettled.insert(unsettled.end(), std::make_move_iterator(backlog.rows.begin()),
        std::make_move_iterator(backlog.rows.end()));
    if (unreadable)
        unreadable->insert(unreadable->end(), backlog.unreadable.begin(), backlog.unreadable.end());
    return true;
}

bool SyslogJournal::OpenForAppend(const QString& path, QString* error)
{
    Close();
    m_path = path;
    m_rows = 0;
    m_settled = 0;
    m_end = 0;
    m_durableEnd = 0;
    ++m_generation;
    m_unsettled.clear();
    m_unwritten.clear();
    m_behind = false;
    m_reading = false;
    m_settleWhileReading = 0;
    m_given = 0;
    m_compactAgainAt = 0;
    m_foundAtRewrite.clear();
    m_tail.clear();
    // One descriptor, checked to be a regular file, is written; the rows
    // it holds are read through a copy of it, so that the file read is the
    // file appended to.
    if (qor::openRegularFile(path, m_file, JournalMode, error) != qor::RegularFileRead::Read)
        return false;
    // Only the end is read here: the last whole line, found from the back.
    const int fd = m_file.handle();
    const qint64 size = m_file.size();
    qint64 validEnd = 0;
    for (qint64 to = size; to > 0;) {
        const qint64 from = std::max<qint64>(0, to - 65536);
        QByteArray block(to - from, Qt::Uninitialized);
        if (!readAt(fd, block.data(), block.size(), from)) {
            if (error)
                *error = systemError(errno);
            m_file.close();
            return false;
        }
        const qsizetype lineFeed = block.lastIndexOf('\n');
        if (lineFeed >= 0) {
            validEnd = from + lineFeed + 1;
            break;
        }
        to = from;
    }
    if (validEnd < size) {
        m_tail.resize(size - validEnd);
        if (!readAt(fd, m_tail.data(), m_tail.size(), validEnd))
            m_tail.clear();
        // A last line cut short by a crash goes, so that the next row does
        // not run into it (and it never reads as a row with a field cut
        // short); it is kept for the reading.
        m_file.resize(validEnd);
    }
    m_end = validEnd;
    m_readEnd = validEnd;
    m_reading = true;
    // What a process that died left in the page cache is made durable by
    // the first sync.
    m_dirty = true;
    return true;
}

SyslogJournal::ReadTicket SyslogJournal::BeginRead()
{
    ReadTicket ticket;
    if (!m_reading || !m_file.isOpen())
        return ticket;
    ticket.fd = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
    // The rows given from now on are appended after this end.
    ticket.end = m_readEnd;
    ticket.tail = m_tail;
    return ticket;
}

SyslogJournal::Backlog SyslogJournal::ReadBacklog(const ReadTicket& ticket)
{
    Backlog backlog;
    QByteArray data(ticket.end, Qt::Uninitialized);
    if (ticket.fd < 0 || !readAt(ticket.fd, data.data(), data.size(), 0)) {
        backlog.error = ticket.fd < 0 ? QStringLiteral("the journal is not open") : systemError(errno);
        return backlog;
    }
    // Each place holds a row, or the line that stood for one; settled
    // counts places.
    struct Line {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Line> places;
    std::size_t settled = 0;
    qsizetype start = 0;
    for (qsizetype end = data.indexOf('\n'); end >= 0; start = end + 1, end = data.indexOf('\n', start)) {
        if (data.at(start) == 'D' && end - start > 2 && data.at(start + 1) == '\t') {
            bool ok = false;
            const qulonglong count = QByteArrayView(data.constData() + start + 2, end - start - 2).toULongLong(&ok);
            if (ok && count <= places.size()) {
                settled = qMax<std::size_t>(settled, std::size_t(count));
                continue;
            }
        }
        // A damaged line counts as a row: had it been a settled line,
        // a row is written twice, never lost.
        places.push_back({ start, end });
    }
    // A last line a crash cut short may be a row queued but never
    // written: it is set aside with the rest. A settled line cut short was
    // begun after its rows were in the database: it settles the fewest rows
    // past the last whole mark that its digits can stand for.
    const std::optional<std::size_t> torn = tornSettledCount(ticket.tail, settled, places.size());
    if (torn)
        settled = *torn;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const QByteArray line = data.mid(places[i].start, places[i].end - places[i].start);
        CSyslogItem item;
        if (!ParseRow(line, item)) {
            if (!line.isEmpty())
                backlog.unreadable.push_back(line);
        } else if (i >= settled) {
            backlog.unsettled.push_back({ i, places[i].start });
            backlog.rows.push_back(std::move(item));
        }
    }
    if (!torn && !ticket.tail.isEmpty())
        backlog.unreadable.push_back(ticket.tail);
    backlog.places = places.size();
    backlog.settled = settled;
    backlog.read = true;
    return backlog;
}

bool SyslogJournal::TakeBacklog(Backlog& backlog, QString* error)
{
    if (!m_reading)
        return m_file.isOpen();
    m_reading = false;
    m_tail.clear();
    if (!backlog.read) {
        if (error)
            *error = backlog.error;
        return false;
    }
    // The rows given while it was read follow the backlog's places.
    for (Place& p : m_unsettled)
        p.place += backlog.places;
    m_unsettled.insert(m_unsettled.begin(), backlog.unsettled.begin(), backlog.unsettled.end());
    m_rows += backlog.places;
    m_settled = backlog.settled;
    if (m_settleWhileReading > 0)
        Settle(std::exchange(m_settleWhileReading, 0));
    return true;
}

void SyslogJournal::Close()
{
    DropRewrite();
    if (m_file.isOpen()) {
        Sync();
        m_file.close();
    }
    m_reading = false;
}

void SyslogJournal::FallBehind()
{
    m_behind = true;
    // A line cut short by the failure goes; cutting needs no space.
    if (m_file.isOpen() && m_file.size() > m_end)
        m_file.resize(m_end);
}

bool SyslogJournal::WriteLine(const QByteArray& line)
{
    if (!m_file.isOpen() || m_behind)
        return false;
    m_dirty = true;
    if (writeAll(m_file.handle(), line.constData(), line.size(), m_lastError)) {
        m_end += line.size();
        return true;
    }
    FallBehind();
    return false;
}

bool SyslogJournal::Append(const CSyslogItem& item)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray line = RowLine(item);
    const qint64 offset = m_end;
    ++m_given;
    if (!WriteLine(line)) {
        m_unwritten.push_back(line);
        return false;
    }
    m_unsettled.push_back({ m_rows, offset });
    ++m_rows;
    return true;
}

SyslogJournal::SyncTicket SyslogJournal::BeginSync(bool whole)
{
    SyncTicket ticket;
    if (!m_file.isOpen() || (!m_dirty && (!whole || m_durableEnd >= m_end)))
        return ticket;
    ticket.fd = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
    if (ticket.fd < 0) {
        m_lastError = systemError(errno);
        return ticket;
    }
    ticket.end = m_end;
    ticket.generation = m_generation;
    m_dirty = false;
    return ticket;
}

void SyslogJournal::EndSync(const SyncTicket& ticket, int result, int error)
{
    if (ticket.fd < 0 || ticket.generation != m_generation || !m_file.isOpen())
        return;
    if (result == 0) {
        m_durableEnd = std::max(m_durableEnd, ticket.end);
        return;
    }
    // What reached the disk is not known after a failed sync: the file is
    // written anew.
    m_lastError = systemError(error);
    m_dirty = true;
    FallBehind();
}

bool SyslogJournal::Sync(bool whole)
{
    const SyncTicket ticket = BeginSync(whole);
    if (ticket.fd < 0)
        return !m_dirty || !m_file.isOpen();
    const int result = m_sync(ticket.fd);
    const int error = errno;
    ::close(ticket.fd);
    EndSync(ticket, result, error);
    return result == 0;
}

QString SyslogJournal::FileFound() const
{
    struct stat open {
    };
    struct stat atPath {
    };
    if (!m_file.isOpen() || m_path.isEmpty() || ::fstat(m_file.handle(), &open) != 0)
        return {};
    if (::stat(QFile::encodeName(m_path).constData(), &atPath) != 0)
        return QStringLiteral("removed or moved away");
    if (atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino)
        return QStringLiteral("replaced by another file");
    if (open.st_nlink == 0)
        return QStringLiteral("removed");
    return {};
}

QString SyslogJournal::CheckFile()
{
    // A rewrite put its file in place of one taken away: the rows are at
    // the path again, and this says what was found.
    if (!m_foundAtRewrite.isEmpty())
        return std::exchange(m_foundAtRewrite, QString());
    // A journal that is behind is written anew at its path anyway.
    if (!m_file.isOpen() || m_reading || m_behind || m_path.isEmpty())
        return {};
    const QString found = FileFound();
    if (found.isEmpty())
        return {};
    // Nothing of the file open counts as kept any more; the rows it holds
    // are read from it and written anew at the path.
    m_durableEnd = 0;
    ++m_generation;
    if (!Rewrite(false)) {
        m_durableEnd = 0;
        FallBehind();
    }
    return found;
}

std::size_t SyslogJournal::DurableRows() const
{
    const auto durableEnd = std::lower_bound(m_unsettled.begin(), m_unsettled.end(), m_durableEnd,
        [](const Place& p, qint64 end) { return p.offset < end; });
    return std::size_t(durableEnd - m_unsettled.begin());
}

bool SyslogJournal::Settle(std::size_t count)
{
    if (!m_file.isOpen() || count == 0)
        return true;
    if (m_reading) {
        // The rows settled are the backlog's, not yet taken in.
        m_settleWhileReading += count;
        return true;
    }
    const std::size_t fromFile = std::min(count, m_unsettled.size());
    m_unsettled.erase(m_unsettled.begin(), m_unsettled.begin() + qsizetype(fromFile));
    const std::size_t fromMemory = std::min(count - fromFile, m_unwritten.size());
    m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + qsizetype(fromMemory));
    if (m_unsettled.empty() && m_unwritten.empty()) {
        // Everything is in the database: the file starts again empty.
        if (m_file.resize(0)) {
            m_rows = 0;
            m_settled = 0;
            m_compactAgainAt = 0;
            m_end = 0;
            m_durableEnd = 0;
            ++m_generation;
            m_behind = false;
            m_dirty = true;
            return true;
        }
    }
    if (m_behind)
        return false; // written anew from what is unsettled
    const std::size_t settled = m_unsettled.empty() ? m_rows : m_unsettled.front().place;
    if (settled <= m_settled)
        return true;
    if (!WriteLine(QByteArray("D\t") + QByteArray::number(qulonglong(settled)) + '\n'))
        return false;
    m_settled = settled;
    return true;
}

bool SyslogJournal::WantsCompact() const
{
    // Compacted only when cheap: the rows copied are a fraction of the
    // rows settled since the file was last begun.
    // After a compaction that failed, the next waits for as many rows
    // settled again, not one more batch.
    return m_file.isOpen() && !m_rewrite && !m_reading && !m_behind
        && m_settled >= std::max(CompactAboveSettledRows, m_compactAgainAt)
        && m_unsettled.size() * CompactWhenSettledTimes <= m_settled;
}

bool SyslogJournal::Rewrite(bool durableFirst)
{
    // A rewrite under way is overtaken by this one, begun from what the
    // journal holds now.
    DropRewrite();
    const RewriteTicket ticket = BeginRewrite(durableFirst);
    if (ticket.fd < 0)
        return false;
    const int result = durableFirst ? m_sync(ticket.fd) : 0;
    const int error = errno;
    ::close(ticket.fd);
    return EndRewrite(ticket, result, error);
}

SyslogJournal::RewriteTicket SyslogJournal::BeginRewrite()
{
    return BeginRewrite(true);
}

bool SyslogJournal::UnsettledLines(
    std::size_t from, std::size_t firstPlace, qint64 base, QByteArray& data, std::deque<Place>& places)
{
    // The unsettled rows of the file are copied as they are written there.
    if (from < m_unsettled.size()) {
        const qint64 begin = m_unsettled[from].offset;
        QByteArray old(m_end - begin, Qt::Uninitialized);
        if (!readAt(m_file.handle(), old.data(), old.size(), begin)) {
            m_lastError = systemError(errno);
            return false;
        }
        data.reserve(data.size() + old.size());
        for (std::size_t i = from; i < m_unsettled.size(); ++i) {
            const qsizetype start = qsizetype(m_unsettled[i].offset - begin);
            const qsizetype end = old.indexOf('\n', start);
            if (end < 0)
                break;
            places.push_back({ firstPlace + places.size(), base + data.size() });
            data.append(old.constData() + start, end + 1 - start);
        }
    }
    for (std::size_t i = from > m_unsettled.size() ? from - m_unsettled.size() : 0; i < m_unwritten.size(); ++i) {
        places.push_back({ firstPlace + places.size(), base + data.size() });
        data += m_unwritten[i];
    }
    return true;
}

SyslogJournal::RewriteTicket SyslogJournal::BeginRewrite(bool durable)
{
    if (m_rewrite || m_path.isEmpty() || !m_file.isOpen() || m_reading)
        return {};
    QByteArray data;
    std::deque<Place> places;
    if (!UnsettledLines(0, 0, 0, data, places)) {
        RewriteFailed();
        return {};
    }
    PendingRewrite& rewrite = m_rewrite.emplace();
    rewrite.file.setFileName(m_path + QStringLiteral(".new"));
    if (!rewrite.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_lastError = rewrite.file.errorString();
        RewriteFailed();
        return {};
    }
    RewriteTicket ticket;
    QString why;
    if (writeAll(rewrite.file.handle(), data.constData(), data.size(), why)) {
        ticket.fd = ::fcntl(rewrite.file.handle(), F_DUPFD_CLOEXEC, 0);
        if (ticket.fd < 0)
            why = systemError(errno);
    }
    if (ticket.fd < 0) {
        m_lastError = why;
        RewriteFailed();
        return {};
    }
    ticket.id = rewrite.id = ++m_rewriteIds;
    rewrite.durable = durable;
    rewrite.givenAtBegin = m_given;
    rewrite.places = std::move(places);
    rewrite.end = data.size();
    return ticket;
}

void SyslogJournal::RewriteFailed()
{
    m_compactAgainAt = m_settled + CompactAboveSettledRows;
    DropRewrite();
}

void SyslogJournal::DropRewrite()
{
    if (!m_rewrite)
        return;
    m_rewrite->file.close();
    QFile::remove(m_rewrite->file.fileName());
    m_rewrite.reset();
}

bool SyslogJournal::EndRewrite(const RewriteTicket& ticket, int result, int error)
{
    // Overtaken (a file gone from its path written anew, a close).
    if (ticket.fd < 0 || !m_rewrite || ticket.id != m_rewrite->id)
        return false;
    if (result != 0) {
        m_lastError = systemError(error);
        RewriteFailed();
        return false;
    }
    if (UnsettledRows() == 0 && !m_behind) {
        // Every row was settled meanwhile and the file cut: nothing to
        // compact.
        DropRewrite();
        return true;
    }
    PendingRewrite& rewrite = *m_rewrite;
    // The unsettled rows now are the last of the new file's rows, then the
    // rows given since it was begun (those settled already go).
    const std::size_t unsettled = UnsettledRows();
    const std::size_t givenSince = std::min(m_given - rewrite.givenAtBegin, unsettled);
    const std::size_t held = rewrite.places.size();
    const std::size_t settledOfHeld = held - std::min(held, unsettled - givenSince);
    QByteArray tail;
    std::deque<Place> added;
    if (!UnsettledLines(unsettled - givenSince, held, rewrite.end, tail, added)) {
        RewriteFailed();
        return false;
    }
    if (settledOfHeld > 0)
        tail += QByteArray("D\t") + QByteArray::number(qulonglong(settledOfHeld)) + '\n';
    const QByteArray fresh = QFile::encodeName(rewrite.file.fileName());
    if (!writeAll(rewrite.file.handle(), tail.constData(), tail.size(), m_lastError)) {
        RewriteFailed();
        return false;
    }
    // The file may have been taken away meanwhile: the new one holds every
    // row and takes its place all the same, and the next check says so.
    const QString found = FileFound();
    if (std::rename(fresh.constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_lastError = systemError(errno);
        RewriteFailed();
        return false;
    }
    m_foundAtRewrite = found;
    std::deque<Place> places(rewrite.places.begin() + qsizetype(settledOfHeld), rewrite.places.end());
    places.insert(places.end(), added.begin(), added.end());
    const std::size_t rows = held + added.size();
    const qint64 synced = rewrite.end;
    const qint64 end = rewrite.end + tail.size();
    const bool durable = rewrite.durable;
    rewrite.file.close();
    m_rewrite.reset();
    m_file.close();
    if (qor::openRegularFile(m_path, m_file, JournalMode, &m_lastError) != qor::RegularFileRead::Read)
        return false;
    ++m_generation;
    m_rows = rows;
    m_settled = settledOfHeld;
    m_end = end;
    // What was copied on after the sync is made durable by the next one.
    m_durableEnd = durable ? synced : 0;
    m_unsettled = std::move(places);
    m_unwritten.clear();
    m_dirty = !durable || end > synced;
    m_behind = false;
    m_compactAgainAt = 0;
    return true;
}

bool SyslogJournal::AppendRowTo(const QString& path, const CSyslogItem& item, QString* error)
{
    return AppendLineTo(path, RowLine(item).chopped(1), error);
}

bool SyslogJournal::AppendLineTo(const QString& path, const QByteArray& line, QString* error)
{
    // Opening a FIFO to write waits for a reader: only a regular file is
    // written.
    QFile file;
    if (qor::openRegularFile(path, file, QIODevice::WriteOnly | QIODevice::Append, error) != qor::RegularFileRead::Read)
        return false;
    const QByteArray bytes = line + '\n';
    QString why;
    const bool ok = writeAll(file.handle(), bytes.constData(), bytes.size(), why) && file.flush();
    if (ok && ::fdatasync(file.handle()) != 0)
        why = systemError(errno);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty() && ok;
}
