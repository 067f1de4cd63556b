#include "CSyslogRS.h"

#include "FireDatabase.h"
#include "SqlColumnBinding.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <iterator>

namespace {

enum Column { User, Controller, Action, Content, Atime };

const QStringList Columns = {
    QStringLiteral("user"),
    QStringLiteral("controller"),
    QStringLiteral("action"),
    QStringLiteral("content"),
    QStringLiteral("atime"),
};

// An empty text is stored and compared as an empty text, never as NULL: a
// query for the rows without a panel ("controller = ''") must find the rows
// of client logins, whose controller was written empty.
QString boundText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

bool CSyslogRS::bindColumns(const QSqlQuery& query, qor::SqlColumnBinding& columns)
{
    if (columns.bind(query, Columns))
        return true;
    m_lastError = QStringLiteral("syslog lacks the columns %1").arg(columns.missing().join(", "));
    return false;
}

CSyslogRS::CSyslogRS(const QSqlDatabase& db)
    : m_db(db)
{
}

CSyslogRS::~CSyslogRS() = default;

void CSyslogRS::Close()
{
    m_insert.reset();
    m_open = false;
}

// "user" is a reserved word on some databases, so every column name goes
// through the driver's quoting.
QString CSyslogRS::column(const char* name) const
{
    const QString plain = QString::fromLatin1(name);
    return m_db.driver() ? m_db.driver()->escapeIdentifier(plain, QSqlDriver::FieldName) : plain;
}

bool CSyslogRS::Open()
{
    Close();
    m_lastError.clear();
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select * from syslog where 1 = 0"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    qor::SqlColumnBinding columns;
    if (!bindColumns(query, columns))
        return false;
    if (m_db.driverName().compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0)
        m_orderColumn = QStringLiteral("rowid");
    else if (query.record().indexOf(QStringLiteral("seq")) >= 0)
        m_orderColumn = column("seq");
    else
        m_orderColumn.clear();
    m_open = true;
    return true;
}

bool CSyslogRS::AddRow(const CSyslogItem& item)
{
    m_lastError.clear();
    if (!m_open) {
        m_lastError = QStringLiteral("The system log is not open");
        return false;
    }
    if (!m_insert) {
        auto insert = std::make_unique<QSqlQuery>(m_db);
        const QString sql
            = QStringLiteral("insert into syslog (%1, %2, %3, %4, %5) values (?, ?, ?, ?, ?)")
                  .arg(column("user"), column("controller"), column("action"), column("content"), column("atime"));
        if (!insert->prepare(sql)) {
            m_lastError = failureText(insert->lastError().text());
            return false;
        }
        m_insert = std::move(insert);
    }
    QSqlQuery& query = *m_insert;
    query.addBindValue(boundText(item.m_strUser));
    query.addBindValue(boundText(item.m_strController));
    query.addBindValue(boundText(item.m_strAction));
    query.addBindValue(boundText(item.m_strContent));
    query.addBindValue(boundText(item.m_strTime));
    if (!query.exec()) {
        m_lastError = failureText(query.lastError().text());
        return false;
    }
    return true;
}

bool CSyslogRS::SetLockWait(int ms)
{
    QString error;
    if (qor::FireDatabase::setLockWait(m_db, ms, &error))
        return true;
    m_lastError = failureText(error);
    return false;
}

QString CSyslogRS::failureText(const QString& driverText) const
{
    // Qt gives no text for a statement on a closed connection; a failure
    // without one would read as a database without transactions.
    if (!driverText.trimmed().isEmpty())
        return driverText;
    return m_db.isOpen() ? QStringLiteral("the database gave no reason") : QStringLiteral("the connection is closed");
}

bool CSyslogRS::BeginBatch()
{
    m_lastError.clear();
    if (!m_open) {
        m_lastError = QStringLiteral("The system log is not open");
        return false;
    }
    if (!m_db.driver() || !m_db.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    // The first statement of a tick is the one that finds a lost
    // connection, with the driver's reason (later ones find it closed).
    if (!SetLockWait(BatchLockWaitMs))
        return false;
    if (m_db.transaction())
        return true;
    // The begin's reason is the one told: putting the usual wait back may
    // fail as well, for the same cause, and must not replace it.
    const QString reason = failureText(m_db.lastError().text());
    SetLockWait(qor::FireDatabase::LockWaitMs);
    m_lastError = reason;
    return false;
}

bool CSyslogRS::CommitBatch()
{
    const bool committed = m_db.commit();
    if (!committed)
        m_lastError = failureText(m_db.lastError().text());
    else
        SetLockWait(qor::FireDatabase::LockWaitMs);
    return committed;
}

void CSyslogRS::RollbackBatch()
{
    m_db.rollback();
    SetLockWait(qor::FireDatabase::LockWaitMs);
}

bool CSyslogRS::ProbeWritable(const CSyslogItem& item)
{
    const QString error = m_lastError;
    if (!BeginBatch()) {
        m_lastError = error;
        return false;
    }
    const bool written = AddRow(item);
    RollbackBatch();
    m_lastError = error;
    return written;
}

CSyslogRS::Batch CSyslogRS::writeBatch(const std::vector<CSyslogItem>& rows, std::size_t limit)
{
    Batch batch;
    const bool inBatch = BeginBatch();
    if (!inBatch && !m_lastError.isEmpty()) {
        batch.committed = false;
        batch.commitError = m_lastError;
        return batch;
    }
    while (batch.written < limit) {
        if (!AddRow(rows[batch.written])) {
            batch.refusal = m_lastError;
            break;
        }
        ++batch.written;
    }
    if (inBatch && !CommitBatch()) {
        batch.commitError = m_lastError;
        RollbackBatch();
        batch.committed = false;
    }
    return batch;
}

CSyslogRS::WriteResult CSyslogRS::WriteRows(const std::vector<CSyslogItem>& rows)
{
    WriteResult result;
    if (rows.empty())
        return result;
    Batch batch = writeBatch(rows, rows.size());
    if (!batch.committed && batch.refusal) {
        // Some databases (PostgreSQL) give up the whole transaction for one
        // refused row, so the commit fails before that row is known for the
        // culprit. The rows before it were taken: they go again at once,
        // without it, and the refused row is then the head, as on a
        // database that only refuses the one statement.
        const QString refusal = *batch.refusal;
        const std::size_t before = batch.written;
        batch = before > 0 ? writeBatch(rows, before) : Batch {};
        if (batch.committed && batch.written == before && !batch.refusal)
            batch.refusal = refusal;
        else
            batch.committed = false;
    }
    if (!batch.committed) {
        result.failed = true;
        result.failure = batch.refusal.value_or(batch.commitError);
        return result;
    }
    result.written = batch.written;
    result.refusal = batch.refusal;
    if (result.refusal) {
        // Is it this row, or the database? A row behind it (or a blank
        // one) written and rolled back tells.
        const std::size_t next = result.written + 1;
        result.othersWritable = ProbeWritable(next < rows.size() ? rows[next] : CSyslogItem());
    }
    return result;
}

QString CSyslogRS::filterCondition(const Filter& filter) const
{
    QString sql = QStringLiteral(" where %1 >= ? and %1 <= ?").arg(column("atime"));
    // Letter case does not matter to the comparison, on every database.
    if (filter.controller)
        sql += QStringLiteral(" and lower(%1) = lower(?)").arg(column("controller"));
    if (filter.action)
        sql += QStringLiteral(" and lower(%1) = lower(?)").arg(column("action"));
    return sql;
}

void CSyslogRS::bindFilter(QSqlQuery& query, const Filter& filter)
{
    query.addBindValue(boundText(filter.from));
    query.addBindValue(boundText(filter.to));
    if (filter.controller)
        query.addBindValue(boundText(*filter.controller));
    if (filter.action)
        query.addBindValue(boundText(*filter.action));
}

bool CSyslogRS::Select(
    const Filter& filter, std::vector<CSyslogItem>& rows, std::size_t maxRows, std::optional<std::size_t>* leftOut)
{
    m_lastError.clear();
    if (leftOut)
        *leftOut = 0;
    // Newest first, so that a limit keeps the latest rows; they are turned
    // back into time order below. Rows of one second keep the order they
    // were written in only by the table's order column: a database keeps no
    // order of its own among equal times.
    QString sql = QStringLiteral("select * from syslog") + filterCondition(filter)
        + QStringLiteral(" order by %1 desc").arg(column("atime"));
    if (!m_orderColumn.isEmpty())
        sql += QStringLiteral(", %1 desc").arg(m_orderColumn);
    // One row past the limit tells that more match; the database need not
    // read (nor a client library hold) the rest.
    const bool limited = maxRows < std::size_t(std::numeric_limits<qint64>::max());
    if (limited)
        sql += QStringLiteral(" limit ?");

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        m_lastError = query.lastError().text();
        return false;
    }
    bindFilter(query, filter);
    if (limited)
        query.addBindValue(qint64(maxRows) + 1);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    qor::SqlColumnBinding columns;
    if (!bindColumns(query, columns))
        return false;
    std::vector<CSyslogItem> newestFirst;
    bool more = false;
    while (query.next()) {
        if (newestFirst.size() == maxRows) {
            more = true;
            break;
        }
        CSyslogItem item;
        item.m_strUser = columns.textValue(query, User);
        item.m_strController = columns.textValue(query, Controller);
        item.m_strAction = columns.textValue(query, Action);
        item.m_strContent = columns.textValue(query, Content);
        item.m_strTime = columns.textValue(query, Atime);
        newestFirst.push_back(std::move(item));
    }
    const bool readWhole = more || !query.lastError().isValid();
    if (!readWhole)
        m_lastError = query.lastError().text();
    query.finish();
    rows.insert(rows.end(), std::make_move_iterator(newestFirst.rbegin()), std::make_move_iterator(newestFirst.rend()));
    if (!readWhole)
        return false;
    if (!more)
        return true;

    QSqlQuery count(m_db);
    count.setForwardOnly(true);
    if (!count.prepare(QStringLiteral("select count(*) from syslog") + filterCondition(filter))) {
        m_lastError = count.lastError().text();
        if (leftOut)
            leftOut->reset();
        return false;
    }
    bindFilter(count, filter);
    if (!count.exec() || !count.next()) {
        m_lastError = count.lastError().text();
        if (leftOut)
            leftOut->reset();
        return false;
    }
    const qint64 total = count.value(0).toLongLong();
    if (leftOut)
        *leftOut = total > qint64(newestFirst.size()) ? std::size_t(total) - newestFirst.size() : 0;
    return true;
}
