#pragma once

// The server core's database runs on a thread of its own: these wait for
// its answers the way the event loop takes them.

#include "CFireServerCore.h"
#include "DataSource.h"
#include "SystemLogWriter.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <chrono>

namespace coretest {

// Opens the core's database and waits until its tables are read and its
// system-log journal is open.
inline bool openCoreDatabase(
    CFireServerCore& core, const qor::DataSource& source, std::chrono::milliseconds patience = std::chrono::seconds(10))
{
    core.OpenDatabase(source);
    return qortest::waitUntil([&] { return core.IsDatabaseOpen() && !core.m_syslog.isJournalOpening(); }, patience);
}

// One writing tick of the writer, with its answer taken: the rows written.
inline int writePending(SystemLogWriter& writer)
{
    const std::size_t before = writer.pendingCount();
    if (!writer.WritePending())
        return 0;
    qortest::waitUntil([&] { return !writer.isWriting(); }, std::chrono::seconds(10));
    return int(before - writer.pendingCount());
}

// The test's one connection for looking at the database a core writes
// (kept for the whole test program, opened anew for each source).
inline QSqlDatabase checkConnection(const qor::DataSource& source)
{
    const QString name = QStringLiteral("test-check");
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driverName() == source.driver && db.databaseName() == source.databaseName && db.isOpen())
            return db;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ownConnection(source, name);
}

// The number of rows of the table syslog, on a connection of its own.
inline int syslogRowCount(const qor::DataSource& source)
{
    int count = -1;
    {
        QSqlDatabase db = ownConnection(source, QStringLiteral("syslog-count"));
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("select count(*) from syslog")) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("syslog-count"));
    return count;
}

} // namespace coretest
