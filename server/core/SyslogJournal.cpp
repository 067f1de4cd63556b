#include "SyslogJournal.h"

#include "RegularFile.h"

#include <QByteArrayList>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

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
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!places[i].readable) {
            if (unreadable && !places[i].damaged.isEmpty())
                unreadable->push_back(places[i].damaged);
        } else if (i >= settled) {
            unsettled.push_back(std::move(places[i].item));
        }
    }
    // A last line a crash cut short may be a row queued but never
    // written: it is set aside with the rest.
    if (unreadable && validEnd < data.size())
        unreadable->push_back(data.mid(validEnd));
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
    return m_file.write(line) == line.size();
}

bool SyslogJournal::Append(const CSyslogItem& item)
{
    if (!WriteLine(RowLine(item)))
        return false;
    ++m_rows;
    return true;
}

void SyslogJournal::Sync()
{
    if (!m_dirty || !m_file.isOpen())
        return;
    syncFile(m_file);
    m_dirty = false;
}

void SyslogJournal::Settle(std::size_t count)
{
    if (!m_file.isOpen() || count == 0)
        return;
    m_settled = qMin(m_rows, m_settled + count);
    if (m_settled == m_rows) {
        // Everything is in the database: the file starts again empty.
        if (m_file.resize(0)) {
            m_rows = 0;
            m_settled = 0;
            m_dirty = true;
            return;
        }
    }
    WriteLine(QByteArray("D\t") + QByteArray::number(qulonglong(m_settled)) + '\n');
}

bool SyslogJournal::Rewrite(const std::deque<CSyslogItem>& rows)
{
    if (m_path.isEmpty())
        return false;
    const QString fresh = m_path + QStringLiteral(".new");
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray data;
    for (const CSyslogItem& item : rows)
        data += RowLine(item);
    const bool written = out.write(data) == data.size() && syncFile(out);
    out.close();
    if (!written || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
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
