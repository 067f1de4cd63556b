#include "SyslogJournal.h"

#include "RegularFile.h"

#include <QByteArrayList>
#include <QFileInfo>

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
    m_lastError = QString::fromLocal8Bit(std::strerror(errno));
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
    Close();
    m_path = path;
    m_rows = 0;
    m_settled = 0;
    m_end = 0;
    m_durablePlaces = 0;
    m_unsettled.clear();
    m_unwritten.clear();
    m_behind = false;
    // One descriptor, checked to be a regular file, is read and then
    // written: the file read is the file appended to.
    if (qor::openRegularFile(path, m_file, JournalMode, error) != qor::RegularFileRead::Read)
        return false;
    m_file.seek(0);
    const QByteArray data = m_file.readAll();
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
    const qint64 validEnd = start;
    // A last line a crash cut short may be a row queued but never
    // written: it is set aside with the rest. A settled line cut short was
    // begun after its rows were in the database: it settles the fewest rows
    // past the last whole mark that its digits can stand for.
    const QByteArray tail = data.mid(validEnd);
    const std::optional<std::size_t> torn = tornSettledCount(tail, settled, places.size());
    if (torn)
        settled = *torn;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const QByteArray line = data.mid(places[i].start, places[i].end - places[i].start);
        CSyslogItem item;
        if (!ParseRow(line, item)) {
            if (unreadable && !line.isEmpty())
                unreadable->push_back(line);
        } else if (i >= settled) {
            m_unsettled.push_back({ i, places[i].start });
            unsettled.push_back(std::move(item));
        }
    }
    if (!torn && unreadable && !tail.isEmpty())
        unreadable->push_back(tail);
    m_rows = places.size();
    m_settled = settled;
    m_end = validEnd;
    // A last line cut short by a crash goes, so that the next row does not
    // run into it (and it never reads as a row with a field cut short).
    if (validEnd < m_file.size())
        m_file.resize(validEnd);
    // What a process that died left in the page cache is made durable by
    // the first sync.
    m_dirty = true;
    return true;
}

void SyslogJournal::Close()
{
    if (m_file.isOpen()) {
        Sync();
        m_file.close();
    }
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
    if (m_file.write(line) == line.size()) {
        m_end += line.size();
        return true;
    }
    m_lastError = m_file.errorString();
    FallBehind();
    return false;
}

bool SyslogJournal::Append(const CSyslogItem& item)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray line = RowLine(item);
    const qint64 offset = m_end;
    if (!WriteLine(line)) {
        m_unwritten.push_back(line);
        return false;
    }
    m_unsettled.push_back({ m_rows, offset });
    ++m_rows;
    return true;
}

bool SyslogJournal::Sync()
{
    if (!m_dirty || !m_file.isOpen())
        return true;
    if (!SyncFile(m_file)) {
        // What reached the disk is not known after a failed sync: the
        // file is written anew.
        FallBehind();
        return false;
    }
    m_dirty = false;
    m_durablePlaces = m_rows;
    return true;
}

std::size_t SyslogJournal::DurableRows() const
{
    const auto durableEnd = std::lower_bound(m_unsettled.begin(), m_unsettled.end(), m_durablePlaces,
        [](const Place& p, std::size_t place) { return p.place < place; });
    return std::size_t(durableEnd - m_unsettled.begin());
}

bool SyslogJournal::Settle(std::size_t count)
{
    if (!m_file.isOpen() || count == 0)
        return true;
    const std::size_t fromFile = std::min(count, m_unsettled.size());
    m_unsettled.erase(m_unsettled.begin(), m_unsettled.begin() + qsizetype(fromFile));
    const std::size_t fromMemory = std::min(count - fromFile, m_unwritten.size());
    m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + qsizetype(fromMemory));
    if (m_unsettled.empty() && m_unwritten.empty()) {
        // Everything is in the database: the file starts again empty.
        if (m_file.resize(0)) {
            m_rows = 0;
            m_settled = 0;
            m_end = 0;
            m_durablePlaces = 0;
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
    // Compacted only when cheap: the rows copied are a fraction of the
    // rows settled since the file was last begun.
    if (m_settled >= CompactAboveSettledRows && m_unsettled.size() * CompactWhenSettledTimes <= m_settled)
        Compact();
    return true;
}

bool SyslogJournal::Compact()
{
    if (m_path.isEmpty() || !m_file.isOpen())
        return false;
    // The unsettled rows of the file are copied as they are written there.
    QByteArray data;
    std::deque<Place> places;
    if (!m_unsettled.empty()) {
        const qint64 base = m_unsettled.front().offset;
        if (!m_file.seek(base)) {
            m_lastError = m_file.errorString();
            return false;
        }
        const QByteArray old = m_file.read(m_end - base);
        if (old.size() != m_end - base) {
            m_lastError = m_file.errorString();
            return false;
        }
        data.reserve(old.size());
        for (const Place& p : m_unsettled) {
            const qsizetype from = qsizetype(p.offset - base);
            const qsizetype to = old.indexOf('\n', from);
            if (to < 0)
                break;
            places.push_back({ places.size(), data.size() });
            data.append(old.constData() + from, to + 1 - from);
        }
    }
    for (const QByteArray& line : m_unwritten) {
        places.push_back({ places.size(), data.size() });
        data += line;
    }
    const QString fresh = m_path + QStringLiteral(".new");
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastError = out.errorString();
        return false;
    }
    bool written = out.write(data) == data.size();
    if (!written)
        m_lastError = out.errorString();
    written = written && SyncFile(out);
    out.close();
    if (!written || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
        if (written)
            m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(fresh);
        return false;
    }
    m_file.close();
    if (qor::openRegularFile(m_path, m_file, JournalMode, &m_lastError) != qor::RegularFileRead::Read)
        return false;
    m_rows = places.size();
    m_settled = 0;
    m_end = data.size();
    m_durablePlaces = m_rows;
    m_unsettled = std::move(places);
    m_unwritten.clear();
    m_dirty = false;
    m_behind = false;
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
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && ::fdatasync(file.handle()) == 0;
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
