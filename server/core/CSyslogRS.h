#pragma once

#include "CSyslogItem.h"

#include <QSqlDatabase>
#include <QString>

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;
namespace qor {
class SqlColumnBinding;
}

// The system-log table syslog: five text columns user, controller, action,
// content, atime. The server appends rows; a log query reads them back. All
// values travel as bound parameters.
class CSyslogRS
{
public:
    // The conditions of a log query: equality on controller and action when
    // given (letter case ignored), atime between from and to, both included.
    struct Filter {
        std::optional<QString> controller;
        std::optional<QString> action;
        QString from;
        QString to;
    };

    explicit CSyslogRS(const QSqlDatabase& db);
    ~CSyslogRS();

    // Checks that the table is there with its five columns, and finds how
    // the rows' written order is kept: SQLite's rowid, or elsewhere the
    // column seq that numbers the rows (server/sql/postgresql.sql).
    bool Open();
    // False when the table keeps no written order: rows of one second may
    // then come back in any order.
    bool KeepsWrittenOrder() const { return !m_orderColumn.isEmpty(); }
    bool IsOpen() const { return m_open; }
    void Close();

    // Appends one row. False (with GetLastError) when the database refuses it.
    bool AddRow(const CSyslogItem& item);

    // A batch of rows in one transaction, during which a locked database is
    // waited for only BatchLockWaitMs. Begin is false when the database has
    // no transactions (the rows are then written one by one), and false
    // with the reason in GetLastError when the database fails it.
    static constexpr int BatchLockWaitMs = 20;
    bool BeginBatch();
    bool CommitBatch();
    void RollbackBatch();
    // True when the database takes the row now: it is written and rolled
    // back, so nothing stays. False without transactions.
    bool ProbeWritable(const CSyslogItem& item);

    // What became of rows handed to WriteRows.
    struct WriteResult {
        // The leading rows now in the database.
        std::size_t written = 0;
        // Why the row after the written ones was refused, if one was.
        std::optional<QString> refusal;
        // With a refusal: a row behind it (or a blank one) was taken and
        // rolled back, so it is that row and not the database.
        bool othersWritable = false;
        // Nothing was written: the database failed the batch as a whole
        // (gone, locked); failure says why.
        bool failed = false;
        QString failure;
    };
    // Writes the rows in order, in one transaction where the database has
    // them, stopping at the first row the database refuses.
    WriteResult WriteRows(const std::vector<CSyslogItem>& rows);

    // Appends the rows matching the filter, in ascending order of atime and
    // rows of one time in the order they were written, to rows: all of them, or the newest maxRows when more match. False when
    // the query fails; rows read before the failure stay (the newest first
    // read, still appended in time order). leftOut, when given, is set to
    // the number of older matching rows left out for the limit: 0 when none
    // were, and empty when some were but counting them failed.
    bool Select(const Filter& filter, std::vector<CSyslogItem>& rows,
        std::size_t maxRows = std::numeric_limits<std::size_t>::max(), std::optional<std::size_t>* leftOut = nullptr);

    QString GetLastError() const { return m_lastError; }

private:
    struct Batch {
        std::size_t written = 0;
        std::optional<QString> refusal;
        bool committed = true;
        QString commitError;
    };
    Batch writeBatch(const std::vector<CSyslogItem>& rows, std::size_t limit);
    QString column(const char* name) const;
    // The conditions of a filter, with their values bound in the same order
    // by bindFilter.
    QString filterCondition(const Filter& filter) const;
    static void bindFilter(QSqlQuery& query, const Filter& filter);
    // Binds the syslog columns of a query's result by name; false, with the
    // missing names in GetLastError, when the table lacks one.
    bool bindColumns(const QSqlQuery& query, qor::SqlColumnBinding& columns);

    bool SetLockWait(int ms);
    // The driver's text of a failure, or one that says it failed when the
    // driver gives none.
    QString failureText(const QString& driverText) const;

    QSqlDatabase m_db;
    // The insert, prepared once while the recordset is open. Made and
    // dropped outside a batch: PostgreSQL frees no statement inside a
    // transaction that a refused row has spoiled.
    std::unique_ptr<QSqlQuery> m_insert;
    bool m_open = false;
    QString m_orderColumn;
    QString m_lastError;
};
