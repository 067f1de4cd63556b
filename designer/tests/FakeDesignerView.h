#pragma once

#include "DesignerView.h"

#include <QMap>
#include <QStringList>

// A main window stand-in that records what the core asks of it.
class FakeDesignerView : public qor::designer::DesignerView
{
public:
    // One tree node. The root has the key "root" and no zone.
    struct Node {
        QString key;
        QString text;
        qor::designer::ZonePtr zone;
        bool expanded = false;
    };

    QList<bool> edited;
    QList<std::pair<QString, bool>> borders; // device number, shown
    int clicks = 0;
    int frames = 0;
    int resizes = 0;
    QList<Node> nodes;
    QString selectedNode;
    QList<qor::designer::DeviceListRow> rows;
    qor::designer::DeviceListFilter filter;
    QList<int> sorts; // the column of each sort of the device list
    int canvasClears = 0;
    QString backPicture;
    // When false, loadBackPicture fails for any non-empty path. An empty path always succeeds.
    bool pictureLoads = true;
    std::int32_t backColor = 0;
    double canvasWidth = 0, canvasHeight = 0;

    void showEdited(bool e) override { edited << e; }
    void ShowBorder(const qor::designer::ClsDevice& d, bool show) override
    {
        borders << std::make_pair(d.DeviceNumber, show);
    }
    void TVConstructClick() override { ++clicks; }
    void SetBackFrame() override { ++frames; }
    void ResizeControl() override { ++resizes; }
    void treeClear() override
    {
        nodes.clear();
        selectedNode.clear();
    }
    void treeAddRoot(const QString& text) override
    {
        // Adds the root without clearing first and selects it, so calling this twice leaves two
        // "root" nodes.
        nodes.append({ QStringLiteral("root"), text, nullptr });
        selectedNode = QStringLiteral("root");
    }
    bool treeAddZoneNode(const QString& key, const QString& text, const qor::designer::ZonePtr& zone) override
    {
        // A key that is already present, including "root", leaves the list unchanged and returns
        // false.
        if (indexOf(key) >= 0)
            return false;
        nodes.append({ key, text, zone });
        return true;
    }
    bool treeRemoveNode(const QString& key) override
    {
        const int i = indexOf(key);
        if (i < 0)
            return false;
        nodes.removeAt(i);
        return true;
    }
    void treeSetNodeText(const QString& key, const QString& text) override
    {
        // An unknown key is ignored without any error.
        if (const int i = indexOf(key); i >= 0)
            nodes[i].text = text;
    }
    // The key is stored without checking that a node has it.
    void treeSelectNode(const QString& key) override { selectedNode = key; }
    void treeExpandNode(const QString& key) override
    {
        if (const int i = indexOf(key); i >= 0)
            nodes[i].expanded = true;
    }
    QStringList treeNodeKeys() const override
    {
        QStringList keys;
        for (const Node& n : nodes)
            keys << n.key;
        return keys;
    }
    qor::designer::ZonePtr treeNodeZone(const QString& key) const override
    {
        const int i = indexOf(key);
        // An unknown key gives null, and so does the root, whose zone is null.
        return i < 0 ? nullptr : nodes[i].zone;
    }
    void deviceListClear() override { rows.clear(); }
    bool deviceListAdd(const qor::designer::DeviceListRow& row) override
    {
        for (const auto& r : rows) {
            // Rows with an empty key never count as duplicates, so any number of them can be
            // added.
            if (!row.key.isEmpty() && r.key == row.key)
                return false;
        }
        rows << row;
        return true;
    }
    void deviceListSort(int column) override { sorts << column; }
    qor::designer::DeviceListFilter deviceListFilter() const override { return filter; }
    void clearCanvas() override { ++canvasClears; }
    bool loadBackPicture(const QString& path) override
    {
        // The path is recorded even when the load then reports failure.
        backPicture = path;
        return path.isEmpty() || pictureLoads;
    }
    void setBackColor(std::int32_t c) override { backColor = c; }
    void setCanvasSize(double w, double h) override
    {
        canvasWidth = w;
        canvasHeight = h;
    }

    int indexOf(const QString& key) const
    {
        // Returns the first node with the key, or -1 when there is none.
        for (int i = 0; i < nodes.size(); ++i) {
            if (nodes[i].key == key)
                return i;
        }
        return -1;
    }
};
