/*
 * Reads the panel, loop, zone and device rows of the database into the designer's shared ModPublic
 * state and its device list. ListPanels and GetStartZone fill the colCntID and colStartZone maps,
 * both keyed "key" & panel address. ListDevices needs both maps: it turns the address into the
 * database's ControllerID and renumbers zones through rstodev. Every number column goes through
 * int16Field, so a value that cannot be read or is out of range is dropped rather than wrapped.
 * ReturnToDeviceList undoes the renumbering so it can compare a device with the browser's filters.
 */
#include "DatabaseLists.h"

#include "DesignerView.h"
#include "MessageBox.h"
#include "ModPublic.h"

#include <exception>
#include <limits>

namespace qor::designer {

namespace {

QString panelKey(int panelAddress)
{
    return QStringLiteral("key") + QString::number(panelAddress);
}

// A number column as a 16-bit integer; nothing for a null, a text that is
// not a whole number, or a value that does not fit: such a value is passed
// over, never wrapped onto another number.
std::optional<std::int16_t> int16Field(const Recordset& rs, const char* column)
{
    const QVariant v = rs.Fields(QString::fromLatin1(column));
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    // Going through text accepts number and text columns alike; "12.5" fails toLongLong and counts
    // as missing.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return std::int16_t(n);
}

// Sets the member when the column fits; otherwise it keeps its value.
void setInt16(std::int16_t& member, const Recordset& rs, const char* column)
{
    if (const auto v = int16Field(rs, column))
        member = *v;
}

QString textField(const Recordset& rs, const char* column)
{
    return rs.Fields(QString::fromLatin1(column)).toString();
}

QStringList numberedList(ClsDatabase& db, const DbQuery& query, const char* numberColumn, const QString& allText)
{
    // The "All" entry is always first, even when the query fails or gives no rows.
    QStringList entries { allText };
    Recordset rs;
    const int n = db.OpenRecordSet(query, rs);
    for (int i = 0; i < n; ++i, rs.MoveNext()) {
        // A row whose number cannot be read is left out of the list, but the loop still moves past
        // it.
        if (const auto number = int16Field(rs, numberColumn))
            entries << QString::number(*number) + QLatin1Char('-') + textField(rs, "description");
    }
    ClsDatabase::CloseRecordSet(rs);
    return entries;
}

std::optional<int> filterOf(const QString& entry, const QString& allText)
{
    // An empty or "All" entry means no filter on that column; any other entry is read by
    // GetComboID.
    if (entry.isEmpty() || entry == allText)
        return std::nullopt;
    return ModPublic::GetComboID(entry);
}

} // namespace

QStringList ListPanels(ClsDatabase& db, ModPublic& state)
{
    QStringList entries;
    // The map is emptied first, so a panel gone from the database does not linger; a failed query
    // leaves it empty.
    state.colCntID.Clear();
    Recordset rs;
    const int n = db.OpenRecordSet(ClsDatabase::PanelsQuery(), rs);
    for (int i = 0; i < n; ++i, rs.MoveNext()) {
        const auto id = int16Field(rs, "ID");
        const auto controllerId = int16Field(rs, "ControllerID");
        // A row needs both numbers: the address makes the map key and the list entry, and the
        // ControllerID is the value ListDevices queries with.
        if (!id || !controllerId)
            continue;
        entries << QString::number(*id) + QLatin1Char('-') + textField(rs, "ControllerName");
        const QString key = panelKey(*id);
        // On a duplicate address the first row's ControllerID is kept, though every such row still
        // adds a list entry.
        if (!state.colCntID.Contains(key))
            state.colCntID.Add(*controllerId, key);
    }
    ClsDatabase::CloseRecordSet(rs);
    return entries;
}

void GetStartZone(ClsDatabase& db, ModPublic& state)
{
    state.colStartZone.Clear();
    state.netPanels.clear();
    Recordset rs;
    const int n = db.OpenRecordSet(ClsDatabase::StartZoneQuery(), rs);
    for (int i = 0; i < n; ++i, rs.MoveNext()) {
        const auto id = int16Field(rs, "ID");
        // Net is read for any row with an ID, even one whose StartZone cannot be read, so
        // netPanels can hold panels that colStartZone lacks.
        if (id && rs.Fields(QStringLiteral("Net")).toBool())
            state.netPanels.insert(*id);
        const auto startZone = int16Field(rs, "StartZone");
        if (!id || !startZone)
            continue;
        const QString key = panelKey(*id);
        if (!state.colStartZone.Contains(key))
            state.colStartZone.Add(*startZone, key);
    }
    ClsDatabase::CloseRecordSet(rs);
}

QStringList ListZones(ClsDatabase& db, int controllerId, const QString& allText)
{
    return numberedList(db, ClsDatabase::ZonesQuery(controllerId), "ZoneNumber", allText);
}

QStringList ListLoops(ClsDatabase& db, int controllerId, const QString& allText)
{
    return numberedList(db, ClsDatabase::LoopsQuery(controllerId), "LoopNumber", allText);
}

std::optional<std::int16_t> PanelType(ClsDatabase& db, int controllerId)
{
    Recordset rs;
    std::optional<std::int16_t> type;
    // A row whose type cannot be read gives 0; only a panel with no row gives nothing.
    if (db.OpenRecordSet(ClsDatabase::PanelQuery(controllerId), rs) > 0)
        type = int16Field(rs, "ControllerType").value_or(0);
    ClsDatabase::CloseRecordSet(rs);
    return type;
}

std::int16_t StartZoneOf(const ModPublic& state, int panelAddress)
{
    const QString key = panelKey(panelAddress);
    return state.colStartZone.Contains(key) ? state.colStartZone.Item(key) : std::int16_t(0);
}

DevicePtr rstodev(const Recordset& rs, std::int16_t panelAddress, std::int16_t panelType, std::int16_t startZone)
{
    auto d = std::make_shared<ClsDevice>();
    d->ControllerID = panelAddress;
    d->ControllerType = panelType;
    d->DeviceTypeName = textField(rs, "DeviceTypeName");
    setInt16(d->DeviceTypeID, rs, "DeviceType");
    setInt16(d->OneCode, rs, "OneCode");
    setInt16(d->LoopNumber, rs, "LoopNumber");
    d->Mark = textField(rs, "description");
    setInt16(d->DevProp, rs, "DevProperty");
    setInt16(d->ImageID, rs, "ImageID");
    const QString number = textField(rs, "DeviceNumber");
    const auto zone = int16Field(rs, "ZoneNumber");
    // StartZone 0 (none recorded) and 1 both leave the zone and device numbers as stored.
    if (startZone < 2) {
        d->DeviceNumber = number;
        if (zone)
            d->ZoneNumber = *zone;
        return d;
    }
    // Example: StartZone 5 gives an offset of 4, so zone 3 becomes 7 and device number "003012"
    // becomes "007012".
    const int offset = startZone - 1;
    bool numbered = false;
    const int numberedZone = number.left(3).toInt(&numbered) + offset;
    // Example: an offset of 4 and zone 997 give 1001, which three digits cannot hold, so the whole
    // row is skipped rather than given a wrong zone.
    if ((numbered && numberedZone > 999) || (zone && *zone + offset > 999))
        return nullptr;
    if (zone)
        d->ZoneNumber = std::int16_t(*zone + offset);
    // A device number without its three zone digits cannot be renumbered: it
    // stays empty.
    if (numbered)
        d->DeviceNumber = QStringLiteral("%1").arg(numberedZone, 3, 10, QLatin1Char('0')) + number.mid(3);
    return d;
}

DevicePtr CheckDev(ModPublic& state, const ClsDevice& device)
{
    for (const ZonePtr& zone : state.colZones) {
        // Every zone of the project is searched; a match on panel, number and type means the
        // device is already placed, so only its data is refreshed.
        for (const DevicePtr& placed : zone->devices) {
            if (placed->ControllerID == device.ControllerID && placed->DeviceNumber == device.DeviceNumber
                && placed->DeviceTypeID == device.DeviceTypeID) {
                placed->DeviceTypeName = device.DeviceTypeName;
                placed->DevProp = device.DevProp;
                placed->ImageID = device.ImageID;
                placed->LoopNumber = device.LoopNumber;
                placed->Mark = device.Mark;
                placed->OneCode = device.OneCode;
                placed->ZoneNumber = device.ZoneNumber;
                // The project is marked changed on every match, even when no value differs.
                state.SetEdited(true);
                return placed;
            }
        }
    }
    return nullptr;
}

int ListDevices(ClsDatabase& db, ModPublic& state, int panelAddress, const QString& loopEntry, const QString& zoneEntry,
    const QString& allText)
{
    const QString key = panelKey(panelAddress);
    // A panel address that colCntID does not hold lists nothing and shows no message.
    if (!state.colCntID.Contains(key))
        return 0;
    const int controllerId = state.colCntID.Item(key);
    // A panel whose type is unknown lists its devices with type 0.
    const std::int16_t type = PanelType(db, controllerId).value_or(0);
    const std::int16_t startZone = StartZoneOf(state, panelAddress);
    Recordset rs;
    const int n = db.OpenRecordSet(
        ClsDatabase::DevicesQuery(controllerId, filterOf(loopEntry, allText), filterOf(zoneEntry, allText)), rs);
    int listed = 0;
    QStringList skipped;
    for (int i = 0; i < n; ++i, rs.MoveNext()) {
        const DevicePtr d = rstodev(rs, std::int16_t(panelAddress), type, startZone);
        if (!d) {
            // The stored device number is reported, because the renumbered one could not be made.
            skipped << textField(rs, "DeviceNumber");
            continue;
        }
        // A placed device is refreshed but not listed, so the list holds only devices still to be
        // placed.
        if (CheckDev(state, *d))
            continue;
        state.AddDevToList(d);
        ++listed;
    }
    ClsDatabase::CloseRecordSet(rs);
    // All skipped rows go into one box, shown after the recordset is closed.
    if (!skipped.isEmpty()) {
        MessageBox(
            state.texts.mc_StrStartZoneSkip.arg(panelAddress).arg(startZone).arg(skipped.join(QStringLiteral(", "))),
            state.texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
    }
    return listed;
}

namespace {

// The number a list entry starts with ("12-Hall"), or nothing for an entry
// such as "All".
std::optional<int> entryNumber(const QString& entry)
{
    try {
        // GetComboID's exceptions become "no number", so "All" or any entry without a leading
        // number counts as no filter.
        return ModPublic::GetComboID(entry);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool passesFilter(const ModPublic& state, const ClsDevice& device, const DeviceListFilter& filter)
{
    const auto panel = entryNumber(filter.panel);
    // With no readable panel entry, or a device of another panel, the device does not go back.
    if (!panel || *panel != device.ControllerID)
        return false;
    // The zone list shows the zone numbers as the database stores them; a
    // panel that starts its zones later has its devices renumbered, so the
    // device's own stored number is compared.
    const int startZone = StartZoneOf(state, device.ControllerID);
    // Example: StartZone 5 and device zone 7 give stored zone 3, the number that the zone list
    // shows.
    const int storedZone = startZone >= 2 ? device.ZoneNumber - (startZone - 1) : device.ZoneNumber;
    const auto loop = entryNumber(filter.loop);
    const auto zoneNo = entryNumber(filter.zone);
    // A filter with no number passes every loop or zone.
    return (!loop || *loop == device.LoopNumber) && (!zoneNo || *zoneNo == storedZone);
}

} // namespace

void ReturnToDeviceList(ModPublic& state, const std::vector<DevicePtr>& removed)
{
    DesignerView* view = state.view();
    // With no view or no chosen panel there is no list to return devices to.
    if (!view)
        return;
    const DeviceListFilter filter = view->deviceListFilter();
    if (filter.panel.isEmpty())
        return;
    for (const DevicePtr& d : removed) {
        if (passesFilter(state, *d, filter))
            state.AddDevToList(d);
    }
    // The list is sorted once after all additions, by the column the user chose.
    view->deviceListSort(state.nDevListSortKey);
}

} // namespace qor::designer
