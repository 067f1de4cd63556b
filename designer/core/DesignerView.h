#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qor::designer {

// The texts of the device browser's three lists, which decide whether a
// device deleted from a plan goes back to the device list.
struct DeviceListFilter {
    QString panel; // "ID-Name", or empty when no panel is chosen
    QString loop; // "n-description", the "All" entry, or empty
    QString zone;
};

// One row of the list of devices still to be placed.
struct DeviceListRow {
    QString key; // empty: the row has no key
    QString text; // the device number
    int icon = 0; // ImageID
    // Type name, type number, code number, panel address, loop, zone, location.
    std::array<QString, 7> subItems;
    DevicePtr tag;
};

// What the designer's core needs of its main window: the canvas, the project
// tree and the device list. The main window implements it; tests use a fake.
class DesignerView
{
public:
    virtual ~DesignerView() = default;

    // The save command is offered while the project has changes.
    virtual void showEdited(bool edited) = 0;

    // Places (true) or removes (false) the eight selection handles of a device.
    virtual void ShowBorder(const ClsDevice& device, bool show) = 0;
    // Acts on the project tree's selected node (makes its zone current and
    // shows it, or shows the project for the root).
    virtual void TVConstructClick() = 0;
    // Lays out the off-screen picture, the canvas and the panels.
    virtual void SetBackFrame() = 0;
    virtual void ResizeControl() = 0;

    // Project tree. The root has the key "root"; a zone's node has the key
    // "key" & the zone's number and the zone as its tag.
    virtual void treeClear() = 0;
    virtual void treeAddRoot(const QString& text) = 0; // and selects it
    virtual bool treeAddZoneNode(const QString& key, const QString& text, const ZonePtr& zone) = 0;
    virtual bool treeRemoveNode(const QString& key) = 0; // false: no such node
    virtual void treeSetNodeText(const QString& key, const QString& text) = 0;
    virtual void treeSelectNode(const QString& key) = 0;
    virtual void treeExpandNode(const QString& key) = 0;
    // Every node's key in tree order, the root first, and a node's zone.
    virtual QStringList treeNodeKeys() const = 0;
    virtual ZonePtr treeNodeZone(const QString& key) const = 0;

    // Device list.
    virtual void deviceListClear() = 0;
    virtual bool deviceListAdd(const DeviceListRow& row) = 0; // false: key already listed
    // Sorts the list ascending by the text of this column (0: device number).
    virtual void deviceListSort(int column) = 0;
    // The device browser's list texts at this moment.
    virtual DeviceListFilter deviceListFilter() const = 0;

    // Canvas and its background.
    virtual void clearCanvas() = 0; // no background picture, an empty plan
    virtual bool loadBackPicture(const QString& path) = 0; // empty path: no picture; false when unreadable
    virtual void setBackColor(std::int32_t colour) = 0;
    virtual void setCanvasSize(double width, double height) = 0;
};

} // namespace qor::designer
