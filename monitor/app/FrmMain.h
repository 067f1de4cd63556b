#pragma once

#include "FrmMainLogic.h"
#include "FrmMainView.h"
#include "PlanGeometry.h"

#include <QMainWindow>
#include <QPointer>

#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;

namespace qor::monitor {

class DoubleClickLabel;
class PlanCanvas;
class SplitterBand;

// The monitoring client's main window: the buttons and alarm labels in the
// top strip, the zone tree pane, the splitter, the plan with its scroll bars
// and the status bar. Its logic is FrmMainLogic; what the window's parts do
// for it (dialogs, timers' work, the end of the program) comes through
// `parts`, given by the client's composition.
class FrmMain : public QMainWindow, public FrmMainView
{
public:
    FrmMain(MonitorState& state, FireApiLink& link, ModLng& texts, ConfirmGate& gate, MonitorView& parts,
        QWidget* parent = nullptr);
    ~FrmMain() override;

    FrmMainLogic& logic() { return m_logic; }

    // Runs the window's start-up: login (or the unattended one),
    // connection, showing the window, timers.
    void Start(const std::optional<UnattendedLogin>& login = std::nullopt);

    // Puts one of the client's own windows (the abnormal-state list, the
    // message log) in the column beside the plan, at the column's top or
    // bottom, kept on the screen. The column is kept, and the plan made
    // narrower for it, while any window put there is shown, so they never
    // cover the plan. False while the plan is not laid out (the window then
    // stays where the system put it).
    bool placeBesidePlan(QWidget& popup, plan::PopupCorner corner);
    // Where a pop-up of this size opens beside a device's rectangle on the
    // plan (plan pixels at the current zoom), in screen coordinates.
    QPoint tipPosition(const QRect& device, QSize popup) const;
    // The window goes for good as the program ends: hidden, and a close
    // request no longer asks.
    void HideForGood();

    // ---- Controls (named as the operator's manual names them) ---------
    QWidget* Picture2 = nullptr; // the top strip
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QPushButton* btnLarge = nullptr;
    QPushButton* btnSmall = nullptr;
    QCheckBox* CheckAuto = nullptr;
    QPushButton* CmdExit = nullptr;
    QPushButton* cmdSys = nullptr;
    DoubleClickLabel* LabAlarm = nullptr;
    DoubleClickLabel* LabFault = nullptr;
    DoubleClickLabel* LabDisable = nullptr;
    DoubleClickLabel* LabAction = nullptr;
    DoubleClickLabel* LabPlant = nullptr;
    DoubleClickLabel* LabSupervise = nullptr;
    DoubleClickLabel* LabFire = nullptr;
    // The lamps beside the category labels, coloured by the alarm indication.
    QLabel* ShpFire = nullptr;
    QLabel* ShpAction = nullptr;
    QLabel* ShpFault = nullptr;
    QLabel* ShpDisable = nullptr;
    QLabel* ShpPlant = nullptr;
    QLabel* ShpSupervise = nullptr;
    // The zone tree pane: the tree widget goes into its layout.
    QWidget* TreeView = nullptr;
    SplitterBand* PicTree = nullptr;
    QWidget* PicContainerRight = nullptr;
    PlanCanvas* BGPic = nullptr;
    QScrollBar* HScroll = nullptr;
    QScrollBar* VScroll = nullptr;
    QWidget* CmdSpace = nullptr;
    std::array<QLabel*, 5> StatusPanels {}; // 1 to 4
    QMenu* menuOpt = nullptr;
    QMenu* menupage = nullptr;
    std::array<QAction*, 7> menuOperation {};
    std::array<QAction*, 15> menupageopt {};

    // ---- FrmMainView ----------------------------------------------------
    void PlanChanged() override;
    void PanesChanged() override;
    void ControlsChanged() override;
    void SetStatusText(int panel, const QString& text) override;
    void PopupDeviceMenu() override;
    void PopupZoneMenu() override;
    void SetMovePointer(bool moving) override;
    void ShowMaximized() override;
    void CloseWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTopStrip();
    void buildMenus();
    void layOut();
    // Fits the column beside the plan to the windows in it that are shown
    // and to `showing`, about to be.
    void fitSideColumn(const QWidget* showing = nullptr);

    FrmMainLogic m_logic;
    bool m_closing = false;
    bool m_updating = false;
    // The windows put beside the plan, their corner of the column, and where
    // they were put: one still there follows the column when it moves.
    struct BesidePlan {
        QPointer<QWidget> window;
        plan::PopupCorner corner;
        QPoint placedAt;
    };
    QList<BesidePlan> m_besidePlan;
    bool placeInColumn(BesidePlan& kept);
};

} // namespace qor::monitor
