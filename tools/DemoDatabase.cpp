/*
 * Builds the demo fire-system database. The built-in schema script is run statement by statement,
 * then fillDemoData writes panels, loops, zones and devices from the fixed tables below inside one
 * transaction. createDemoDatabase does all of this in a side file and renames it over the target
 * only when every step succeeded. panelDeviceIds reads a finished file back and turns each device
 * row into the id a panel sends. createDemoDatabase and panelDeviceIds each add and remove a
 * connection under a fresh name, so their calls never share one.
 */
#include "DemoDatabase.h"

#include "SchemaSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <vector>

namespace qor::demo {

namespace {

// One demo panel. controllerId and id both go to ControllerInfo, startZone is the first zone
// number of a networked panel, and loops and zones are base counts that a large device count can
// grow.
struct Panel {
    int controllerId;
    int id;
    int type;
    const char* name;
    bool net;
    int startZone;
    int loops;
    int zones;
};

// One pair is networked (2 and 3), the second of it numbered from zone 9.
constexpr Panel Panels[] = {
    { 1, 1, 25, "Main building", false, 0, 2, 6 },
    { 2, 2, 160, "Warehouse north", true, 1, 2, 8 },
    { 3, 3, 160, "Warehouse south", true, 9, 2, 6 },
    { 4, 4, 55, "Car park", false, 0, 1, 4 },
    { 5, 5, 22, "Office annex", false, 0, 1, 4 },
};

// code goes to DeviceType, imageId to ImageID and property to DevProperty, where 0 marks the
// detectors that panelDeviceIds can put first.
struct DeviceType {
    int code;
    const char* name;
    int imageId;
    int property;
};

// Types are drawn by index over all fifteen entries, so repeated rows weight the draw: smoke
// detectors come up three times in fifteen, heat detectors twice and every other type once.
constexpr DeviceType DeviceTypes[] = {
    { 1, "Smoke Detector", 1, 0 },
    { 2, "Heat Detector", 2, 0 },
    { 1, "Smoke Detector", 1, 0 },
    { 3, "Manual Call Point", 3, 0 },
    { 4, "Sounder", 4, 1 },
    { 5, "Beam Detector", 5, 0 },
    { 6, "Flame Detector", 6, 0 },
    { 7, "Input Module", 7, 2 },
    { 8, "Output Module", 8, 1 },
    { 13, "Fire Door Release", 13, 1 },
    { 15, "Damper Control", 15, 1 },
    { 41, "Sprinkler Flow Switch", 41, 2 },
    { 45, "Valve Tamper Switch", 45, 2 },
    { 2, "Heat Detector", 2, 0 },
    { 1, "Smoke Detector", 1, 0 },
};

// Zone and device descriptions cycle through these, so zone 7 of a panel reuses the first area
// name.
const char* const Areas[] = { "Ground floor", "First floor", "Second floor", "Basement", "Plant room", "Stairwell" };
const char* const Places[] = { "corridor east", "corridor west", "office", "store room", "lobby", "kitchen",
    "meeting room", "server room", "loading bay", "toilets" };

// Runs a query that is already prepared and bound, and hands the driver's message back through
// error when one is given.
bool exec(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Each call takes a new name from a shared atomic counter, so two databases open at the same time,
// even on different threads, never use the same Qt connection.
QString connectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("qorfire-demo-%1").arg(++counter);
}

} // namespace

QString schemaSql()
{
    return QString::fromUtf8(SchemaSqlText);
}

// Collects lines into a statement until a line ends with ';' once its '--' comment is cut off,
// then runs that statement. For "create table a (x);" followed by a blank line, the first line
// runs on its own and the empty remainder is accepted. Text left after the last ';' fails the
// whole script.
bool executeSqlScript(QSqlDatabase& db, const QString& script, QString* error)
{
    QString statement;
    for (QString line : script.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        if (comment >= 0)
            line.truncate(comment);
        statement += line + QLatin1Char('\n');
        if (!line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        QSqlQuery query(db);
        // The message names the statement, since a script holds many of them.
        if (!query.exec(statement.trimmed())) {
            if (error)
                *error = QStringLiteral("%1 in: %2").arg(query.lastError().text(), statement.trimmed());
            return false;
        }
        statement.clear();
    }
    if (!statement.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("statement without ';' at the end: %1").arg(statement.trimmed());
        return false;
    }
    return true;
}

// Works in three passes. It sizes the zone counts to hold deviceCount, deals devices to zones
// round robin, then inserts each panel's row, loops, zones and devices in one transaction.
bool fillDemoData(QSqlDatabase& db, int deviceCount, QString* error)
{
    constexpr int panelCount = int(std::size(Panels));
    // Zone and device numbers are written as three digits each into DeviceNumber, so neither may
    // go past 999.
    constexpr int MaxZoneNumber = 999;
    constexpr int MaxDevicesPerZone = 999;
    // A large installation gets more zones on the panels outside the
    // network (their zone numbers overlap no other panel's); a count no
    // zone number can hold is refused, never cut short in silence.
    std::vector<int> zoneCount;
    int totalZones = 0;
    int capacity = 0;
    for (const Panel& p : Panels) {
        zoneCount.push_back(p.zones);
        totalZones += p.zones;
        // Networked panels keep their zone counts, since their zone numbers follow one another;
        // the others may grow to 999 zones. With the table above the limit is (8 + 6) * 999 + 3 *
        // 999 * 999 = 3007989 devices.
        capacity += (p.net ? p.zones : MaxZoneNumber) * MaxDevicesPerZone;
    }
    if (deviceCount > capacity) {
        if (error)
            *error = QStringLiteral("at most %1 devices fit the demo panels' zones").arg(capacity);
        return false;
    }
    // A zero or negative count becomes one device per panel, which is five here.
    deviceCount = std::max(deviceCount, panelCount);
    // Adds one zone at a time to panels 1, 4 and 5 in turn, skipping the networked ones, until the
    // zones hold deviceCount at 999 each. The base 28 zones hold 27972, so 300 devices change
    // nothing. 50000 devices need 51 zones, so 23 are added: eight each on panels 1 and 4 and
    // seven on panel 5. The capacity check above ensures the loop ends.
    for (int i = 0; totalZones * MaxDevicesPerZone < deviceCount; i = (i + 1) % panelCount) {
        if (!Panels[i].net && zoneCount[std::size_t(i)] < MaxZoneNumber) {
            ++zoneCount[std::size_t(i)];
            ++totalZones;
        }
    }

    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Devices go to the zones in turn, so every zone of every panel gets its
    // share; a small fixed sequence varies the types.
    std::vector<std::vector<int>> perZone;
    for (int zones : zoneCount)
        perZone.emplace_back(std::size_t(zones), 0);
    // zoneSlot runs over the zones of all panels as one sequence. The inner loop subtracts each
    // panel's zone count to find the panel and zone a slot falls in. With 300 devices over 28
    // zones every zone gets 10, and the first 20 slots get one more. Those slots are all zones of
    // panels 1 to 3, so those zones get 11 each. Because the zones hold deviceCount at 999 each,
    // no zone gets more than 999.
    for (int n = 0, zoneSlot = 0; n < deviceCount; ++n, ++zoneSlot) {
        int slot = zoneSlot % totalZones;
        for (int i = 0; i < panelCount; ++i) {
            if (slot < zoneCount[std::size_t(i)]) {
                ++perZone[std::size_t(i)][std::size_t(slot)];
                break;
            }
            slot -= zoneCount[std::size_t(i)];
        }
    }

    // A fixed seed makes every build of the demo data the same. The upper bits of the step are
    // used because the low bits of a linear congruential step repeat with a short period.
    unsigned sequence = 12345;
    const auto next = [&sequence](unsigned range) {
        sequence = sequence * 1103515245u + 12345u;
        return (sequence >> 16) % range;
    };

    for (int i = 0; i < panelCount; ++i) {
        const Panel& p = Panels[i];
        int panelDevices = 0;
        for (int count : perZone[std::size_t(i)])
            panelDevices += count;

        QSqlQuery panel(db);
        panel.prepare(QStringLiteral(
            "insert into ControllerInfo (ControllerID, ControllerType, MachineType, LinkageFlag, TotalBranch, "
            "TotalLoop, TotalDev, TotalRepeater, TotalNode, TotalEquNormal, TotalEquGas, TotalZone, "
            "MasterController, Description, ControllerName, ID, StartZone, Net) "
            "values (?, ?, 0, 0, 0, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?)"));
        panel.addBindValue(p.controllerId);
        panel.addBindValue(p.type);
        panel.addBindValue(p.loops);
        // TotalDev is the sum of the counts dealt to this panel's zones, which is known before any
        // of its devices are written.
        panel.addBindValue(panelDevices);
        panel.addBindValue(zoneCount[std::size_t(i)]);
        // Only the networked panel numbered from zone 1 is marked as master. Panel 2 gets 1, while
        // panel 3 (numbered from zone 9) and the standalone panels get 0.
        panel.addBindValue(p.net && p.startZone <= 1 ? 1 : 0);
        panel.addBindValue(QStringLiteral("%1 fire panel").arg(QLatin1String(p.name)));
        panel.addBindValue(QLatin1String(p.name));
        panel.addBindValue(p.id);
        panel.addBindValue(p.startZone);
        panel.addBindValue(p.net ? 1 : 0);
        if (!exec(panel, error))
            return false;

        for (int loop = 1; loop <= p.loops; ++loop) {
            QSqlQuery row(db);
            row.prepare(
                QStringLiteral("insert into loopinfo (ControllerID, LoopNumber, Description) values (?, ?, ?)"));
            row.addBindValue(p.controllerId);
            row.addBindValue(loop);
            row.addBindValue(QStringLiteral("Loop %1 %2").arg(loop).arg(QLatin1String(p.name)));
            if (!exec(row, error))
                return false;
        }

        // One OneCode counter per loop, indexed 1 to loops, with entry 0 unused; the codes run
        // from 1 within each loop of this panel.
        std::vector<int> nextCode(std::size_t(p.loops) + 1, 1);
        // Prepared once: a large installation has hundreds of thousands.
        QSqlQuery device(db);
        device.prepare(
            QStringLiteral("insert into deviceinfo (ControllerID, DeviceNumber, DeviceType, DeviceTypeName, OneCode, "
                           "LoopNumber, ZoneNumber, DevProperty, Description, ImageID) values (?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?)"));
        for (int zone = 1; zone <= zoneCount[std::size_t(i)]; ++zone) {
            const char* area = Areas[(zone - 1) % int(std::size(Areas))];
            QSqlQuery zoneRow(db);
            zoneRow.prepare(
                QStringLiteral("insert into zoneinfo (ControllerID, ZoneNumber, Description) values (?, ?, ?)"));
            zoneRow.addBindValue(p.controllerId);
            zoneRow.addBindValue(zone);
            zoneRow.addBindValue(QStringLiteral("%1 %2").arg(QLatin1String(p.name), QLatin1String(area)));
            if (!exec(zoneRow, error))
                return false;

            const int devices = perZone[std::size_t(i)][std::size_t(zone - 1)];
            for (int d = 1; d <= devices; ++d) {
                const DeviceType& type = DeviceTypes[next(unsigned(std::size(DeviceTypes)))];
                // Spreads a zone's devices over the loops. With two loops, zone 1 puts device 1 on
                // loop 1, device 2 on loop 2, device 3 on loop 1 again, and so on.
                const int loop = 1 + (zone + d) % p.loops;
                const char* place = Places[next(unsigned(std::size(Places)))];
                device.addBindValue(p.controllerId);
                // Zone and device number in three digits each, so device 7 of zone 3 is "003007".
                device.addBindValue(
                    QStringLiteral("%1%2").arg(zone, 3, 10, QLatin1Char('0')).arg(d, 3, 10, QLatin1Char('0')));
                device.addBindValue(type.code);
                device.addBindValue(QLatin1String(type.name));
                device.addBindValue(nextCode[std::size_t(loop)]++);
                device.addBindValue(loop);
                device.addBindValue(zone);
                device.addBindValue(type.property);
                device.addBindValue(QStringLiteral("%1, %2 %3").arg(QLatin1String(area), QLatin1String(place)).arg(d));
                device.addBindValue(type.imageId);
                if (!exec(device, error))
                    return false;
            }
        }
    }
    // Nothing is visible in the file until this commit.
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

bool createDemoDatabase(const QString& file, int deviceCount, QString* error)
{
    // Built beside the target and renamed over it, so a failure never
    // leaves half a database under the real name.
    const QString building = file + QStringLiteral(".building");
    // Removes any leftover side file from an earlier failed build, so it is not opened and reused
    // as it is.
    QFile::remove(building);
    bool ok = false;
    {
        // The inner scope destroys the QSqlDatabase handle before removeDatabase, because Qt
        // treats a connection as still in use while a handle to it is alive.
        const QString name = connectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(building);
            if (!db.open()) {
                // The driver's reason names no file.
                const QString folder = QFileInfo(file).absolutePath();
                if (error) {
                    *error = QDir(folder).exists()
                        ? QStringLiteral("cannot write %1: %2").arg(file, db.lastError().text())
                        : QStringLiteral("cannot write %1: the folder %2 does not exist").arg(file, folder);
                }
            } else {
                // The schema runs first, and fillDemoData runs only when every schema statement
                // succeeded.
                ok = executeSqlScript(db, schemaSql(), error) && fillDemoData(db, deviceCount, error);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (ok) {
        // QFile::rename does not overwrite an existing file, so the old database is removed first.
        QFile::remove(file);
        ok = QFile::rename(building, file);
        if (!ok && error)
            *error = QStringLiteral("cannot rename %1 to %2").arg(building, file);
    }
    if (!ok)
        QFile::remove(building);
    return ok;
}

// Opens the file under its own connection and reads up to limit device rows of one panel. It
// appends the device type to each DeviceNumber as two digits, so "003007" with type 4 becomes
// "00300704".
QStringList panelDeviceIds(const QString& file, int panel, int limit, QString* error, bool detectorsFirst)
{
    QStringList ids;
    const QString name = connectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Opening a missing file would make an empty database of it.
        if (!QFileInfo::exists(file) || !db.open()) {
            if (error)
                *error = QStringLiteral("cannot open %1").arg(file);
        } else {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select DeviceNumber, DeviceType from deviceinfo where ControllerID = ? "
                                         "order by %1DeviceNumber, DeviceType limit ?")
                              .arg(detectorsFirst ? QStringLiteral("DevProperty <> 0, ") : QString()));
            query.addBindValue(panel);
            query.addBindValue(limit);
            if (query.exec()) {
                while (query.next()) {
                    ids << query.value(0).toString()
                            + QStringLiteral("%1").arg(query.value(1).toInt(), 2, 10, QLatin1Char('0'));
                }
            }
            // An empty result is reported as an error whether the query failed or simply matched
            // no rows.
            if (ids.isEmpty() && error)
                *error = QStringLiteral("no devices of panel %1 in %2").arg(panel).arg(file);
        }
    }
    // The connection is removed only after the scope above has destroyed its handle.
    QSqlDatabase::removeDatabase(name);
    return ids;
}

} // namespace qor::demo
