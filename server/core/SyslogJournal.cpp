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

bool unescaped(QByteArrayView field, QString& text)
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
// an id, a renewal a kill cut short) go to stale, the entries at a
// journal's name that are no regular file to unusable.
std::vector<FileName> listFiles(
    const QString& path, QStringList* stale = nullptr, std::vector<FileName>* unusable = nullptr)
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
        // An entry that is no regular file (a directory, a link) holds no
        // rows: it is neither read nor taken for a generation of its id.
        struct stat info {
        };
        if (::lstat(QFile::encodeName(file.path).constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode)) {
            if (unusable)
                unusable->push_back(file);
            continue;
        }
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

// Reads the whole lines of a descriptor between two offsets, a block at a
// time: a file of any size costs a block of memory.
class LineReader
{
public:
    LineReader(int fd, qint64 from, qint64 to)
        : m_fd(fd)
        , m_pos(from)
        , m_to(to)
    {
    }
    // The next whole line, with its line feed, and where it begins; false
    // at the end.
    bool next(QByteArrayView& line, qint64& start)
    {
        for (;;) {
            const qsizetype feed = m_buffer.indexOf('\n', m_at);
            if (feed >= 0) {
                line = QByteArrayView(m_buffer.constData() + m_at, feed + 1 - m_at);
                start = m_pos + m_at;
                m_at = feed + 1;
                return true;
            }
            if (m_end)
                return false;
            m_buffer.remove(0, m_at);
            m_pos += m_at;
            m_at = 0;
            const qint64 from = m_pos + m_buffer.size();
            const qint64 wanted = std::min<qint64>(Block, m_to - from);
            if (wanted <= 0) {
                m_end = true;
                continue;
            }
            const qsizetype kept = m_buffer.size();
            m_buffer.resize(kept + qsizetype(wanted));
            ssize_t got = 0;
            do
                got = ::pread(m_fd, m_buffer.data() + kept, std::size_t(wanted), from);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                m_error = errno;
                got = 0;
            }
            m_buffer.resize(kept + qsizetype(got));
            if (got == 0)
                m_end = true;
        }
    }
    // At the end: the bytes after the last whole line.
    QByteArray tail() const { return m_buffer.mid(m_at); }
    int error() const { return m_error; }

private:
    static constexpr qint64 Block = qint64(1) << 20;
    int m_fd;
    qint64 m_pos;
    qint64 m_to;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_end = false;
    int m_error = 0;
};

// A settled line of a file: its count, when it is one.
std::optional<qulonglong> settledCount(QByteArrayView line)
{
    if (line.size() <= 3 || line.at(0) != 'D' || line.at(1) != '\t')
        return std::nullopt;
    bool isCount = false;
    const qulonglong count = line.sliced(2, line.size() - 3).toULongLong(&isCount);
    if (!isCount)
        return std::nullopt;
    return count;
}

// An entry at a journal's name that the journal cannot use (a directory, a
// link, a device) is taken out of its way: a directory of its own (empty)
// removed, anything else renamed aside, where no open reads it. Empty when
// there was none to take; else what was done.
QString clearEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {
    };
    if (::lstat(name.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode) && ::rmdir(name.constData()) == 0)
        return QStringLiteral("%1, a directory, is removed").arg(path);
    for (int n = 0; n < 1000; ++n) {
        const QString aside = path + QStringLiteral(".unusable") + (n ? QString::number(n) : QString());
        struct stat there {
        };
        if (::lstat(QFile::encodeName(aside).constData(), &there) == 0)
            continue;
        if (::rename(name.constData(), QFile::encodeName(aside).constData()) == 0)
            return QStringLiteral("%1, not a regular file, is set aside as %2").arg(path, aside);
        break;
    }
    return QStringLiteral("%1 is not a regular file and cannot be set aside (%2)")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Removes a file of the journal (or an entry in its way).
void removeEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && (errno == EISDIR || errno == EPERM))
        ::rmdir(name.constData());
}

} // namespace

// A lost segment written anew on the disk's thread: its rows from the
// descriptor the journal holds (as far as it can be trusted) and from
// memory, into a file of its own that takes its place once whole and
// durable.
struct SyslogJournal::RenewJob {
    quint64 id = 0;
    quint64 gen = 0;
    QString path;
    QStringList older;
    int fd = -1; // the lost file's, a descriptor of the job's own
    qint64 first = 0;
    qint64 trusted = 0;
    std::size_t skip = 0; // its rows settled when the job began
    std::size_t total = 0;
    std::size_t handed = 0;
    std::shared_ptr<const std::map<std::size_t, CSyslogItem>> held;
    std::function<int(int)> sync;
    // What it made.
    int out = -1;
    qint64 end = 0;
    qint64 handedEnd = 0;
    QByteArray last;
    std::size_t rows = 0;
    std::size_t gone = 0;
    QString error;
    QStringList notes;

    void run()
    {
        const QString partPath = path + PartSuffix;
        for (const QString& entry : { partPath, path }) {
            const QString note = clearEntry(entry);
            if (!note.isEmpty())
                notes << note;
        }
        const QByteArray part = QFile::encodeName(partPath);
        ::unlink(part.constData());
        out = OpenFile(partPath, &error);
        bool whole = out >= 0;
        std::optional<LineReader> reader;
        if (fd >= 0 && trusted > first)
            reader.emplace(fd, first, trusted);
        std::size_t fileRow = 0;
        bool fileEnd = !reader;
        QByteArray block;
        qint64 written = 0;
        for (std::size_t i = skip; i < total && whole; ++i) {
            // The file's rows are read in order, once.
            std::optional<CSyslogItem> row;
            while (!fileEnd && fileRow <= i) {
                QByteArrayView line;
                qint64 at = 0;
                if (!reader->next(line, at)) {
                    fileEnd = true;
                    break;
                }
                CSyslogItem parsed;
                if (!ParseRow(line.chopped(1), parsed))
                    continue;
                if (fileRow == i)
                    row = std::move(parsed);
                ++fileRow;
            }
            // What memory holds is what was given: a file overwritten in
            // place may hold other rows at its places.
            if (held) {
                const auto it = held->find(i);
                if (it != held->end())
                    row = it->second;
            }
            if (!row) {
                ++gone;
                continue;
            }
            last = RowLine(*row);
            block += last;
            ++rows;
            if (i + 1 == handed)
                handedEnd = written + block.size();
            if (block.size() >= (1 << 20)) {
                whole = writeAll(out, block.constData(), block.size(), error);
                written += block.size();
                block.clear();
            }
        }
        if (whole && !block.isEmpty()) {
            whole = writeAll(out, block.constData(), block.size(), error);
            written += block.size();
        }
        end = written;
        if (whole && sync(out) != 0) {
            error = systemError(errno);
            whole = false;
        }
        if (whole && ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
            error = systemError(errno);
            whole = false;
        }
        if (!whole && out >= 0) {
            ::close(std::exchange(out, -1));
            ::unlink(part.constData());
        }
        // The files that held these rows go (whatever is at their paths
        // now would be read as rows at the next start).
        if (out >= 0) {
            for (const QString& old : older)
                removeEntry(old);
        }
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
};

SyslogJournal::SyslogJournal()
    : m_sync(::fdatasync)
    , m_makeSpare(OpenFile)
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

void SyslogJournal::setMakeSpare(std::function<int(const QString&, QString*)> make)
{
    m_makeSpare = make ? std::move(make) : std::function<int(const QString&, QString*)>(OpenFile);
}

void SyslogJournal::setThreads(Post disk, Post back)
{
    m_disk = std::move(disk);
    m_back = std::move(back);
}

void SyslogJournal::Say(const QString& text)
{
    if (m_say)
        m_say(text);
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

bool SyslogJournal::ParseRow(QByteArrayView line, CSyslogItem& item)
{
    if (line.size() < 2 || line.at(0) != 'R' || line.at(1) != '\t')
        return false;
    CSyslogItem row;
    QString* targets[] = { &row.m_strController, &row.m_strUser, &row.m_strAction, &row.m_strContent, &row.m_strTime };
    qsizetype start = 2;
    for (int i = 0; i < 5; ++i) {
        const qsizetype tab = line.indexOf('\t', start);
        if ((i < 4) != (tab >= 0))
            return false;
        const qsizetype stop = tab >= 0 ? tab : line.size();
        if (!unescaped(line.sliced(start, stop - start), *targets[i]))
            return false;
        start = stop + 1;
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
    std::vector<std::unique_ptr<QFile>> opened;
    ScanTicket ticket;
    for (const FileName& file : listFiles(path)) {
        auto one = std::make_unique<QFile>();
        const qor::RegularFileRead read
            = qor::openRegularFile(file.path, *one, QIODevice::ReadOnly, error, qor::LinkRule::Refuse);
        if (read == qor::RegularFileRead::Missing)
            continue;
        if (read != qor::RegularFileRead::Read) {
            for (const ScanTicket::File& taken : ticket.files)
                ::close(taken.fd);
            return false;
        }
        ticket.files.push_back({ ::fcntl(one->handle(), F_DUPFD_CLOEXEC, 0), file.id });
        opened.push_back(std::move(one));
    }
    const Backlog backlog = ScanBacklog(ticket);
    if (!backlog.read) {
        if (error)
            *error = backlog.error;
        return false;
    }
    for (std::size_t i = 0; i < backlog.segments.size(); ++i) {
        const SegmentRead& read = backlog.segments[i];
        LineReader reader(opened[i]->handle(), read.first, read.validEnd);
        QByteArrayView line;
        qint64 at = 0;
        while (reader.next(line, at)) {
            CSyslogItem row;
            if (ParseRow(line.chopped(1), row))
                rows.push_back(std::move(row));
        }
    }
    return true;
}

bool SyslogJournal::Open(
    const QString& path, std::vector<CSyslogItem>& unsettled, QString* error, std::vector<QByteArray>* unreadable)
{
    if (!OpenForAppend(path, error))
        return false;
    Backlog backlog = ScanBacklog(BeginScan(), m_sync);
    if (!TakeBacklog(backlog, error))
        return false;
    if (unreadable)
        unreadable->insert(unreadable->end(), backlog.unreadable.begin(), backlog.unreadable.end());
    while (UnhandedRows() > 0) {
        ReadTicket ticket = BeginRead(UnhandedRows());
        ReadParts(ticket);
        std::vector<CSyslogItem> rows = EndRead(ticket);
        if (rows.empty())
            break;
        unsettled.insert(unsettled.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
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
    m_gone = 0;
    m_nextId = 1;
    m_renewing = 0;
    m_spareFailing = false;
    m_lastError.clear();
    QStringList stale;
    std::vector<FileName> unusable;
    for (const FileName& file : listFiles(path, &stale, &unusable)) {
        Segment segment;
        segment.id = file.id;
        segment.gen = file.gen;
        segment.tried = file.gen;
        segment.fd = OpenFile(file.path, error);
        if (segment.fd < 0) {
            Close();
            return false;
        }
        m_segments.push_back(segment);
        m_nextId = std::max(m_nextId, file.id + 1);
    }
    // An entry the journal cannot use (a directory a failed renewal left,
    // a link planted there) is taken out of the way and said: the journal
    // goes on with its files.
    for (const FileName& entry : unusable) {
        m_nextId = std::max(m_nextId, entry.id + 1);
        Say(QStringLiteral("The system log journal's entry %1").arg(clearEntry(entry.path)));
    }
    // A generation overtaken by a later one, or a renewal a kill cut
    // short, holds nothing that counts.
    for (const QString& file : stale)
        OnDisk([file] { removeEntry(file); });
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

SyslogJournal::ScanTicket SyslogJournal::BeginScan()
{
    ScanTicket ticket;
    if (!m_reading)
        return ticket;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i)
        ticket.files.push_back({ ::fcntl(m_segments[i].fd, F_DUPFD_CLOEXEC, 0), m_segments[i].id });
    return ticket;
}

SyslogJournal::Backlog SyslogJournal::ScanBacklog(const ScanTicket& ticket, const std::function<int(int)>& sync)
{
    Backlog backlog;
    backlog.read = true;
    for (const ScanTicket::File& file : ticket.files) {
        struct stat info {
        };
        if (file.fd >= 0 && sync)
            sync(file.fd);
        if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
            if (backlog.read)
                backlog.error = file.fd < 0 ? QStringLiteral("the journal is not open") : systemError(errno);
            backlog.read = false;
            if (file.fd >= 0)
                ::close(file.fd);
            continue;
        }
        SegmentRead read;
        read.id = file.id;
        read.size = qint64(info.st_size);
        // Each place holds a row, or the line that stood for one; the mark
        // counts places. The first pass finds the mark and keeps where
        // every 1024th place begins, the second reads from the mark on: a
        // file of any size is read a block at a time.
        constexpr std::size_t Every = 1024;
        std::vector<qint64> starts;
        std::size_t places = 0;
        std::size_t settled = 0;
        QByteArray tail;
        int error = 0;
        {
            LineReader reader(file.fd, 0, read.size);
            QByteArrayView line;
            qint64 at = 0;
            while (reader.next(line, at)) {
                read.validEnd = at + line.size();
                read.last = line.toByteArray();
                const std::optional<qulonglong> count = settledCount(line);
                if (count && *count <= places) {
                    settled = std::max<std::size_t>(settled, std::size_t(*count));
                    continue;
                }
                // A damaged line counts as a row: had it been a settled
                // line, a row is written twice, never lost.
                if (places % Every == 0)
                    starts.push_back(at);
                ++places;
            }
            tail = reader.tail();
            error = reader.error();
        }
        if (error != 0) {
            if (backlog.read)
                backlog.error = systemError(error);
            backlog.read = false;
            ::close(file.fd);
            continue;
        }
        // A last line a crash cut short may be a row queued but never
        // written: it is set aside with the rest. A settled line cut short
        // was begun after its rows were in the database: it settles the
        // fewest rows past the last whole mark that its digits can stand
        // for.
        const std::optional<std::size_t> torn = tornSettledCount(tail, settled, places);
        if (torn)
            settled = *torn;
        read.first = read.validEnd;
        if (settled < places) {
            std::size_t place = (settled / Every) * Every;
            LineReader reader(file.fd, starts[place / Every], read.validEnd);
            QByteArrayView line;
            qint64 at = 0;
            while (reader.next(line, at)) {
                const std::optional<qulonglong> count = settledCount(line);
                if (count && *count <= place)
                    continue;
                if (place == settled)
                    read.first = at;
                if (place >= settled) {
                    CSyslogItem item;
                    if (ParseRow(line.chopped(1), item)) {
                        ++read.rows;
                    } else {
                        // Past the mark: its row may never have reached
                        // the database. Before it, it did.
                        read.damaged.push_back(place);
                        if (line.size() > 1)
                            backlog.unreadable.push_back(line.chopped(1).toByteArray());
                    }
                }
                ++place;
            }
        }
        ::close(file.fd);
        if (!torn && !tail.isEmpty())
            backlog.unreadable.push_back(tail);
        read.mark = settled;
        backlog.rows += read.rows;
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
        it->filed = read.rows;
        it->durable = read.rows;
        it->first = read.first;
        it->handedEnd = read.first;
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
    // A line cut short by the failure goes; cutting needs no space. The
    // file up to its last whole line still holds its rows, and gives them
    // back when it is written anew.
    if (::ftruncate(segment.fd, segment.end) != 0)
        LoseSegment(segment, segment.end, Loss::Refused);
    return false;
}

void SyslogJournal::AskSpare()
{
    if (m_spare || m_spareAsked || !m_disk || !m_open)
        return;
    m_spareAsked = true;
    const quint64 id = m_nextId++;
    const QString path = SegmentPath(id, 0);
    OnDisk([this, alive = m_alive, back = BackWay(), make = m_makeSpare, id, path] {
        QString error;
        const QString cleared = clearEntry(path);
        const int fd = make(path, &error);
        back([this, alive, id, path, fd, error, cleared] {
            if (!*alive) {
                if (fd >= 0) {
                    ::close(fd);
                    QFile::remove(path);
                }
                return;
            }
            m_spareAsked = false;
            if (!cleared.isEmpty())
                Say(QStringLiteral("The system log journal's entry %1").arg(cleared));
            if (fd < 0) {
                // Asked for again at the next tick (Mend); said once.
                m_lastError = error;
                if (!m_spareFailing)
                    Say(QStringLiteral("The next file of the system log journal, %1, cannot be made (%2); it is "
                                       "asked for again at every tick")
                            .arg(path, error));
                m_spareFailing = true;
                return;
            }
            if (m_spareFailing)
                Say(QStringLiteral("The next file of the system log journal, %1, is made again").arg(path));
            m_spareFailing = false;
            TakeSpare(id, fd);
        });
    });
}

void SyslogJournal::TakeSpare(quint64 id, int fd)
{
    if (id < m_segments.back().id) {
        // Made before the current one: rows in it would be read before
        // the current one's.
        ::close(fd);
        OnDisk([path = SegmentPath(id, 0)] { QFile::remove(path); });
        AskSpare();
        return;
    }
    m_spare.emplace(id, fd);
    // A lost current segment takes rows into memory only until now.
    if (m_segments.back().lost)
        NextCurrent();
}

bool SyslogJournal::NextCurrent()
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
        // With a disk's runner the next file is made there: the current
        // one goes on until it is.
        if (m_disk) {
            AskSpare();
            return false;
        }
        segment.id = m_nextId++;
        segment.fd = OpenFile(SegmentPath(segment.id, 0), &m_lastError);
        if (segment.fd < 0)
            return false;
    }
    segment.tried = 0;
    m_segments.push_back(segment);
    AskSpare();
    return true;
}

bool SyslogJournal::Append(const CSyslogItem& item, bool handed)
{
    if (!m_open)
        return false;
    if (m_segments.back().end >= m_segmentBytes && !m_segments.back().lost && (m_spare || !m_disk))
        NextCurrent();
    Segment& current = m_segments.back();
    const std::size_t place = current.rows++;
    if (handed)
        ++current.handed;
    if (!current.lost && WriteTo(current, RowLine(item))) {
        current.filed = current.rows;
        if (handed)
            current.handedEnd = current.end;
        return true;
    }
    // The disk refused it: the row waits in memory, and the segment is
    // written anew, file and memory, once a next one takes the rows.
    if (!current.lost)
        LoseSegment(current, current.end, Loss::Refused);
    Held(current)->emplace(place, item);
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
    if (segment.lost || segment.renewing || segment.fd < 0 || segment.written == segment.settled)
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
        if (segment.handed < segment.settled) {
            // Rows settled that were never handed (a caller of its own):
            // where they end is found again by reading.
            segment.handed = segment.settled;
            segment.handedEnd = -1;
        }
        m_settledTotal += taken;
        count -= taken;
        if (segment.held) {
            // Settled rows are never written anew.
            auto& held = *Held(segment);
            held.erase(held.begin(), held.lower_bound(segment.settled));
        }
        WriteMark(segment);
        written = written && (segment.lost || segment.renewing || segment.written == segment.settled);
    }
    RemoveSettled();
    return written;
}

std::map<std::size_t, CSyslogItem>* SyslogJournal::Held(Segment& segment)
{
    // A renewal under way reads the map it was given: a change makes
    // another.
    if (!segment.held)
        segment.held = std::make_shared<std::map<std::size_t, CSyslogItem>>();
    else if (segment.held.use_count() > 1)
        segment.held = std::make_shared<std::map<std::size_t, CSyslogItem>>(*segment.held);
    return segment.held.get();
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
    for (quint64 gen = 0; gen <= std::max(segment.gen, segment.tried); ++gen)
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

void SyslogJournal::LoseSegment(Segment& segment, qint64 trusted, Loss how)
{
    // The descriptor stays: it gives back what its bytes still hold. A file
    // still in its place (one the disk refused a row or a sync) keeps what
    // a sync made durable until it is written anew; one that refused a row
    // only is still synced, so that the rows it holds (read again at the
    // next start) are counted as kept.
    segment.lost = true;
    segment.syncable = how == Loss::Refused;
    if (how == Loss::Changed)
        segment.durable = 0;
    segment.trusted = std::clamp(trusted, segment.first, segment.end);
    // Rows the caller holds that the file cannot give back are asked of
    // it; those it does not hold are lost with the file.
    segment.wants = segment.trusted < segment.end && segment.handed > segment.settled;
    // Without a disk's runner the caller may wait: the next is made here.
    if (!m_disk && &segment == &m_segments.back())
        NextCurrent();
}

SyslogJournal::SyncTicket SyslogJournal::BeginSync(bool whole)
{
    SyncTicket ticket;
    for (Segment& segment : m_segments) {
        if ((segment.lost && !segment.syncable) || segment.renewing || segment.fd < 0
            || !(segment.dirty || (whole && segment.durable < segment.filed)))
            continue;
        const int fd = ::fcntl(segment.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            m_lastError = systemError(errno);
            continue;
        }
        ticket.files.push_back({ fd, segment.id, segment.gen, segment.filed });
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
        // Written anew or removed since, or lost otherwise than by a refused
        // row: the answer tells nothing of it.
        if (it == m_segments.end() || (it->lost && !it->syncable) || it->renewing)
            continue;
        if (file.result == 0) {
            it->durable = std::max(it->durable, std::min(file.rows, it->filed));
            continue;
        }
        // What reached the disk is not known after a failed sync: the rows
        // are written anew (the page cache still gives them back).
        m_lastError = systemError(file.error);
        if (it->lost)
            it->syncable = false;
        else
            LoseSegment(*it, it->end, Loss::Unsynced);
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

QString SyslogJournal::FoundAt(const Segment& segment, qint64& trusted) const
{
    struct stat open {
    };
    struct stat atPath {
    };
    trusted = segment.end;
    if (::fstat(segment.fd, &open) != 0)
        return {};
    // What the descriptor still holds: all of it while its size and last
    // line are the ones written; a file cut (or an older copy written over
    // it: this one's beginning) up to its size; nothing of a file written
    // over in place.
    const auto lastLineHolds = [&] {
        QByteArray last(segment.last.size(), Qt::Uninitialized);
        return last.isEmpty()
            || (qint64(open.st_size) >= segment.end
                && readAt(segment.fd, last.data(), last.size(), segment.end - last.size()) && last == segment.last);
    };
    const auto heldBytes = [&] {
        if (qint64(open.st_size) < segment.end)
            return qint64(open.st_size);
        return lastLineHolds() ? segment.end : segment.first;
    };
    const QString path = SegmentPath(segment.id, segment.gen);
    const auto found = [&](const QString& what) {
        trusted = heldBytes();
        return QStringLiteral("%1 was %2").arg(path, what);
    };
    if (::stat(QFile::encodeName(path).constData(), &atPath) != 0)
        return found(QStringLiteral("removed or moved away"));
    if (atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino)
        return found(QStringLiteral("replaced by another file"));
    if (open.st_nlink == 0)
        return found(QStringLiteral("removed"));
    // The journal is its files' one writer: one of another size, or whose
    // last line is not the last written, was cut or written over.
    if (qint64(open.st_size) < segment.end)
        return found(QStringLiteral("cut or written over"));
    if (qint64(open.st_size) > segment.end || !lastLineHolds())
        return found(QStringLiteral("written over"));
    return {};
}

QString SyslogJournal::CheckFile()
{
    if (!m_open || m_reading)
        return {};
    QString found;
    for (Segment& segment : m_segments) {
        // One that refused a row is still counted on for the rows it holds.
        if ((segment.lost && !segment.syncable) || segment.renewing || segment.fd < 0)
            continue;
        qint64 trusted = 0;
        const QString what = FoundAt(segment, trusted);
        if (what.isEmpty())
            continue;
        if (found.isEmpty())
            found = what;
        LoseSegment(segment, trusted, Loss::Changed);
    }
    return found;
}

void SyslogJournal::Mend()
{
    if (!m_open || m_reading)
        return;
    // A spare the disk could not make is asked for again.
    AskSpare();
    // A lost current segment gives way to the next, once there is one.
    if (m_segments.back().lost && (m_spare || !m_disk))
        NextCurrent();
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i) {
        Segment& segment = m_segments[i];
        if (segment.lost && !segment.renewing && !segment.wants && segment.rows > segment.settled)
            StartRenewal(segment, false);
    }
    RemoveSettled();
}

SyslogJournal::Lost SyslogJournal::WantedRows() const
{
    Lost lost;
    if (!m_open || m_reading)
        return lost;
    std::size_t ordinal = m_settledTotal;
    for (const Segment& segment : m_segments) {
        const std::size_t unsettled = segment.rows - segment.settled;
        if (segment.lost && segment.wants && !segment.renewing && segment.handed > segment.settled) {
            if (!lost.any())
                lost.from = ordinal;
            lost.to = ordinal + (segment.handed - segment.settled);
        }
        ordinal += unsettled;
    }
    return lost;
}

void SyslogJournal::Renew(std::size_t first, const std::vector<CSyslogItem>& rows, std::function<void()> done, bool here)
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
    // The lost segments take the rows of theirs that the caller holds.
    std::size_t ordinal = m_settledTotal;
    for (Segment& segment : m_segments) {
        const std::size_t from = ordinal;
        ordinal += segment.rows - segment.settled;
        if (!segment.lost || segment.renewing || !segment.wants)
            continue;
        segment.wants = false;
        auto& held = *Held(segment);
        for (std::size_t place = segment.settled; place < segment.handed; ++place) {
            const std::size_t at = from + (place - segment.settled);
            if (at >= first && at - first < rows.size())
                held.insert_or_assign(place, rows[at - first]);
        }
    }
    if (here) {
        // Nothing follows: every lost segment, the current one too, is
        // written anew here.
        for (Segment& segment : m_segments) {
            if (segment.lost && segment.rows > segment.settled)
                StartRenewal(segment, true);
        }
        RemoveSettled();
    } else {
        Mend();
    }
    WhenRenewed(std::move(done));
}

void SyslogJournal::WhenRenewed(std::function<void()> done)
{
    if (!done)
        return;
    if (m_renewing == 0)
        done();
    else
        m_renewed.push_back(std::move(done));
}

void SyslogJournal::StartRenewal(Segment& segment, bool here)
{
    auto job = std::make_shared<RenewJob>();
    job->id = segment.id;
    job->gen = std::max(segment.gen, segment.tried) + 1;
    segment.tried = job->gen;
    job->path = SegmentPath(segment.id, job->gen);
    for (quint64 gen = 0; gen < job->gen; ++gen)
        job->older << SegmentPath(segment.id, gen);
    job->fd = segment.fd >= 0 ? ::fcntl(segment.fd, F_DUPFD_CLOEXEC, 0) : -1;
    job->first = segment.first;
    job->trusted = segment.trusted;
    job->skip = segment.settled;
    job->total = segment.rows;
    job->handed = segment.handed;
    job->held = segment.held;
    job->sync = m_sync;
    segment.renewing = true;
    ++m_renewing;
    if (here || !m_disk) {
        job->run();
        Renewed(*job);
        return;
    }
    OnDisk([this, alive = m_alive, back = BackWay(), job] {
        job->run();
        back([this, alive, job] {
            if (!*alive) {
                if (job->out >= 0)
                    ::close(job->out);
                return;
            }
            Renewed(*job);
        });
    });
}

void SyslogJournal::Renewed(const RenewJob& job)
{
    for (const QString& note : job.notes)
        Say(QStringLiteral("The system log journal's entry %1").arg(note));
    auto it
        = std::find_if(m_segments.begin(), m_segments.end(), [&](const Segment& segment) { return segment.id == job.id; });
    if (it == m_segments.end() || it->tried != job.gen || !it->renewing) {
        // Overtaken (a later generation counts).
        if (job.out >= 0)
            ::close(job.out);
        return;
    }
    Segment& segment = *it;
    const QString lostFile = SegmentPath(segment.id, segment.gen);
    segment.renewing = false;
    if (job.out < 0) {
        // Tried again at the next tick, from what it holds.
        m_lastError = job.error;
    } else {
        // Its rows are numbered anew from the first unsettled one when the
        // job began; the rows no longer to be had come after every handed
        // row (the caller gave those), so the handed ones keep their places.
        if (segment.fd >= 0)
            ::close(segment.fd);
        segment.fd = job.out;
        segment.gen = job.gen;
        segment.lost = false;
        segment.syncable = false;
        segment.wants = false;
        segment.rows = job.rows;
        segment.filed = job.rows;
        segment.settled -= job.skip;
        segment.handed = std::min(segment.handed - job.skip, job.rows);
        segment.durable = job.rows;
        segment.written = 0;
        segment.markBase = 0;
        segment.damaged.clear();
        segment.first = 0;
        segment.handedEnd = job.handedEnd;
        segment.end = job.end;
        segment.trusted = job.end;
        segment.last = job.last;
        segment.held.reset();
        segment.dirty = false;
        // The rows settled while it was written.
        WriteMark(segment);
        if (job.gone > 0) {
            m_gone += job.gone;
            Say(QStringLiteral("%1 system log rows of the journal file %2 could no longer be had (its file was cut "
                               "or written over and they were not in memory); %3 are written anew in %4")
                    .arg(job.gone)
                    .arg(lostFile)
                    .arg(job.rows)
                    .arg(job.path));
        }
    }
    RemoveSettled();
    if (--m_renewing <= 0) {
        m_renewing = 0;
        for (auto& done : std::exchange(m_renewed, {}))
            done();
    }
}

SyslogJournal::ReadTicket SyslogJournal::BeginRead(std::size_t count)
{
    ReadTicket ticket;
    if (!m_open || m_reading)
        return ticket;
    for (Segment& segment : m_segments) {
        if (count == 0)
            break;
        const std::size_t unhanded = segment.rows - segment.handed;
        if (unhanded == 0)
            continue;
        // Rows come in order: none past a segment being written anew.
        if (segment.renewing)
            break;
        ReadTicket::Part part;
        part.id = segment.id;
        part.gen = segment.gen;
        part.firstRow = segment.handed;
        part.wanted = std::min(count, unhanded);
        if (segment.lost) {
            // A lost segment gives what memory holds of it, in order.
            for (std::size_t place = segment.handed; segment.held && part.held.size() < part.wanted; ++place) {
                const auto it = segment.held->find(place);
                if (it == segment.held->end())
                    break;
                part.held.push_back(it->second);
            }
            if (part.held.empty())
                break;
            part.wanted = part.held.size();
        } else {
            part.fd = ::fcntl(segment.fd, F_DUPFD_CLOEXEC, 0);
            if (part.fd < 0)
                break;
            part.from = segment.handed > 0 && segment.handedEnd >= 0 ? segment.handedEnd : segment.first;
            part.skip = segment.handed > 0 && segment.handedEnd < 0 ? segment.handed : 0;
            part.to = segment.end;
        }
        count -= part.wanted;
        const bool whole = part.wanted == unhanded;
        ticket.parts.push_back(std::move(part));
        if (!whole)
            break;
    }
    return ticket;
}

void SyslogJournal::ReadParts(ReadTicket& ticket)
{
    bool going = true;
    for (ReadTicket::Part& part : ticket.parts) {
        if (part.fd < 0) {
            part.rows = std::move(part.held);
            continue;
        }
        if (going) {
            LineReader reader(part.fd, part.from, part.to);
            QByteArrayView line;
            qint64 at = 0;
            part.end = part.from;
            while (part.rows.size() < part.wanted && reader.next(line, at)) {
                CSyslogItem row;
                if (!ParseRow(line.chopped(1), row))
                    continue;
                if (part.skip > 0) {
                    --part.skip;
                    continue;
                }
                part.rows.push_back(std::move(row));
                part.end = at + line.size();
            }
            // A file shorter than written: the rest waits for the check.
            going = part.rows.size() == part.wanted;
        }
        ::close(std::exchange(part.fd, -1));
        part.fd = -2;
    }
}

std::vector<CSyslogItem> SyslogJournal::EndRead(ReadTicket& ticket)
{
    std::vector<CSyslogItem> rows;
    for (ReadTicket::Part& part : ticket.parts) {
        auto it = std::find_if(
            m_segments.begin(), m_segments.end(), [&](const Segment& segment) { return segment.id == part.id; });
        const bool fromFile = part.fd == -2;
        // A segment lost, written anew or read otherwise meanwhile: its
        // rows are read again from what holds them now.
        if (it == m_segments.end() || it->gen != part.gen || it->renewing || it->handed != part.firstRow
            || (fromFile && it->lost))
            break;
        it->handed += part.rows.size();
        if (fromFile && !part.rows.empty())
            it->handedEnd = part.end;
        const bool whole = part.rows.size() == part.wanted;
        rows.insert(rows.end(), std::make_move_iterator(part.rows.begin()), std::make_move_iterator(part.rows.end()));
        if (!whole)
            break;
    }
    return rows;
}

std::size_t SyslogJournal::UnhandedRows() const
{
    std::size_t rows = 0;
    for (const Segment& segment : m_segments)
        rows += segment.rows - segment.handed;
    return rows;
}

bool SyslogJournal::IsBehind() const
{
    return std::any_of(
        m_segments.begin(), m_segments.end(), [](const Segment& segment) { return segment.lost || segment.renewing; });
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
        if (!segment.renewing && segment.durable > segment.settled)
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
