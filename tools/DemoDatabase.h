#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A demo fire-system database: the schema of the repository filled with a
// small installation (panels of several types, a networked pair, their loops
// and zones and a few hundred devices), for running the system without a
// defining tool and for the tests.
namespace qor::demo {

inline constexpr int DefaultDeviceCount = 300;

// The schema script (server/sql/schema.sql, built in).
QString schemaSql();

// Runs the statements of an SQL script one by one (statements end with ";",
// "--" starts a comment). False with the failing statement's error.
bool executeSqlScript(QSqlDatabase& db, const QString& script, QString* error = nullptr);

// Writes the demo database to file (replacing it when it exists) with about
// deviceCount devices (at least one per panel). False with the reason.
bool createDemoDatabase(const QString& file, int deviceCount = DefaultDeviceCount, QString* error = nullptr);

// Fills a database that has the schema but no rows.
bool fillDemoData(QSqlDatabase& db, int deviceCount, QString* error = nullptr);

// The ids of a panel's devices as the panel sends them (device number and
// two digits of device type), by device number; at most limit of them (-1:
// all). Empty, with the reason, when there are none. With detectorsFirst the
// detectors (property 0, whose alarm is a fire) come before the others.
QStringList panelDeviceIds(
    const QString& file, int panel, int limit = -1, QString* error = nullptr, bool detectorsFirst = false);

} // namespace qor::demo
