#include "SyslogJournal.h"

#include "RegularFile.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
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

// A file of the journal: its id, the times its rows were written anew,
// its path.
struct FileName {
    quint64 id = 0;
    quint64 gen = 0;
    QString path;
};

// Ends the name of a segment's file while it is written anew, until it is
// whole and durable: no open reads it as a segment, so a kill meanwhile
// leaves the generation it was to replace in force.
const QLatin1String PartSuffix(".part");

// The files of the journal at path, the highest generation of each id, in
// order; the files that hold nothing that counts (the older generations of
// an id, a renewal a kill cut short) go to stale.
std::vector<FileName> listFiles(const QString& path, QStringList* stale = nullptr)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QString name = info.fileName();
    std::vector<FileName> all;
    for (const QString& entry :
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entry.startsWith(name))
            continue;
        QString rest = entry.mid(name.size());
        const bool part = rest.endsWith(PartSuffix);
        if (part)
            rest.chop(PartSuffix.size());
        const QStringList parts = rest.split(QLatin1Char('.'));
        // "" (the journal of one file), ".<id>" or ".<id>.<gen>"; a
        // renewal's ".<id>.<gen>.part".
        if (part && parts.size() != 3)
            continue;
        FileName file;
        bool ok = parts.size() == 1 && parts[0].isEmpty();
        if (!ok && parts.size() >= 2 && parts.size() <= 3 && parts[0].isEmpty()) {
            ok = true;
            for (qsizetype i = 1; i < parts.size(); ++i) {
                bool digits = !parts[i].isEmpty();
                for (QChar c : parts[i])
                    digits = digits && c.isDigit() && c.unicode() < 128;
                ok = ok && digits;
            }
            if (ok) {
                file.id = parts[1].toULongLong(&ok);
                if (ok && parts.size() == 3)
                    file.gen = parts[2].toULongLong(&ok);
            }
        }
        if (!ok)
            continue;
        file.path = dir.filePath(entry);
        if (part) {
            if (stale)
                *stale << file.path;
            continue;
        }
        all.push_back(file);
    }
    std::sort(all.begin(), all.end(),
        [](const FileName& a, const FileName& b) { return a.id != b.id ? a.id < b.id : a.gen < b.gen; });
    std::vector<FileName> files;
    for (const FileName& file : all) {
        if (!files.empty() && files.back().id == file.id) {
            if (stale)
                *stale << files.back().path;
            files.back() = file;
        } else {
            files.push_back(file);
        }
    }
    return files;
}

// Writes a segment anew: its lines to a new file, made as the journal's
// files are, that takes its path once whole; the older files of its id go
// once it holds them.
struct RenewedFile {
    int fd = -1;
    QString error;
};

} // namespace

SyslogJournal::SyslogJournal()
    : m_sync(::fdatasync)
    , m_alive(std::make_shared<bool>(true))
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

void SyslogJournal::setThreads(Post disk, Post back)
{
    m_disk = std::move(disk);
    m_back = std::move(back);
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

QString SyslogJournal::SegmentPath(quint64 id, quint64 gen) const
{
    if (id == 0 && gen == 0)
        return m_path;
    QString path = m_path + QStringLiteral(".%1").arg(id, 8, 10, QLatin1Char('0'));
    if (gen > 0)
        path += QStringLiteral(".%1").arg(gen);
    return path;
}

int SyslogJournal::OpenFile(const QString& path, QString* error)
{
    // Every file of the journal is opened alike: a regular file, never
    // through a link, never waiting on a FIFO.
    QFile file;
    if (qor::openRegularFile(
            path, file, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, error, qor::LinkRule::Refuse)
        != qor::RegularFileRead::Read)
        return -1;
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 && error)
        *error = systemError(errno);
    return fd;
}

void SyslogJournal::OnDisk(std::function<void()> job)
{
    if (m_disk)
        m_disk(std::move(job));
    else
        job();
}

SyslogJournal::Post SyslogJournal::BackWay() const
{
    if (m_back)
        return m_back;
    return [](std::function<void()> job) { job(); };
}

QStringList SyslogJournal::Files(const QString& path)
{
    QStringList paths;
    for (const FileName& file : listFiles(path))
        paths << file.path;
    return paths;
}

bool SyslogJournal::ReadRows(const QString& path, std::vector<CSyslogItem>& rows, QString* error)
{
    ReadTicket ticket;
    for (const FileName& file : listFiles(path)) {
        QFile opened;
        const qor::RegularFileRead read
            = qor::openRegularFile(file.path, opened, QIODevice::ReadOnly, error, qor::LinkRule::Refuse);
        if (read == qor::RegularFileRead::Missing)
            continue;
        if (read != qor::RegularFileRead::Read) {
            for (const ReadTicket::File& taken : ticket.files)
                ::close(taken.fd);
            return false;
        }
        ticket.files.push_back({ ::fcntl(opened.handle(), F_DUPFD_CLOEXEC, 0), file.id });
    }
    Backlog backlog = ReadBacklog(ticket);
    if (!backlog.read) {
        if (error)
            *error = backlog.error;
        return false;
    }
    rows.insert(rows.end(), std::make_move_iterator(backlog.rows.begin()), std::make_move_iterator(backlog.rows.end()));
    return true;
}

bool SyslogJournal::Open(
    const QString& path, std::vector<CSyslogItem>& unsettled, QString* error, std::vector<QByteArray>* unreadable)
{
    if (!OpenForAppend(path, error))
        return false;
    Backlog backlog = ReadBacklog(BeginRead(), m_sync);
    if (!TakeBacklog(backlog, error))
        return false;
    unsettled.insert(
        unsettled.end(), std::make_move_iterator(backlog.rows.begin()), std::make_move_iterator(backlog.rows.end()));
    if (unreadable)
        unreadable->insert(unreadable->end(), backlog.unreadable.begin(), backlog.unreadable.end());
    return true;
}

bool SyslogJournal::OpenForAppend(const QString& path, QString* error)
{
    Close();
    m_alive = std::make_shared<bool>(true);
    m_path = path;
    m_settleWhileReading = 0;
    m_settledTotal = 0;
    m_firstMark = 0;
    m_nextId = 1;
    m_renewing = 0;
    m_lastError.clear();
    QStringList stale;
    for (const FileName& file : listFiles(path, &stale)) {
        Segment segment;
        segment.id = file.id;
        segment.gen = file.gen;
        segment.fd = OpenFile(file.path, error);
        if (segment.fd < 0) {
            Close();
            return false;
        }
        m_segments.push_back(segment);
        m_nextId = std::max(m_nextId, file.id + 1);
    }
    // A generation overtaken by a later one, or a renewal a kill cut
    // short, holds nothing that counts.
    for (const QString& file : stale)
        OnDisk([file] { QFile::remove(file); });
    // The rows given from now on go to a segment of their own, after the
    // files found; made here, before any is given.
    Segment current;
    current.id = m_nextId++;
    current.fd = OpenFile(SegmentPath(current.id, 0), error);
    if (current.fd < 0) {
        Close();
        return false;
    }
    m_segments.push_back(current);
    m_open = true;
    m_reading = true;
    AskSpare();
    return true;
}

SyslogJournal::ReadTicket SyslogJournal::BeginRead()
{
    ReadTicket ticket;
    if (!m_reading)
        return ticket;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i)
        ticket.files.push_back({ ::fcntl(m_segments[i].fd, F_DUPFD_CLOEXEC, 0), m_segments[i].id });
    return ticket;
}

SyslogJournal::Backlog SyslogJournal::ReadBacklog(const ReadTicket& ticket, const std::function<int(int)>& sync)
{
    Backlog backlog;
    backlog.read = true;
    for (const ReadTicket::File& file : ticket.files) {
        struct stat info {
        };
        QByteArray data;
        if (file.fd >= 0 && sync)
            sync(file.fd);
        bool ok = file.fd >= 0 && ::fstat(file.fd, &info) == 0;
        if (ok) {
            data.resize(qsizetype(info.st_size));
            ok = readAt(file.fd, data.data(), data.size(), 0);
        }
        const int error = errno;
        if (file.fd >= 0)
            ::close(file.fd);
        if (!ok) {
            if (backlog.read)
                backlog.error = file.fd < 0 ? QStringLiteral("the journal is not open") : systemError(error);
            backlog.read = false;
            continue;
        }
        SegmentRead read;
        read.id = file.id;
        read.size = data.size();
        // Each place holds a row, or the line that stood for one; the mark
        // counts places.
        struct Line {
            qsizetype start;
            qsizetype end;
        };
        std::vector<Line> places;
        std::size_t settled = 0;
        qsizetype start = 0;
        for (qsizetype end = data.indexOf('\n'); end >= 0; start = end + 1, end = data.indexOf('\n', start)) {
            read.validEnd = end + 1;
            read.last = data.mid(start, end + 1 - start);
            if (data.at(start) == 'D' && end - start > 2 && data.at(start + 1) == '\t') {
                bool isCount = false;
                const qulonglong count
                    = QByteArrayView(data.constData() + start + 2, end - start - 2).toULongLong(&isCount);
                if (isCount && count <= places.size()) {
                    settled = qMax<std::size_t>(settled, std::size_t(count));
                    continue;
                }
            }
            // A damaged line counts as a row: had it been a settled line,
            // a row is written twice, never lost.
            places.push_back({ start, end });
        }
        // A last line a crash cut short may be a row queued but never
        // written: it is set aside with the rest. A settled line cut short
        // was begun after its rows were in the database: it settles the
        // fewest rows past the last whole mark that its digits can stand
        // for.
        const QByteArray tail = data.mid(read.validEnd);
        const std::optional<std::size_t> torn = tornSettledCount(tail, settled, places.size());
        if (torn)
            settled = *torn;
        for (std::size_t i = settled; i < places.size(); ++i) {
            const QByteArray line = data.mid(places[i].start, places[i].end - places[i].start);
            CSyslogItem item;
            if (!ParseRow(line, item)) {
                // Past the mark: its row may never have reached the
                // database. Before it, it did.
                read.damaged.push_back(i);
                if (!line.isEmpty())
                    backlog.unreadable.push_back(line);
            } else {
                ++read.rows;
                backlog.rows.push_back(std::move(item));
            }
        }
        if (!torn && !tail.isEmpty())
            backlog.unreadable.push_back(tail);
        read.places = places.size();
        read.mark = settled;
        backlog.segments.push_back(std::move(read));
    }
    return backlog;
}

bool SyslogJournal::TakeBacklog(Backlog& backlog, QString* error)
{
    if (!m_reading)
        return m_open;
    m_reading = false;
    if (!backlog.read) {
        if (error)
            *error = backlog.error;
        Close();
        return false;
    }
    for (const SegmentRead& read : backlog.segments) {
        auto it = std::find_if(
            m_segments.begin(), m_segments.end(), [&](const Segment& segment) { return segment.id == read.id; });
        if (it == m_segments.end())
            continue;
        if (it == m_segments.begin())
            m_firstMark = read.mark;
        it->markBase = read.mark;
        it->damaged = read.damaged;
        it->rows = read.rows;
        it->durable = read.rows;
        it->end = read.validEnd;
        it->last = read.last;
        // A last line a crash cut short goes, so that a mark written after
        // it does not run into it.
        if (read.size > read.validEnd && ::ftruncate(it->fd, read.validEnd) != 0)
            m_lastError = systemError(errno);
    }
    if (m_settleWhileReading > 0)
        Settle(std::exchange(m_settleWhileReading, 0));
    RemoveSettled();
    return true;
}

void SyslogJournal::Close()
{
    if (m_open && !m_reading)
        Sync(true);
    *m_alive = false;
    for (Segment& segment : m_segments) {
        if (segment.fd >= 0)
            ::close(segment.fd);
    }
    m_segments.clear();
    if (m_spare) {
        ::close(m_spare->second);
        QFile::remove(SegmentPath(m_spare->first, 0));
        m_spare.reset();
    }
    m_spareAsked = false;
    m_open = false;
    m_reading = false;
    m_renewing = 0;
    for (auto& done : std::exchange(m_renewed, {}))
        done();
}

bool SyslogJournal::WriteTo(Segment& segment, const QByteArray& line)
{
    if (segment.fd < 0 || segment.lost)
        return false;
    if (writeAll(segment.fd, line.constData(), line.size(), m_lastError)) {
        segment.end += line.size();
        segment.last = line;
        segment.dirty = true;
        return true;
    }
    // A line cut short by the failure goes; cutting needs no space.
    if (::ftruncate(segment.fd, segment.end) != 0) {
        // The file now ends in a part of a line: its rows are written anew.
        LoseSegment(segment);
    }
    return false;
}

void SyslogJournal::AskSpare()
{
    if (m_spare || m_spareAsked || !m_disk || !m_open)
        return;
    m_spareAsked = true;
    const quint64 id = m_nextId++;
    const QString path = SegmentPath(id, 0);
    OnDisk([this, alive = m_alive, back = BackWay(), id, path] {
        QString error;
        const int fd = OpenFile(path, &error);
        back([this, alive, id, path, fd, error] {
            if (!*alive) {
                if (fd >= 0) {
                    ::close(fd);
                    QFile::remove(path);
                }
                return;
            }
            m_spareAsked = false;
            if (fd < 0) {
                m_lastError = error;
                return;
            }
            TakeSpare(id, fd);
        });
    });
}

void SyslogJournal::TakeSpare(quint64 id, int fd)
{
    const Segment& current = m_segments.back();
    if (id < current.id && !(current.fd < 0 && current.rows == 0)) {
        // Made before the current one: rows in it would be read before
        // the current one's.
        ::close(fd);
        OnDisk([path = SegmentPath(id, 0)] { QFile::remove(path); });
        AskSpare();
        return;
    }
    if (current.fd < 0 && current.rows == 0) {
        // The current one has no file yet and no row: the spare takes its
        // place.
        m_segments.pop_back();
        Segment segment;
        segment.id = id;
        segment.fd = fd;
        m_segments.push_back(segment);
        AskSpare();
        return;
    }
    m_spare.emplace(id, fd);
}

void SyslogJournal::NextCurrent()
{
    const quint64 lastId = m_segments.empty() ? 0 : m_segments.back().id;
    Segment segment;
    if (m_spare && m_spare->first > lastId) {
        segment.id = m_spare->first;
        segment.fd = m_spare->second;
        m_spare.reset();
    } else {
        if (m_spare) {
            ::close(m_spare->second);
            OnDisk([path = SegmentPath(m_spare->first, 0)] { QFile::remove(path); });
            m_spare.reset();
        }
        segment.id = m_nextId++;
        // Without a disk's runner the caller may wait: the file is made
        // here. With one, the rows go to a segment without a file until
        // the next is made, and are written anew.
        if (!m_disk)
            segment.fd = OpenFile(SegmentPath(segment.id, 0), &m_lastError);
        segment.lost = segment.fd < 0;
    }
    m_segments.push_back(segment);
    AskSpare();
}

bool SyslogJournal::Append(const CSyslogItem& item)
{
    if (!m_open)
        return false;
    if (m_segments.back().end >= m_segmentBytes && !m_segments.back().lost && (m_spare || !m_disk))
        NextCurrent();
    Segment& current = m_segments.back();
    ++current.rows;
    if (current.lost)
        return false;
    if (WriteTo(current, RowLine(item)))
        return true;
    // The segment ends at its last whole line; the row goes to the next,
    // without a file until it is written anew (a segment that could not
    // be cut back is lost with it).
    if (!current.lost) {
        --current.rows;
        Segment next;
        next.id = m_nextId++;
        next.lost = true;
        next.rows = 1;
        m_segments.push_back(next);
    }
    return false;
}

std::size_t SyslogJournal::MarkOf(const Segment& segment) const
{
    std::size_t mark = segment.markBase + segment.settled;
    for (std::size_t damaged : segment.damaged) {
        if (damaged > mark)
            break;
        ++mark;
    }
    return mark;
}

void SyslogJournal::WriteMark(Segment& segment)
{
    if (segment.lost || segment.fd < 0 || segment.written == segment.settled)
        return;
    if (WriteTo(segment, QByteArray("D\t") + QByteArray::number(qulonglong(MarkOf(segment))) + '\n'))
        segment.written = segment.settled;
}

bool SyslogJournal::Settle(std::size_t count)
{
    if (!m_open || count == 0)
        return true;
    if (m_reading) {
        // The rows settled are the backlog's, not yet taken in.
        m_settleWhileReading += count;
        return true;
    }
    bool written = true;
    for (Segment& segment : m_segments) {
        if (count == 0)
            break;
        const std::size_t taken = std::min(count, segment.rows - segment.settled);
        if (taken == 0)
            continue;
        segment.settled += taken;
        m_settledTotal += taken;
        count -= taken;
        if (!segment.renewing) {
            WriteMark(segment);
            written = written && (segment.lost || segment.written == segment.settled);
        }
    }
    RemoveSettled();
    return written;
}

void SyslogJournal::RemoveSettled()
{
    // The current segment stays; one written anew stays until its file is.
    for (std::size_t i = 0; i + 1 < m_segments.size();) {
        Segment& segment = m_segments[i];
        if (segment.settled == segment.rows && !segment.renewing) {
            Remove(segment);
            m_segments.erase(m_segments.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
}

void SyslogJournal::Remove(Segment& segment)
{
    QStringList paths;
    for (quint64 gen = 0; gen <= segment.gen; ++gen)
        paths << SegmentPath(segment.id, gen);
    const int fd = std::exchange(segment.fd, -1);
    // Removing a large file waits on the disk: not here.
    OnDisk([paths, fd] {
        for (const QString& path : paths)
            ::unlink(QFile::encodeName(path).constData());
        if (fd >= 0)
            ::close(fd);
    });
}

void SyslogJournal::LoseSegment(Segment& segment)
{
    segment.lost = true;
    segment.durable = 0;
    if (segment.fd >= 0)
        ::close(std::exchange(segment.fd, -1));
    if (&segment == &m_segments.back())
        NextCurrent();
}

SyslogJournal::SyncTicket SyslogJournal::BeginSync(bool whole)
{
    SyncTicket ticket;
    for (Segment& segment : m_segments) {
        if (segment.lost || segment.fd < 0 || !(segment.dirty || (whole && segment.durable < segment.rows)))
            continue;
        const int fd = ::fcntl(segment.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            m_lastError = systemError(errno);
            continue;
        }
        ticket.files.push_back({ fd, segment.id, segment.gen, segment.rows });
        segment.dirty = false;
    }
    return ticket;
}

void SyslogJournal::SyncFiles(SyncTicket& ticket, const std::function<int(int)>& sync)
{
    for (SyncTicket::File& file : ticket.files) {
        file.result = sync(file.fd);
        file.error = errno;
        ::close(file.fd);
    }
}

void SyslogJournal::EndSync(const SyncTicket& ticket)
{
    for (const SyncTicket::File& file : ticket.files) {
        auto it = std::find_if(m_segments.begin(), m_segments.end(),
            [&](const Segment& segment) { return segment.id == file.id && segment.gen == file.gen; });
        // Written anew or removed since: the answer tells nothing of it.
        if (it == m_segments.end() || it->lost)
            continue;
        if (file.result == 0) {
            it->durable = std::max(it->durable, file.rows);
            continue;
        }
        // What reached the disk is not known after a failed sync: the rows
        // are written anew.
        m_lastError = systemError(file.error);
        LoseSegment(*it);
    }
}

bool SyslogJournal::Sync(bool whole)
{
    SyncTicket ticket = BeginSync(whole);
    SyncFiles(ticket, m_sync);
    EndSync(ticket);
    return std::all_of(
        ticket.files.begin(), ticket.files.end(), [](const SyncTicket::File& file) { return file.result == 0; });
}

QString SyslogJournal::FoundAt(const Segment& segment) const
{
    struct stat open {
    };
    struct stat atPath {
    };
    if (::fstat(segment.fd, &open) != 0)
        return {};
    if (::stat(QFile::encodeName(SegmentPath(segment.id, segment.gen)).constData(), &atPath) != 0)
        return QStringLiteral("removed or moved away");
    if (atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino)
        return QStringLiteral("replaced by another file");
    if (open.st_nlink == 0)
        return QStringLiteral("removed");
    // The journal is its files' one writer: one of another size, or whose
    // last line is not the last written, was cut or written over.
    if (open.st_size < segment.end)
        return QStringLiteral("cut or written over");
    if (open.st_size > segment.end)
        return QStringLiteral("written over");
    QByteArray last(segment.last.size(), Qt::Uninitialized);
    if (!last.isEmpty()
        && (!readAt(segment.fd, last.data(), last.size(), segment.end - last.size()) || last != segment.last))
        return QStringLiteral("written over");
    return {};
}

QString SyslogJournal::CheckFile()
{
    if (!m_open || m_reading)
        return {};
    QString found;
    // Losing the current segment adds the next: counted, not iterated.
    const std::size_t count = m_segments.size();
    for (std::size_t i = 0; i < count; ++i) {
        Segment& segment = m_segments[i];
        if (segment.lost || segment.fd < 0)
            continue;
        const QString what = FoundAt(segment);
        if (what.isEmpty())
            continue;
        if (found.isEmpty())
            found = what;
        LoseSegment(segment);
    }
    return found;
}

SyslogJournal::Lost SyslogJournal::LostRows() const
{
    Lost lost;
    if (!m_open || m_reading)
        return lost;
    std::size_t ordinal = m_settledTotal;
    for (const Segment& segment : m_segments) {
        const std::size_t unsettled = segment.rows - segment.settled;
        if (segment.lost && unsettled > 0) {
            if (!lost.any())
                lost.from = ordinal;
            lost.to = ordinal + unsettled;
        }
        ordinal += unsettled;
    }
    return lost;
}

void SyslogJournal::Renew(
    std::size_t first, const std::vector<CSyslogItem>& rows, std::function<void()> done, bool here)
{
    if (!m_open || m_reading) {
        if (done)
            done();
        return;
    }
    if (here) {
        // Renewals under way on the disk's runner are overtaken: a later
        // generation counts over theirs.
        for (Segment& segment : m_segments)
            segment.renewing = false;
        m_renewing = 0;
        for (auto& waiting : std::exchange(m_renewed, {}))
            waiting();
    }
    // Nothing more goes to a lost current segment once its rows are taken.
    if (m_segments.back().lost && m_segments.back().rows > m_segments.back().settled)
        NextCurrent();
    std::size_t ordinal = m_settledTotal;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i) {
        Segment& segment = m_segments[i];
        const std::size_t unsettled = segment.rows - segment.settled;
        const std::size_t from = ordinal;
        ordinal += unsettled;
        if (!segment.lost || segment.renewing || unsettled == 0 || from < first
            || from + unsettled - first > rows.size())
            continue;
        QByteArray data;
        QByteArray last;
        for (std::size_t k = 0; k < unsettled; ++k) {
            last = RowLine(rows[from - first + k]);
            data += last;
        }
        QStringList older;
        for (quint64 gen = 0; gen <= segment.gen; ++gen)
            older << SegmentPath(segment.id, gen);
        segment.gen += 1;
        segment.renewing = true;
        segment.markBase = 0;
        segment.damaged.clear();
        segment.rows = unsettled;
        segment.settled = 0;
        segment.written = 0;
        segment.durable = 0;
        ++m_renewing;
        const quint64 id = segment.id;
        const quint64 gen = segment.gen;
        const QString path = SegmentPath(id, gen);
        auto write = [path, older, data, sync = m_sync]() {
            // Written aside and given its name once whole and durable. One
            // a kill left would be appended to: it goes first.
            const QString partPath = path + PartSuffix;
            const QByteArray part = QFile::encodeName(partPath);
            ::unlink(part.constData());
            RenewedFile file;
            file.fd = OpenFile(partPath, &file.error);
            bool whole = file.fd >= 0 && writeAll(file.fd, data.constData(), data.size(), file.error);
            if (whole && sync(file.fd) != 0) {
                file.error = systemError(errno);
                whole = false;
            }
            if (whole && ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
                file.error = systemError(errno);
                whole = false;
            }
            if (!whole && file.fd >= 0) {
                ::close(std::exchange(file.fd, -1));
                ::unlink(part.constData());
            }
            // The file that held these rows goes (whatever is at its path
            // now would be read as rows at the next start).
            if (file.fd >= 0) {
                for (const QString& old : older)
                    ::unlink(QFile::encodeName(old).constData());
            }
            return file;
        };
        const qint64 end = data.size();
        if (here || !m_disk) {
            const RenewedFile file = write();
            Renewed(id, gen, file.fd, end, last, file.error);
        } else {
            OnDisk([this, alive = m_alive, back = BackWay(), write, id, gen, end, last] {
                const RenewedFile file = write();
                back([this, alive, file, id, gen, end, last] {
                    if (!*alive) {
                        if (file.fd >= 0)
                            ::close(file.fd);
                        return;
                    }
                    Renewed(id, gen, file.fd, end, last, file.error);
                });
            });
        }
    }
    if (!done)
        return;
    if (m_renewing == 0)
        done();
    else
        m_renewed.push_back(std::move(done));
}

void SyslogJournal::Renewed(quint64 id, quint64 gen, int fd, qint64 end, const QByteArray& last, const QString& error)
{
    auto it
        = std::find_if(m_segments.begin(), m_segments.end(), [&](const Segment& segment) { return segment.id == id; });
    if (it == m_segments.end() || it->gen != gen || !it->renewing) {
        // Overtaken (a later generation counts).
        if (fd >= 0)
            ::close(fd);
        return;
    }
    it->renewing = false;
    if (fd < 0) {
        m_lastError = error;
    } else {
        it->fd = fd;
        it->lost = false;
        it->end = end;
        it->last = last;
        it->dirty = true;
        // The rows settled while it was written.
        WriteMark(*it);
    }
    RemoveSettled();
    if (--m_renewing <= 0) {
        m_renewing = 0;
        for (auto& done : std::exchange(m_renewed, {}))
            done();
    }
}

std::size_t SyslogJournal::SettledRows() const
{
    return m_firstMark;
}

std::size_t SyslogJournal::UnsettledRows() const
{
    std::size_t rows = 0;
    for (const Segment& segment : m_segments)
        rows += segment.rows - segment.settled;
    return rows;
}

std::size_t SyslogJournal::DurableRows() const
{
    std::size_t rows = 0;
    for (const Segment& segment : m_segments) {
        if (!segment.lost && segment.durable > segment.settled)
            rows += segment.durable - segment.settled;
    }
    return rows;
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
    if (qor::openRegularFile(path, file, QIODevice::WriteOnly | QIODevice::Append, error, qor::LinkRule::Refuse)
        != qor::RegularFileRead::Read)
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
