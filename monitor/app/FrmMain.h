#pragma once

#include "FrmMainLogic.h"
#include "FrmMainView.h"
#include "PlanGeometry.h"

#include <QMainWindow>

#include <array>
#include <functional>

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
// and the status bar. Its logic is FrmMainLogic; the dialogs it opens plug
// in through `dialogs`.
class FrmMain : public QMainWindow, public FrmMainView
{
public:
    FrmMain(MonitorState& state, ModLng& texts, ConfirmGate& gate, QWidget* parent = nullptr);
    ~FrmMain() override;

    FrmMainLogic& logic() { return m_logic; }

    // Runs the window's start-up: language, login (or the unattended one),
    // connection, showing the window, timers.
    void Start(const std::optional<UnattendedLogin>& login = std::nullopt);

    // The dialogs and pop-ups of the client, set by whoever builds them.
    // Without a login dialog the start counts as cancelled.
    struct Dialogs {
        std::function<void(std::function<void(bool cancelled)>)> showLogin;
        std::function<void()> showCntOpt;
        std::function<void(int tab)> showExceptionInfo;
        std::function<bool()> isPropertyVisible;
        std::function<void(const std::shared_ptr<ClsDevice>&, bool show)> setPropertyDevice;
        std::function<void(const QString&)> writeMessageLog;
        // The hover tip: fill it and open it at the point (window
        // coordinates) / hide it; its size decides where it opens.
        std::function<QSize()> deviceTipSize;
        std::function<void(const DeviceTipText&, const QPoint& global)> showDeviceTip;
        std::function<void()> hideDeviceTip;
    } dialogs;
    // Moves a window that opens over the plan to its corner of the plan's
    // visible area, kept on the screen. False while the plan is not laid out
    // (the window then stays where the system put it).
    bool placeOverPlan(QWidget& popup, plan::PopupCorner corner) const;

    // Ends the event loop; tests put their own in.
    std::function<void()> endProgram;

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
    void EndProgram() override;
    // Without a display a login asked for while the program runs ends it
    // with this status.
    static constexpr int ExitLoginRefused = 3;
    void ShowLogin(std::function<void(bool cancelled)> done) override;
    void AskConfirmation(std::function<void(bool accepted)> done) override;
    void ShowCntOpt() override;
    void ShowExceptionInfo(int tab) override;
    bool IsPropertyVisible() const override;
    void SetPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show) override;
    void WriteMessageLog(const QString& text) override;
    void ShowDeviceTip(const DeviceTipText& text, const QRect& device) override;
    void HideDeviceTip() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTopStrip();
    void buildMenus();
    void layOut();

    FrmMainLogic m_logic;
    bool m_closing = false;
    bool m_updating = false;
};

} // namespace qor::monitor
