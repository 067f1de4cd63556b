#pragma once

#include "ConfirmGate.h"
#include "FrmMainView.h"
#include "MonitorLanguage.h"
#include "MonitorView.h"
#include "PlanGeometry.h"
#include "PlanPainter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qor::monitor {

class ClsDevice;
class ClsQorFire;
class ClsZone;
class FireApiLink;
class MonitorState;

// The login that an unattended start takes as if it had been typed into the
// login dialog.
struct UnattendedLogin {
    QString server;
    QString user;
    QString password;
};

// The monitoring client's main window without its widgets: the plan view
// (zone, zoom, scrolling, drawing, selection, hover tip), the buttons and
// menus, the clock synchronisation, the tree pane's splitter, start-up and
// shutdown. It owns the clock synchronisation's timer; each tick handler is
// a plain function that tests call tick by tick.
//
// `view` is the window's widgets; `parts` what the window's parts do for it
// (start and stop their timers: the event dispatch, the alarm indication and
// the connection watch; the dialogs, the end of the program), given by the
// client's composition. Every command the operator gives passes the one
// re-confirmation gate.
class FrmMainLogic : public QObject
{
public:
    FrmMainLogic(MonitorState& state, FireApiLink& link, ModLng& texts, FrmMainView& view, MonitorView& parts,
        ConfirmGate& gate, QObject* parent = nullptr);
    ~FrmMainLogic() override;

    MonitorState& state() { return m_state; }
    // The client's one way to the server, for the window's other parts.
    FireApiLink& link() { return m_link; }
    ModLng& texts() { return m_texts; }
    ConfirmGate& gate() { return m_gate; }

    // ---- State of the window ------------------------------------------
    bool m_bCancle = false; // the login was cancelled
    std::uint8_t nCurID = 1; // the panel whose clock is kept in step
    bool m_bExit = false; // the exit has been agreed
    bool m_bLockZone = false; // automatic zone cycling is off
    bool checkAuto = true; // the "Auto" box, ticked while not locked
    int m_nZoom = 0;
    int m_nMaxZoom = plan::MaxZoom;
    std::array<double, plan::MaxZoom + 1> m_dZoom { 1.0, 1.5, 2.0 };
    int m_nTimeSyncCount = 0;
    bool m_bFirstSync = false;
    bool m_bStarted = false; // the start-up got past the login: a login was tried

    // Captions and visibility of the two context menus, by item index
    // (device menu 1 to 6, zone menu 1 to 14); index 0 unused.
    std::array<QString, 7> menuOperationCaption;
    std::array<bool, 7> menuOperationVisible { false, true, true, true, true, true, true };
    std::array<QString, 15> menupageoptCaption;
    QString windowCaption;
    QString fireLabel; // the caption of the last-alarm label

    // ---- Plan view -----------------------------------------------------
    double zoom() const { return m_dZoom[std::size_t(m_nZoom)]; }
    const PlanPainter& painter() const { return m_painter; }
    PlanPainter& painter() { return m_painter; }
    QSize canvas() const { return m_canvas; }
    QSize frame() const { return m_frame; }
    const plan::ScrollLayout& scrollLayout() const { return m_scroll; }
    int hValue() const { return m_hValue; }
    int vValue() const { return m_vValue; }
    bool marksVisible() const { return m_marksVisible; }
    const std::array<QPointF, 8>& marks() const { return m_marks; }
    // The thickness of the scroll bars.
    int barThickness = 16;

    // The inner size of the plan area (the window's resize).
    void SetFrameSize(QSize frame);
    // The scroll bars moved by the operator.
    void SetScrollValues(int h, int v);

    // Shows curZone from scratch at the current zoom, from its top-left.
    void SetZone();
    // Shows curZone at the zoom of that index (held within 0 and
    // m_nMaxZoom), the point of the plan that the view showed in its middle,
    // or the framed device, staying where it was in the view.
    void ZoomTo(int zoomIndex);
    // Fits the scroll bars to the canvas and the plan area.
    void ResizeControl();
    // Repaints the device icons of curZone; `flash` shows the state pictures.
    void DrawZone(bool flash);
    // Frames the device with the selection marks (`showflag`), scrolling the
    // plan to it when it lies outside the part in view; or takes the marks
    // away.
    void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool showflag);
    void ClearOneBorder();
    // Shows the zone at the 1-based position of colShowZones; a position the
    // list does not hold changes nothing.
    void SetCurrentZone(int index);
    // Shows the zone, found by identity among the shown zones; a zone that is
    // not shown changes nothing. False then.
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone);
    void SetWebFireInfo(const QString& text);
    // Panel 1 to 4 of the status bar, kept and shown.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;

    // ---- Buttons, labels and menus ------------------------------------
    void btnFirst_Click() { menupageopt_Click(3); }
    void btnNext_Click() { menupageopt_Click(4); }
    void btnPrev_Click() { menupageopt_Click(5); }
    void btnLast_Click() { menupageopt_Click(6); }
    void btnLarge_Click() { menupageopt_Click(10); }
    void btnSmall_Click() { menupageopt_Click(11); }
    // The "Auto" box's value set by the operator or by code; a change runs
    // CheckAuto_Click.
    void SetCheckAuto(bool ticked);
    void CheckAuto_Click();
    void CmdExit_Click();
    void cmdSys_Click();
    // Double click on a category label: the lists window on the tab.
    void CategoryLabel_DblClick(int tab);
    void LabFire_DblClick();
    void menupageopt_Click(int index);
    void menuOperation_Click(int index);
    // The device id a command carries: the device number and the type with
    // at least two digits.
    static QString DeviceIdOf(const ClsDevice& device);
    // Which items of the device menu show for the device (index 1 to 6).
    static std::array<bool, 7> DeviceMenuItems(const ClsDevice& device);

    // ---- Mouse on the plan (plan pixels at the current zoom) ----------
    enum Button { LeftButton = 1, RightButton = 2, MiddleButton = 4 };
    void BGPic_MouseDown(int button, double x, double y);
    void BGPic_MouseMove(double x, double y);
    void BGPic_MouseUp();
    void ShowDeviceTip(double x, double y);
    const std::shared_ptr<ClsDevice>& tipDevice() const { return m_tipdev; }
    // What the tip shows for a device of the plan.
    DeviceTipText TipTextOf(const ClsDevice& dev, const ClsDevice& live) const;

    // ---- Clock synchronisation ---------------------------------------
    void TimerSetTime_Timer();

    // ---- The tree pane's splitter (pixels) ------------------------------
    struct Panes {
        QSize client; // the window's client area
        int windowWidth = 0; // the window's outer width
        int topHeight = 96; // the strip with the buttons and labels
        int statusHeight = 24;
        int treeWidth = plan::DefaultTreeWidth;
        int sideWidth = 0; // the column of the client's own windows
        int sideLeast = 0; // and what it keeps on a narrow screen
        int bandLeft = plan::DefaultTreeWidth;
        bool bandDragging = false; // the band shows the dragging colour
        plan::PaneLayout layout;
    };
    const Panes& panes() const { return m_panes; }
    bool m_bTreeHidden = false;
    int m_nTreeWidth = plan::DefaultTreeWidth;
    bool m_bSplitDrag = false;
    int m_sSplitX = 0;
    // The window's size changed: lay the panes out again.
    void Form_Resize(QSize client, int windowWidth, int topHeight, int statusHeight);
    // The column beside the plan for the client's own windows: as wide as
    // the widest of them shown asks (`width`), 0 while none is; on a narrow
    // screen no narrower than `least`, what they need at the least.
    void SetSideWidth(int width, int least);
    void PicTree_MouseDown(int x);
    void PicTree_MouseMove(int x);
    void PicTree_MouseUp();
    void Image2_Click();

    // ---- Start-up and shutdown ----------------------------------------
    // Runs once when the window is first shown. `login` is the unattended
    // login, when the program was given one.
    void Form_Load(const std::optional<UnattendedLogin>& login = std::nullopt);
    // The window is asked to close; `proceed` runs with true when it may.
    void Form_QueryUnload(std::function<void(bool close)> proceed);
    // The window closes: the sound stops, the control disconnects and the
    // program ends.
    void Form_Unload();
    // Stops the window's timers and its parts': nothing of the window's parts
    // runs from them any more.
    void StopTimers();
    void ApplyMenuCaptions();
    // The clock synchronisation's timer, started by Form_Load with the
    // parts' timers.
    QTimer TimerSetTime;

    // Runs `passed` once the operator's re-confirmation holds (asking for it
    // when due), else `refused` when given.
    void RunGate(std::function<void()> passed, std::function<void()> refused = {});

private:
    // Sends one of the clock's commands for the current panel, counting it
    // as an automatic command waiting for its answer.
    void SendAutomaticCommand(bool (ClsQorFire::*command)(std::uint8_t));
    void DeviceCommand(std::int32_t code);
    void NavigateTo(int index);
    void ContinueStartUp();
    void ApplyPanes();
    // Shows curZone from scratch at the current zoom, scrolled to `scroll`
    // (held within the bars' range).
    void ShowZoneFrom(QPoint scroll);
    // The part of the plan in view drawn as it now stands.
    void ShowView();
    // Scrolls the framed device into view when it lies outside; true when
    // it did.
    bool BringFramedIntoView();

    MonitorState& m_state;
    FireApiLink& m_link;
    ModLng& m_texts;
    FrmMainView& m_view;
    MonitorView& m_parts;
    ConfirmGate& m_gate;
    PlanPainter m_painter;
    QSize m_canvas;
    QSize m_frame;
    plan::ScrollLayout m_scroll;
    int m_hValue = 0;
    int m_vValue = 0;
    bool m_marksVisible = false;
    bool m_flashShown = true; // the phase of the flash the plan shows
    std::array<QPointF, 8> m_marks {};
    QRect m_framed; // the device the marks surround
    std::shared_ptr<ClsDevice> m_framedDevice; // and its record
    bool m_bLeftDown = false;
    std::int16_t m_nLastX = 0;
    std::int16_t m_nLastY = 0;
    std::shared_ptr<ClsDevice> m_tipdev;
    Panes m_panes;
    bool m_unloaded = false;
    bool m_closeAsked = false;
    std::array<QString, 5> m_statusText;
};

} // namespace qor::monitor
