/*
 * Reads panels and their devices from an SQLite file, opened read-only over a uniquely named Qt
 * SQL connection that is removed before the function returns. Panels are read first and keyed by
 * address. A second map, from the database key to the address, lets each device row find its
 * panel. A failing open or query leaves the result empty, and the driver's error text is reported
 * only after the connection is gone.
 */
#include "SimPanelDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace qor::facp {

std::optional<std::map<int, SimPanel>> SimPanelDatabase::load(const QString& file, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // SQLite would make an empty file out of a wrong name.
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("no database file %1").arg(file));

    // Qt keeps connections by name for the whole process, so a fresh name avoids replacing or
    // reusing another connection.
    const QString connection = QStringLiteral("qorpanelsim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<std::map<int, SimPanel>> result;
    QString failure;
    {
        // The QSqlDatabase object lives in this inner block so that it is destroyed before
        // removeDatabase, which needs the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            std::map<int, SimPanel> panels;
            std::map<int, int> addressOfKey;
            QSqlQuery panelQuery(db);
            if (!panelQuery.exec(QStringLiteral(
                    "select ID, ControllerID, ControllerType, StartZone, Net from ControllerInfo order by ID"))) {
                failure = panelQuery.lastError().text();
            } else {
                while (panelQuery.next()) {
                    SimPanel panel;
                    panel.address = panelQuery.value(0).toInt();
                    panel.controllerId = panelQuery.value(1).toInt();
                    panel.type = panelQuery.value(2).toInt();
                    panel.startZone = panelQuery.value(3).toInt();
                    panel.net = panelQuery.value(4).toInt() != 0;
                    // Addresses outside 1..255, and repeats of an address already read, are
                    // skipped. Since rows come in ID order, the first row for an address wins, and
                    // the devices of a skipped row's key are dropped.
                    if (panel.address < 1 || panel.address > 255 || panels.count(panel.address))
                        continue;
                    // If two kept panels share a controllerId, emplace keeps the first mapping, so
                    // the devices of that key go to the first panel.
                    addressOfKey.emplace(panel.controllerId, panel.address);
                    panels.emplace(panel.address, panel);
                }
                QSqlQuery deviceQuery(db);
                if (!deviceQuery.exec(
                        QStringLiteral("select controllerid, DeviceNumber, DeviceType from deviceinfo"))) {
                    failure = deviceQuery.lastError().text();
                } else {
                    while (deviceQuery.next()) {
                        const auto owner = addressOfKey.find(deviceQuery.value(0).toInt());
                        if (owner == addressOfKey.end())
                            continue;
                        // The id is the DeviceNumber text followed by DeviceType as two
                        // zero-padded decimal digits: number "001001" with type 12 gives
                        // "00100112".
                        const QString id = deviceQuery.value(1).toString()
                            + QStringLiteral("%1").arg(deviceQuery.value(2).toUInt(), 2, 10, QLatin1Char('0'));
                        panels[owner->second].devices.insert(id);
                    }
                    result = std::move(panels);
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // result is set only when both queries ran. Any failed open or query therefore ends here, with
    // the driver's message attached.
    if (!result)
        return fail(QStringLiteral("cannot read %1: %2").arg(file, failure));
    return result;
}

} // namespace qor::facp
