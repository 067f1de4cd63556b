#pragma once

#include "CSyslogItem.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

// The system-log rows that are queued but not yet in the database, kept in
// a file beside it so that a crash or a power cut loses none of them.
//
// The file is a run of lines, UTF-8, each ending in a line feed:
//   R<tab>controller<tab>user<tab>action<tab>content<tab>atime
//       a queued row; backslash, tab, line feed and carriage return inside a
//       field are written \\, \t, \n and \r
//   D<tab>n
//       the first n rows of the file are settled (in the database, or set
//       aside)
// A row is written to the file the moment it is queued (a killed process
// keeps it) and made durable by Sync on every tick of the timer. Once every
// row of the file is settled the file is cut to nothing. Rows are settled by
// their place in the file: every line but a settled line takes the place of
// one row, so a damaged line cannot shift the count onto a row that never
// reached the database. A line that cannot be read as a row (damaged, or a
// last line a crash cut short) is handed to the caller to set aside; a
// settled line a crash cut short settles the fewest rows its digits allow
// past the last whole one (it was written after its rows were committed).
class SyslogJournal
{
public:
    SyslogJournal() = default;
    ~SyslogJournal();
    SyslogJournal(const SyslogJournal&) = delete;
    SyslogJournal& operator=(const SyslogJournal&) = delete;

    // Opens (or makes) the file and reads the rows not settled yet, oldest
    // first, into unsettled, and the lines that cannot be read as rows into
    // unreadable (when given). False, with error, when it cannot be opened
    // or is not a regular file.
    bool Open(const QString& path, std::vector<CSyslogItem>& unsettled, QString* error = nullptr,
        std::vector<QByteArray>* unreadable = nullptr);
    bool IsOpen() const { return m_file.isOpen(); }
    QString Path() const { return m_path; }
    void Close();

    // Writes the row to the file at once. False when it cannot (a full
    // disk): the file may then end in part of the line.
    bool Append(const CSyslogItem& item);
    // Makes what was written durable; nothing when nothing was written.
    // False when the disk refuses.
    bool Sync();
    // The oldest count unsettled rows are settled; when that is all of them
    // the file is cut. False when the mark cannot be written.
    bool Settle(std::size_t count);
    // Why the last write, sync or rewrite failed.
    QString LastError() const { return m_lastError; }
    // Writes the file anew with only these rows (the queue), in order; the
    // old file is replaced whole, so a crash meanwhile leaves one or the
    // other.
    bool Rewrite(const std::deque<CSyslogItem>& rows);
    // Rows in the file that are settled already (a Rewrite drops them).
    std::size_t SettledRows() const { return m_settled; }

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

    QString m_path;
    QFile m_file;
    std::size_t m_rows = 0; // rows in the file
    std::size_t m_settled = 0; // of them settled
    bool m_dirty = false;
    QString m_lastError;
};
