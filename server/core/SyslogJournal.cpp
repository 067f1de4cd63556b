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

bool syncFile(QFile& file)
{
    return file.flush() && ::fdatasync(file.handle()) == 0;
}

} // namespace

SyslogJournal::~SyslogJournal()
{
    Close();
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
    // One descriptor, checked to be a regular file, is read and then
    // written: the file read is the file appended to.
    if (qor::openRegularFile(path, m_file, JournalMode, error) != qor::RegularFileRead::Read)
        return false;
    m_file.seek(0);
    const QByteArray data = m_file.readAll();
    // Each place holds a row, or the line that stood for one; settled
    // counts places.
    struct Place {
        CSyslogItem item;
        QByteArray damaged;
        bool readable = false;
    };
    std::vector<Place> places;
    std::size_t settled = 0;
    qsizetype start = 0;
    for (qsizetype end = data.indexOf('\n'); end >= 0; start = end + 1, end = data.indexOf('\n', start)) {
        const QByteArray line = data.mid(start, end - start);
        if (line.startsWith("D\t")) {
            bool ok = false;
            const qulonglong count = line.mid(2).toULongLong(&ok);
            if (ok && count <= places.size()) {
                settled = qMax<std::size_t>(settled, std::size_t(count));
                continue;
            }
        }
        // A damaged line counts as a row: had it been a settled line,
        // a row is written twice, never lost.
        Place place;
        place.readable = ParseRow(line, place.item);
        if (!place.readable)
            place.damaged = line;
        places.push_back(std::move(place));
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
        if (!places[i].readable) {
            if (unreadable && !places[i].damaged.isEmpty())
                unreadable->push_back(places[i].damaged);
        } else if (i >= settled) {
            unsettled.push_back(std::move(places[i].item));
        }
    }
    if (!torn && unreadable && !tail.isEmpty())
        unreadable->push_back(tail);
    m_rows = places.size();
    m_settled = settled;
    // A last line cut short by a crash goes, so that the next row does not
    // run into it (and it never reads as a row with a field cut short).
    if (validEnd < m_file.size())
        m_file.resize(validEnd);
    return true;
}

void SyslogJournal::Close()
{
    if (m_file.isOpen()) {
        Sync();
        m_file.close();
    }
}

bool SyslogJournal::WriteLine(const QByteArray& line)
{
    if (!m_file.isOpen())
        return false;
    m_dirty = true;
    if (m_file.write(line) == line.size())
        return true;
    m_lastError = m_file.errorString();
    return false;
}

bool SyslogJournal::Append(const CSyslogItem& item)
{
    if (!WriteLine(RowLine(item)))
        return false;
    ++m_rows;
    return true;
}

bool SyslogJournal::Sync()
{
    if (!m_dirty || !m_file.isOpen())
        return true;
    if (!syncFile(m_file)) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_dirty = false;
    return true;
}

bool SyslogJournal::Settle(std::size_t count)
{
    if (!m_file.isOpen() || count == 0)
        return true;
    m_settled = qMin(m_rows, m_settled + count);
    if (m_settled == m_rows) {
        // Everything is in the database: the file starts again empty.
        if (m_file.resize(0)) {
            m_rows = 0;
            m_settled = 0;
            m_dirty = true;
            return true;
        }
    }
    return WriteLine(QByteArray("D\t") + QByteArray::number(qulonglong(m_settled)) + '\n');
}

bool SyslogJournal::Rewrite(const std::deque<CSyslogItem>& rows)
{
    if (m_path.isEmpty())
        return false;
    const QString fresh = m_path + QStringLiteral(".new");
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastError = out.errorString();
        return false;
    }
    QByteArray data;
    for (const CSyslogItem& item : rows)
        data += RowLine(item);
    const bool written = out.write(data) == data.size() && syncFile(out);
    out.close();
    if (!written || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_lastError = written ? QString::fromLocal8Bit(std::strerror(errno)) : out.errorString();
        QFile::remove(fresh);
        return false;
    }
    m_file.close();
    if (qor::openRegularFile(m_path, m_file, JournalMode) != qor::RegularFileRead::Read)
        return false;
    m_rows = rows.size();
    m_settled = 0;
    m_dirty = false;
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
    const bool ok = file.write(bytes) == bytes.size() && syncFile(file);
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
