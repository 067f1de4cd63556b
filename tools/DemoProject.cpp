/*
 * Turns a demo database, or a generated set of zones, into a designer project. readPlanZones loads
 * each zone of each panel, with its devices, into PlanZone values. writeDemoProject then lays
 * those devices out on one plan per zone and saves the project through ModPublic. FloorLayout
 * sizes each plan from its device count and gives each device its icon position, while
 * drawFloorPlan and drawSitePlan paint the pictures the project refers to. Pictures are written
 * only when drawPictures is set, and a failed picture write stops before the project is saved.
 */
#include "DemoProject.h"

#include "ClsDatabase.h"
#include "ClsZone.h"
#include "DatabaseLists.h"
#include "ModPublic.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qor::demo {

namespace {

using designer::ClsDatabase;
using designer::ClsZone;
using designer::DevicePtr;
using designer::ModPublic;
using designer::Recordset;

// Leaves error untouched when the caller passed none.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A floor: a row of rooms above a corridor and a row below it. Every room
// gets the same grid of device places, so the devices spread over the floor.
struct FloorLayout {
    static constexpr int RoomsPerRow = 4;
    static constexpr int Rooms = 2 * RoomsPerRow;
    // All sizes are pixels of the plan image. Pitch is the side of the square each device place
    // takes.
    static constexpr int Margin = 40;
    static constexpr int Header = 50;
    static constexpr int Corridor = 80;
    static constexpr int Pitch = 64;
    static constexpr int RoomPadding = 28;

    int columns = 1; // device places per room, across
    int rows = 1; // and down
    int roomWidth = 0;
    int roomHeight = 0;

    // Rounds the device count up to a whole number per room and keeps the grid about square. 11
    // devices give 2 per room, 2 columns and 1 row, and the rooms keep their minimum of 260 by
    // 220, since 2 * 64 + 56 = 184 is smaller. 1000 devices give 125 per room, 12 columns and 11
    // rows, and rooms of 824 by 760.
    explicit FloorLayout(int deviceCount)
    {
        const int perRoom = std::max(1, (deviceCount + Rooms - 1) / Rooms);
        columns = int(std::ceil(std::sqrt(double(perRoom))));
        rows = (perRoom + columns - 1) / columns;
        roomWidth = std::max(260, columns * Pitch + 2 * RoomPadding);
        roomHeight = std::max(220, rows * Pitch + 2 * RoomPadding);
    }

    // With rooms of 260 by 220 the plan is 1120 by 610. The width adds a margin on each side. The
    // height adds the header above, a margin below, and the corridor between the two rows of
    // rooms.
    int width() const { return 2 * Margin + RoomsPerRow * roomWidth; }
    int height() const { return Header + Margin + 2 * roomHeight + Corridor; }
    int corridorTop() const { return Header + roomHeight; }

    // Rooms 0 to 3 form the top row, just under the header; rooms 4 to 7 form the row below the
    // corridor.
    QRect room(int index) const
    {
        const int row = index / RoomsPerRow;
        const int column = index % RoomsPerRow;
        const int top = row == 0 ? Header : corridorTop() + Corridor;
        return { Margin + column * roomWidth, top, roomWidth, roomHeight };
    }

    // Top left corner of the n-th device's icon: devices go to the rooms in
    // turn, and fill each room's grid row by row.
    QPoint place(int n, int iconSize) const
    {
        // Device n goes to room n mod 8 and takes slot n div 8 of that room's grid. With 2
        // columns, device 9 lands in room index 1 at slot 1, which is the second column of the
        // first row. The icon is centred in its Pitch square.
        const QRect r = room(n % Rooms);
        const int slot = n / Rooms;
        const int x = r.left() + RoomPadding + (slot % columns) * Pitch + (Pitch - iconSize) / 2;
        const int y = r.top() + RoomPadding + (slot / columns) * Pitch + (Pitch - iconSize) / 2;
        return { x, y };
    }
};

const QColor PaperColour(250, 250, 246);
const QColor WallColour(55, 60, 70);
const QColor CorridorColour(232, 236, 240);
const QColor TextColour(40, 45, 55);

void setTextSize(QPainter& p, int pixels, bool bold)
{
    QFont font = p.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    p.setFont(font);
}

void drawDoor(QPainter& p, const QRect& room, bool onBottomWall)
{
    // A gap in the wall on the corridor side and the door leaf's swing.
    const int doorWidth = 40;
    const int x = room.left() + room.width() / 2 - doorWidth / 2;
    const int y = onBottomWall ? room.bottom() : room.top();
    // The gap is painted in the paper colour over the wall line already drawn, so each door must
    // be drawn after its room's rectangle.
    p.setPen(QPen(PaperColour, 6));
    p.drawLine(x, y, x + doorWidth, y);
    p.setPen(QPen(WallColour, 1));
    // The swing square is centred on the hinge at x, giving the arc a radius of doorWidth. Qt
    // angles are sixteenths of a degree, counter-clockwise, so 0 to 90 * 16 sweeps from the right
    // up to the top.
    const QRect swing(x - doorWidth, y - doorWidth, 2 * doorWidth, 2 * doorWidth);
    // The leaf opens into the room: up from a bottom wall, down from a top one.
    p.drawArc(swing, 0, onBottomWall ? 90 * 16 : -90 * 16);
    p.drawLine(x, y, x, onBottomWall ? y - doorWidth : y + doorWidth);
}

// Paints in layers, each over the last: header text, corridor fill, rooms with doors, outer wall
// and stairs, then the arrow. The corridor is filled before the unfilled room rectangles so that
// the walls on its edges stay visible.
QImage drawFloorPlan(const FloorLayout& layout, const PlanZone& zone)
{
    QImage image(layout.width(), layout.height(), QImage::Format_RGB32);
    image.fill(PaperColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    setTextSize(p, 22, true);
    p.setPen(TextColour);
    // The name and the description share one header box, the name aligned left and the description
    // right.
    p.drawText(QRect(FloorLayout::Margin, 8, layout.width() - 2 * FloorLayout::Margin, FloorLayout::Header - 12),
        Qt::AlignLeft | Qt::AlignVCenter, zone.name);
    setTextSize(p, 13, false);
    p.drawText(QRect(FloorLayout::Margin, 8, layout.width() - 2 * FloorLayout::Margin, FloorLayout::Header - 12),
        Qt::AlignRight | Qt::AlignVCenter, zone.description);

    const QRect corridor(
        FloorLayout::Margin, layout.corridorTop(), FloorLayout::RoomsPerRow * layout.roomWidth, FloorLayout::Corridor);
    p.fillRect(corridor, CorridorColour);

    // Rooms, their numbers and doors onto the corridor.
    for (int i = 0; i < FloorLayout::Rooms; ++i) {
        const QRect r = layout.room(i);
        p.setPen(QPen(WallColour, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(TextColour);
        p.drawText(r.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Room %1").arg(i + 1));
        // Top-row rooms (0 to 3) have the corridor below them, so their door goes in the bottom
        // wall.
        drawDoor(p, r, i < FloorLayout::RoomsPerRow);
    }

    // The outer wall, thicker, and the stairs at the corridor's ends.
    p.setPen(QPen(WallColour, 6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(FloorLayout::Margin, FloorLayout::Header, FloorLayout::RoomsPerRow * layout.roomWidth,
        2 * layout.roomHeight + FloorLayout::Corridor));
    p.setPen(QPen(WallColour, 1));
    // Seven lines ten pixels apart, at each end of the corridor, mark the stairs.
    for (const int x : { corridor.left() + 6, corridor.right() - 66 }) {
        for (int step = 0; step <= 60; step += 10)
            p.drawLine(x + step, corridor.top() + 10, x + step, corridor.bottom() - 10);
    }
    p.setPen(TextColour);
    p.drawText(corridor, Qt::AlignCenter, QStringLiteral("Corridor"));

    // North arrow in the top right corner of the header.
    const QPoint north(layout.width() - FloorLayout::Margin / 2, FloorLayout::Header / 2 + 4);
    QPainterPath arrow;
    arrow.moveTo(north + QPoint(0, -14));
    arrow.lineTo(north + QPoint(7, 10));
    arrow.lineTo(north + QPoint(0, 5));
    arrow.lineTo(north + QPoint(-7, 10));
    arrow.closeSubpath();
    p.fillPath(arrow, WallColour);
    return image;
}

// Draws one block per zone in a grid shaped like the image, each block labelled with the zone's
// name. An empty list is counted as one, so the sizes stay valid and no block is drawn.
QImage drawSitePlan(const QList<PlanZone>& zones, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(226, 234, 222));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    setTextSize(p, 24, true);
    p.setPen(TextColour);
    p.drawText(QRect(0, 10, width, 40), Qt::AlignCenter, QStringLiteral("Site plan"));

    // One block per plan, in rows, with the plan's name in it.
    const int count = std::max<int>(1, int(zones.size()));
    // Chooses the column count so the grid follows the image's aspect ratio. 28 zones on 1280 by
    // 900 give sqrt(28 * 1280 / 840), about 6.5, so 7 columns, 4 rows and cells of 177 by 205
    // pixels.
    const int columns = int(std::ceil(std::sqrt(double(count) * width / std::max(1, height - 60))));
    const int rows = (count + columns - 1) / columns;
    const int cellWidth = (width - 40) / columns;
    const int cellHeight = (height - 80) / std::max(1, rows);
    // The text is a sixth of the cell height, kept between 8 and 14 pixels; 205 / 6 = 34, so 14
    // here.
    setTextSize(p, std::clamp(cellHeight / 6, 8, 14), false);
    for (int i = 0; i < zones.size(); ++i) {
        const QRect cell(20 + (i % columns) * cellWidth, 60 + (i / columns) * cellHeight, cellWidth, cellHeight);
        const QRect block = cell.adjusted(6, 6, -6, -6);
        p.setPen(QPen(WallColour, 2));
        p.setBrush(PaperColour);
        p.drawRect(block);
        p.setPen(TextColour);
        p.drawText(block.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, zones.at(i).name);
    }
    return image;
}

} // namespace

// Reads through the designer's own database and panel lists, so the zones, numbers and devices are
// the ones that code produces. When netPanels is given, it receives state.netPanels as it stands
// after GetStartZone.
bool readPlanZones(const QString& dbFile, QList<PlanZone>& zones, QString* error, std::set<std::int16_t>* netPanels)
{
    zones.clear();
    ClsDatabase db;
    if (!db.OpenDbFile(dbFile)) {
        setError(error, db.lastError());
        return false;
    }
    ModPublic state;
    const QStringList panels = designer::ListPanels(db, state);
    designer::GetStartZone(db, state);
    if (netPanels)
        *netPanels = state.netPanels;
    for (const QString& entry : panels) {
        const std::int16_t address = ModPublic::GetComboID(entry);
        const QString key = QStringLiteral("key") + QString::number(address);
        // The controller id is looked up from the panel address, under the key "key" followed by
        // the address.
        const int controllerId = state.colCntID.Item(key);
        const std::int16_t type = designer::PanelType(db, controllerId).value_or(0);
        const std::int16_t startZone = designer::StartZoneOf(state, address);
        // A panel numbered from zone 2 or later shows its zones shifted. With start zone 9, stored
        // zone 1 is named zone 9; start zones 0 and 1 leave the stored numbers as they are.
        const int offset = startZone >= 2 ? startZone - 1 : 0;

        Recordset zoneRows;
        const int zoneCount = db.OpenRecordSet(ClsDatabase::ZonesQuery(controllerId), zoneRows);
        for (int z = 0; z < zoneCount; ++z, zoneRows.MoveNext()) {
            const int zoneNumber = zoneRows.Fields(QStringLiteral("ZoneNumber")).toInt();
            PlanZone plan;
            // Areas repeat across a panel's zones; the number keeps the
            // names apart in the zone tree.
            const QString area = zoneRows.Fields(QStringLiteral("description")).toString();
            plan.description = QStringLiteral("Panel %1, zone %2").arg(address).arg(zoneNumber + offset);
            plan.name
                = area.isEmpty() ? plan.description : QStringLiteral("%1, zone %2").arg(area).arg(zoneNumber + offset);
            Recordset deviceRows;
            const int n
                = db.OpenRecordSet(ClsDatabase::DevicesQuery(controllerId, std::nullopt, zoneNumber), deviceRows);
            for (int d = 0; d < n; ++d, deviceRows.MoveNext()) {
                // Rows that rstodev turns into no device are left out of the plan.
                if (DevicePtr device = designer::rstodev(deviceRows, address, type, startZone))
                    plan.devices << device;
            }
            zones << plan;
        }
    }
    // A database with no zones at all is refused rather than giving a project with no plans.
    if (zones.isEmpty()) {
        setError(error, QStringLiteral("the database %1 has no zones").arg(dbFile));
        return false;
    }
    return true;
}

// Makes zones and devices without a database, giving ceil(devices / zones) devices to each zone
// until they run out; 10 devices in 3 zones give 4, 4 and 2. The panel cycles from 1 to 4 by zone,
// and the device number follows the same three-digit zone and device pattern as the demo database.
QList<PlanZone> syntheticPlanZones(int devices, int zones)
{
    static constexpr std::int16_t Types[] = { 1, 2, 3, 4, 5, 8, 13, 41 };
    QList<PlanZone> plans;
    const int perZone = (devices + zones - 1) / zones;
    int made = 0;
    for (int z = 1; z <= zones; ++z) {
        PlanZone plan;
        plan.name = QStringLiteral("Zone %1").arg(z);
        plan.description = QStringLiteral("Floor plan %1").arg(z);
        for (int d = 1; d <= perZone && made < devices; ++d, ++made) {
            auto dev = std::make_shared<designer::ClsDevice>();
            dev->ControllerID = std::int16_t(1 + (z - 1) % 4);
            dev->ControllerType = 25;
            dev->DeviceNumber = QStringLiteral("%1%2").arg(z, 3, 10, QLatin1Char('0')).arg(d, 3, 10, QLatin1Char('0'));
            // d % 8 picks the type, so device 1 takes the second type (2) and device 8 takes the
            // first (1).
            dev->DeviceTypeID = Types[std::size_t(d) % std::size(Types)];
            dev->DeviceTypeName = QStringLiteral("Type %1").arg(dev->DeviceTypeID);
            dev->ZoneNumber = std::int16_t(z);
            dev->LoopNumber = std::int16_t(1 + d % 4);
            dev->OneCode = std::int16_t(d);
            dev->ImageID = dev->DeviceTypeID;
            // Groups ten device numbers per room: devices 1 to 9 are in room 1 and devices 10 to
            // 19 in room 2.
            dev->Mark = QStringLiteral("Floor %1, room %2").arg(z).arg(d / 10 + 1);
            plan.devices << dev;
        }
        plans << plan;
    }
    return plans;
}

// Builds a ModPublic in memory with one ClsZone per PlanZone, in list order, and saves it once at
// the end. A failed picture or an oversized plan returns before anything is saved.
bool writeDemoProject(const QString& outDir, const QString& projectName, const QList<PlanZone>& zones,
    bool drawPictures, QString* error, const std::set<std::int16_t>& netPanels)
{
    if (!QDir().mkpath(outDir)) {
        setError(error, QStringLiteral("the folder %1 cannot be made").arg(outDir));
        return false;
    }
    // Picture paths are stored as absolute paths inside this folder.
    const QString folder = QDir(outDir).absolutePath();
    ModPublic project;
    project.strPrjName = projectName;
    project.strPrjPath = folder;
    project.bNewPrj = false;
    project.nDevSize = DemoIconSize;
    // The site plan is drawn at the project's normal size of 1280 by 900.
    project.m_NormalX = 1280;
    project.m_NormalY = 900;
    project.netPanels = netPanels;
    if (drawPictures) {
        project.strPrjPic = folder + QStringLiteral("/site.png");
        if (!drawSitePlan(zones, project.m_NormalX, project.m_NormalY).save(project.strPrjPic)) {
            setError(error, QStringLiteral("%1 cannot be written").arg(project.strPrjPic));
            return false;
        }
    }

    for (int i = 0; i < zones.size(); ++i) {
        const PlanZone& plan = zones.at(i);
        const FloorLayout layout(int(plan.devices.size()));
        // Plan sizes and device positions are stored as 16-bit values, so a plan wider or taller
        // than 32767 pixels is refused. The width passes that limit first, at 127 device columns
        // per room, which is about 127000 devices in one zone.
        if (layout.width() > INT16_MAX || layout.height() > INT16_MAX) {
            setError(error, QStringLiteral("the zone %1 has too many devices for one plan").arg(plan.name));
            return false;
        }
        auto zone = std::make_shared<ClsZone>();
        // Zone keys count up from the project's nZoneKey, one per plan in list order.
        zone->key = std::int16_t(++project.nZoneKey);
        zone->name = plan.name;
        zone->description = plan.description;
        zone->backcolor = 0x00FFFFFF;
        zone->aWidth = zone->oldWidth = layout.width();
        zone->aHeight = zone->OldHeight = layout.height();
        if (drawPictures) {
            // Pictures are numbered from 1 in three digits, so the first plan is zone-001.png.
            zone->picpath = folder + QStringLiteral("/zone-%1.png").arg(i + 1, 3, 10, QLatin1Char('0'));
            if (!drawFloorPlan(layout, plan).save(zone->picpath)) {
                setError(error, QStringLiteral("%1 cannot be written").arg(zone->picpath));
                return false;
            }
        }
        for (int n = 0; n < plan.devices.size(); ++n) {
            // Each device is copied before it is positioned, which leaves the caller's zones
            // unchanged.
            auto device = std::make_shared<designer::ClsDevice>(*plan.devices.at(n));
            const QPoint at = layout.place(n, DemoIconSize);
            device->Width = device->Height = DemoIconSize;
            device->oldLeft = device->aLeft = std::int16_t(at.x());
            device->oldTop = device->aTop = std::int16_t(at.y());
            device->bused = true;
            // NewDeviceKey gives the key, which is also the device's key in the zone's collection.
            device->key = project.NewDeviceKey();
            zone->devices.Add(device, device->key);
        }
        project.colZones.Add(zone, zone->collectionKey());
    }
    // The project is written only here, and lastSaveError gives the reason when the save fails.
    if (!project.SaveProject()) {
        setError(error, project.lastSaveError());
        return false;
    }
    return true;
}

} // namespace qor::demo
