#pragma once

#include "ClsDatabase.h"
#include "DeviceImageLists.h"
#include "FrmMainLogic.h"
#include "FrmMainView.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor::designer {

class DesignerCanvas;
class FrmFind;

// The designer's main window: the three toolbars, the project tree and the
// database browser on the left, the editing canvas on the right, the status
// bar with the working path. All it decides is in FrmMainLogic; the canvas
// is DesignerCanvas.
class FrmMain : public QMainWindow, public FrmMainView
{
    Q_OBJECT
public:
    FrmMain(ModPublic& state, const ModLng& texts, QWidget* parent = nullptr);
    ~FrmMain() override;

    // Start-up: captions, plan size from the screen, database, empty project.
    void Form_Load();

    FrmMainLogic& logic() { return m_logic; }
    ClsDatabase& database() { return m_db; }
    DesignerCanvas* canvas() const { return BGPic; }
    // The toolbar actions by key ("newproject", "zoomin", "smallsize", ...).
    QAction* action(const QString& key) const { return m_actions.value(key); }

    QToolBar* ToolbarSystem = nullptr;
    QToolBar* ToolbarSize = nullptr;
    QToolBar* ToolbarZoom = nullptr;
    QTreeWidget* TVConstruct = nullptr;
    QComboBox* CmbController = nullptr;
    QComboBox* CmbLoop = nullptr;
    QComboBox* CmbZone = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QTreeWidget* LVDevice = nullptr;
    QSplitter* ImageSplitterH = nullptr; // between the left pane and the canvas
    QSplitter* ImageSplitterW = nullptr; // between the tree and the device panel
    DesignerCanvas* BGPic = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QTimer* TimerProjectStatus = nullptr;
    QMenu* mnuSystem = nullptr;
    QMenu* mnuEditProjectF = nullptr;
    QMenu* mnuEditZoneF = nullptr;
    QMenu* menuzoom = nullptr;
    QAction* menuzoomsub1 = nullptr; // the device information switch

    // DesignerView
    void showEdited(bool edited) override;
    void ShowBorder(const ClsDevice& device, bool show) override;
    void TVConstructClick() override;
    void SetBackFrame() override;
    void ResizeControl() override;
    void treeClear() override;
    void treeAddRoot(const QString& text) override;
    bool treeAddZoneNode(const QString& key, const QString& text, const ZonePtr& zone) override;
    bool treeRemoveNode(const QString& key) override;
    void treeSetNodeText(const QString& key, const QString& text) override;
    void treeSelectNode(const QString& key) override;
    void treeExpandNode(const QString& key) override;
    QStringList treeNodeKeys() const override;
    ZonePtr treeNodeZone(const QString& key) const override;
    void deviceListClear() override;
    bool deviceListAdd(const DeviceListRow& row) override;
    void deviceListSort(int column) override;
    DeviceListFilter deviceListFilter() const override;
    void clearCanvas() override;
    bool loadBackPicture(const QString& path) override;
    void setBackColor(std::int32_t colour) override;
    void setCanvasSize(double width, double height) override;

    // FrmMainView
    void setPanelItems(const QStringList& items) override;
    void setZoneFilterItems(const QStringList& items) override;
    void setLoopFilterItems(const QStringList& items) override;
    QString panelText() const override;
    QString zoneFilterText() const override;
    QString loopFilterText() const override;
    QString treeSelectedKey() const override;
    void RefreshZone() override;
    void DrawDevices() override;
    void deleteSelectedDevices() override;
    void scrollCanvasHome() override;
    bool printCanvas() override;
    void setCanvasTool(CanvasTool tool) override;
    void hideDeviceInfo() override;
    void setStatusText(int panel, const QString& text) override;
    void setDeviceInfoCaption(const QString& text) override;
    void showProjectDialog(bool bEdit, std::function<void()> closed) override;
    void showZoneDialog(bool bAdd, std::function<void()> closed) override;
    void showIconSizeDialog(std::function<void()> closed) override;
    void showFindDialog() override;
    void chooseProjectFile(
        const QString& folder, const QString& filter, std::function<void(const QString&)> chosen) override;

    // The device of a device list row.
    DevicePtr deviceOfRow(const QTreeWidgetItem* item) const;

signals:
    // The window has closed: the designer ends, whatever else is shown.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbars();
    void buildPanes();
    void ApplyCaptions();
    QAction* addKeyed(QToolBar* bar, const QString& key, const QIcon& icon, const QString& text);
    void zoomButtonClicked(const QString& key, bool down);
    void takeRowOf(const DevicePtr& device);
    QTreeWidgetItem* nodeOf(const QString& key) const;
    void startDeviceDrag(QTreeWidgetItem* item);
    // A device's icon keyed as the plan draws it (the key colour shows
    // through), stretched to size x size; null without the icon files.
    QPixmap deviceIcon(int imageId, int size) const;
    static constexpr int kListIconSize = 16;

    ModPublic& m_state;
    const ModLng& m_texts;
    ClsDatabase m_db;
    DeviceImageLists m_icons;
    FrmMainLogic m_logic;
    QHash<QString, QAction*> m_actions;
    QToolButton* m_sizeButton = nullptr;
    FrmFind* m_find = nullptr;
    // Every node of the project tree by its key, with the zone of a zone
    // node: a project may hold tens of thousands of zones, and each one added
    // looks its key up.
    struct TreeNode {
        QTreeWidgetItem* item = nullptr;
        ZonePtr zone;
    };
    QHash<QString, TreeNode> m_nodes;
    QIcon m_zoneIcon;
    QHash<const QTreeWidgetItem*, DevicePtr> m_rowDevices; // device of each list row
    QTreeWidgetItem* m_pressedRow = nullptr;
    QPoint m_pressPos;
    bool m_closing = false;
};

} // namespace qor::designer
