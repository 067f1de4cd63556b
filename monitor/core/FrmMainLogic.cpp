#include "FrmMainLogic.h"

#include "ClsDevice.h"
#include "ClsQorFire.h"
#include "ClsZone.h"
#include "FireApiError.h"
#include "FireApiLink.h"
#include "FrmLoginLogic.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "ModComm.h"
#include "ModProject.h"
#include "MonitorState.h"
#include "PrintSettings.h"
#include "Rounding.h"
#include "StatusText.h"

#include <algorithm>
#include <stdexcept>

namespace qor::monitor {

namespace {

constexpr int SetTimeInterval = 10000;

// The clock is set every this many ticks of its timer (an hour); start-up
// leaves the counter two short, so the first setting is 30 s after start.
constexpr int TimeSyncTicks = 360;
constexpr int TimeSyncStart = 358;

constexpr int LockItem = 1;
constexpr int ShowDevMsgItem = 14;

// A position in the records' 16-bit range, rounded half to even; one that
// does not fit is held at the range's end.
std::int16_t toPlanInt(double value)
{
    try {
        return toInt16(value);
    } catch (const std::overflow_error&) {
        return value < 0 ? INT16_MIN : INT16_MAX;
    }
}

} // namespace

FrmMainLogic::FrmMainLogic(MonitorState& state, FireApiLink& link, ModLng& texts, FrmMainView& view, MonitorView& parts,
    ConfirmGate& gate, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_link(link)
    , m_texts(texts)
    , m_view(view)
    , m_parts(parts)
    , m_gate(gate)
{
    TimerSetTime.setInterval(SetTimeInterval);
    connect(&TimerSetTime, &QTimer::timeout, this, [this] { TimerSetTime_Timer(); });
    ApplyMenuCaptions();
}

FrmMainLogic::~FrmMainLogic() = default;

// ---- Plan view -------------------------------------------------------------

void FrmMainLogic::SetFrameSize(QSize frame)
{
    m_frame = frame;
    ResizeControl();
}

void FrmMainLogic::SetScrollValues(int h, int v)
{
    m_hValue = plan::clampScroll(h, m_scroll.hVisible ? m_scroll.hMax : 0);
    m_vValue = plan::clampScroll(v, m_scroll.vVisible ? m_scroll.vMax : 0);
    ShowView();
}

void FrmMainLogic::SetZone()
{
    ShowZoneFrom(QPoint(0, 0));
}

void FrmMainLogic::ShowZoneFrom(QPoint scroll)
{
    const std::shared_ptr<ClsZone> zone = m_state.curZone;
    if (!zone)
        return;
    m_canvas = plan::canvasSize(*zone, zoom());
    // Held within the bars' new range by ResizeControl.
    m_hValue = scroll.x();
    m_vValue = scroll.y();
    m_painter.setBackground(*zone, m_canvas, zoom());
    m_flashShown = true;
    ResizeControl();
    SetStatusText(
        2, m_texts.mc_StrZoom + QStringLiteral(" :") + QString::number(toInt32(zoom() * 100)) + QStringLiteral("%"));
    // Squeezed, the pane shows the zone's name alone.
    SetStatusText(
        3, WithShortForm(m_texts.mc_StrCurZone + QStringLiteral(": ") + zone->name + QStringLiteral("  "), zone->name));
}

void FrmMainLogic::ResizeControl()
{
    m_scroll = plan::scrollLayout(m_frame, m_canvas, barThickness);
    m_hValue = plan::clampScroll(m_hValue, m_scroll.hVisible ? m_scroll.hMax : 0);
    m_vValue = plan::clampScroll(m_vValue, m_scroll.vVisible ? m_scroll.vMax : 0);
    if (!BringFramedIntoView())
        ShowView();
}

void FrmMainLogic::ShowView()
{
    // Only the part of the plan in view is drawn: a new part is drawn from
    // its background up, with the devices in the phase of the flash shown.
    m_painter.setView(QRect(QPoint(m_hValue, m_vValue), m_scroll.viewport));
    DrawZone(m_flashShown);
}

void FrmMainLogic::DrawZone(bool flash)
{
    const std::shared_ptr<ClsZone> zone = m_state.curZone;
    m_flashShown = flash;
    if (zone) {
        const bool numbers = m_state.bShowDevNum && m_nZoom * 2 >= m_nMaxZoom;
        m_painter.drawDevices(*zone, m_state.colDevices, zoom(), flash, numbers);
    }
    m_view.PlanChanged();
}

void FrmMainLogic::ShowBorder(const std::shared_ptr<ClsDevice>& device, bool showflag)
{
    if (showflag && device) {
        m_framedDevice = device;
        m_framed = QRect(device->Left, device->Top, device->Width, device->Height);
        m_marks = plan::markPositions(m_framed);
        m_marksVisible = true;
        if (BringFramedIntoView())
            return;
    } else {
        m_marksVisible = false;
    }
    m_view.PlanChanged();
}

bool FrmMainLogic::BringFramedIntoView()
{
    // A device framed outside the part of the plan in view (the newest fire
    // on a plan larger than the view, or a view made narrower) is brought
    // to its middle.
    if (!m_marksVisible)
        return false;
    const QSize view = m_scroll.viewport;
    const QRect marked = m_framed.adjusted(-plan::MarkSize, -plan::MarkSize, plan::MarkSize, plan::MarkSize);
    if (QRect(QPoint(m_hValue, m_vValue), view).contains(marked))
        return false;
    SetScrollValues(m_framed.center().x() - view.width() / 2, m_framed.center().y() - view.height() / 2);
    return true;
}

void FrmMainLogic::ClearOneBorder()
{
    m_marksVisible = false;
    m_view.PlanChanged();
}

void FrmMainLogic::SetCurrentZone(int index)
{
    if (index < 1 || index > m_state.colShowZones.Count())
        return;
    m_state.m_nZoneIndex = index;
    m_state.curZone = m_state.colShowZones.Item(index);
    SetZone();
}

bool FrmMainLogic::SetCurrentZone(const std::shared_ptr<ClsZone>& zone)
{
    if (!zone)
        return false;
    for (int i = 1; i <= m_state.colShowZones.Count(); ++i) {
        if (m_state.colShowZones.Item(i) == zone) {
            SetCurrentZone(i);
            return true;
        }
    }
    return false;
}

void FrmMainLogic::SetWebFireInfo(const QString& text)
{
    fireLabel = text;
    m_view.ControlsChanged();
}

void FrmMainLogic::SetStatusText(int panel, const QString& text)
{
    if (panel < 1 || panel >= int(m_statusText.size()))
        return;
    m_statusText[std::size_t(panel)] = text;
    m_view.SetStatusText(panel, text);
}

QString FrmMainLogic::StatusText(int panel) const
{
    if (panel < 1 || panel >= int(m_statusText.size()))
        return QString();
    return m_statusText[std::size_t(panel)];
}

// ---- Buttons, labels and menus ----------------------------------------------

void FrmMainLogic::RunGate(std::function<void()> passed, std::function<void()> refused)
{
    m_gate.Pass([this](std::function<void(bool accepted)> done) { m_parts.AskConfirmation(std::move(done)); },
        std::move(passed), std::move(refused));
}

void FrmMainLogic::SetCheckAuto(bool ticked)
{
    if (ticked == checkAuto)
        return;
    checkAuto = ticked;
    CheckAuto_Click();
}

void FrmMainLogic::CheckAuto_Click()
{
    m_bLockZone = !m_bLockZone;
    menupageoptCaption[LockItem] = m_bLockZone ? m_texts.mc_StrUnlockZone : m_texts.mc_StrLockZone;
    m_view.ControlsChanged();
}

void FrmMainLogic::CmdExit_Click()
{
    RunGate([this] {
        if (MessageBox(m_texts.mc_StrExitApp, m_texts.mc_StrMsgTitle, MB_YESNO) != IDYES)
            return;
        m_bExit = true;
        // The agreed exit goes ahead now, not on some later tick.
        m_view.CloseWindow();
    });
}

void FrmMainLogic::cmdSys_Click()
{
    RunGate([this] {
        m_parts.ShowCntOpt();
        m_gate.CommandDone();
    });
}

void FrmMainLogic::CategoryLabel_DblClick(int tab)
{
    m_parts.ShowExceptionInfo(tab);
}

void FrmMainLogic::LabFire_DblClick()
{
    SetWebFireInfo(StatusText(4));
    const std::shared_ptr<ClsDevice> first = m_state.m_firstalarmdev;
    if (!first)
        return;
    SetCheckAuto(false);
    // The zone is found among the shown zones by identity: the zone the fire
    // was met in, else the shown zone whose plan holds the device.
    std::shared_ptr<ClsZone> zone = m_state.m_firstalarmzone;
    if (!zone) {
        for (const std::shared_ptr<ClsZone>& z : m_state.colShowZones) {
            if (z && z->index == first->nowzone) {
                zone = z;
                break;
            }
        }
    }
    SetCurrentZone(zone);
    if (m_state.curDevice)
        ClearOneBorder();
    ShowBorder(first, true);
}

void FrmMainLogic::NavigateTo(int index)
{
    const int count = m_state.colShowZones.Count();
    if (count == 0)
        return;
    int position = m_state.m_nZoneIndex;
    switch (index) {
    case 3:
        position = 1;
        break;
    case 4:
        position = m_state.m_nZoneIndex + 1;
        break;
    case 5:
        position = m_state.m_nZoneIndex - 1;
        break;
    case 6:
        position = count;
        break;
    default:
        return;
    }
    if (position > count)
        position = 1;
    else if (position < 1)
        position = count;
    SetCurrentZone(position);
    m_state.m_nDrawTick = 0;
}

void FrmMainLogic::ZoomTo(int zoomIndex)
{
    zoomIndex = std::clamp(zoomIndex, 0, m_nMaxZoom);
    const QSize view = m_scroll.viewport;
    const QPointF scroll(m_hValue, m_vValue);
    // The point kept where it is in the view: the framed device's middle
    // (the fire the operator was shown), else the view's middle.
    std::shared_ptr<ClsDevice> framed = m_marksVisible ? m_framedDevice : nullptr;
    const QPointF before
        = framed ? QRectF(m_framed).center() : scroll + QPointF(view.width() / 2.0, view.height() / 2.0);
    const QPointF inView = before - scroll;
    const double scale = m_dZoom[std::size_t(zoomIndex)] / zoom();
    m_nZoom = zoomIndex;
    QPointF after = before * scale;
    if (framed) {
        try {
            m_framed = plan::scaledDeviceRect(*framed, zoom());
            m_marks = plan::markPositions(m_framed);
            after = QRectF(m_framed).center();
        } catch (const std::overflow_error&) {
            m_marksVisible = false; // a placement the records cannot hold is not framed
        }
    }
    ShowZoneFrom(plan::scrollKeeping(after, inView));
}

void FrmMainLogic::menupageopt_Click(int index)
{
    // A zoom keeps the framed device framed, and in its place.
    switch (index) {
    case 10:
        ZoomTo(m_nZoom + 1);
        return;
    case 11:
        ZoomTo(m_nZoom - 1);
        return;
    case 12:
        ZoomTo(0);
        return;
    default:
        break;
    }
    ClearOneBorder();
    switch (index) {
    case LockItem:
        SetCheckAuto(m_bLockZone);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        NavigateTo(index);
        break;
    case 8:
        m_parts.ShowExceptionInfo(0);
        break;
    case ShowDevMsgItem:
        if (menupageoptCaption[ShowDevMsgItem] == m_texts.mc_StrShowDevMsg) {
            m_state.bShowDevMsg = true;
            menupageoptCaption[ShowDevMsgItem] = m_texts.mc_StrHideDevMsg;
        } else {
            m_state.bShowDevMsg = false;
            menupageoptCaption[ShowDevMsgItem] = m_texts.mc_StrShowDevMsg;
        }
        m_view.ControlsChanged();
        break;
    default:
        break;
    }
}

void FrmMainLogic::menuOperation_Click(int index)
{
    m_gate.m_bconfirmok = false;
    if (!m_state.curDevice) {
        MessageBox(m_texts.mc_StrSelDev, m_texts.mc_StrMsgTitle, MB_OK);
        return;
    }
    switch (index) {
    case 1:
        m_parts.SetPropertyDevice(m_state.curDevice, true);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        DeviceCommand(index - 3);
        break;
    default:
        break;
    }
}

QString FrmMainLogic::DeviceIdOf(const ClsDevice& device)
{
    return device.DeviceNumber + QStringLiteral("%1").arg(device.DeviceTypeID, 2, 10, QLatin1Char('0'));
}

void FrmMainLogic::DeviceCommand(std::int32_t code)
{
    RunGate([this, code] {
        // The arguments are those of the device selected when it is sent.
        const std::shared_ptr<ClsDevice> dev = m_state.curDevice;
        if (!dev)
            return;
        // A panel id the command's byte cannot carry would reach another
        // panel: refuse it.
        if (dev->ControllerID < 0 || dev->ControllerID > 255) {
            MessageBox(QStringLiteral("The device's panel id %1 is not a panel address (1 to 255); the command was "
                                      "not sent.")
                           .arg(dev->ControllerID),
                m_texts.mc_StrMsgTitle, MB_OK | MB_ICONWARNING);
            return;
        }
        bool sent = false;
        try {
            sent = m_link.FireApi().SetDeviceState(std::uint8_t(dev->ControllerID), DeviceIdOf(*dev), code);
        } catch (const FireApiError&) {
            sent = false;
        }
        if (sent) {
            m_gate.CommandDone();
        } else {
            // Not sent is not the operator's activity: the confirmation keeps
            // its age, and the log says why nothing comes back.
            m_parts.WriteMessageLog(m_texts.mc_StrFailSendMsg);
        }
    });
}

std::array<bool, 7> FrmMainLogic::DeviceMenuItems(const ClsDevice& device)
{
    std::array<bool, 7> shown { false, true, true, true, true, true, true };
    const bool disabled = device.stat & qor::proto::DEVICE_STATUS_ISOLATED;
    if ((device.ControllerType == 160 || device.ControllerType == 22) && device.DeviceTypeID == 13) {
        shown[5] = shown[6] = false;
    } else if (disabled) {
        // A disabled device can only be released; started or not.
        shown[3] = shown[4] = shown[5] = false;
        shown[6] = !device.bIsStar;
    } else {
        shown[6] = false;
    }
    if (device.DeviceTypeID < 12)
        shown[3] = shown[4] = false;
    return shown;
}

// ---- Mouse on the plan -------------------------------------------------------

void FrmMainLogic::BGPic_MouseDown(int button, double x, double y)
{
    const std::shared_ptr<ClsZone> zone = m_state.curZone;
    if (!zone)
        return;
    m_bLeftDown = button == LeftButton;
    m_nLastX = toPlanInt(x);
    m_nLastY = toPlanInt(y);
    const std::shared_ptr<ClsDevice> dev = plan::hitTest(*zone, x, y);
    if (!dev) {
        if (m_state.curDevice)
            ClearOneBorder();
        if (button == RightButton && m_state.colShowZones.Count() > 0)
            m_view.PopupZoneMenu();
        return;
    }
    ShowBorder(dev, true);
    const QString key = DeviceKeyOf(dev->ControllerID, dev->DeviceNumber, dev->DeviceTypeID);
    m_state.curDevice = m_state.colDevices.Contains(key) ? m_state.colDevices.Item(key) : dev;
    if (button == RightButton) {
        menuOperationVisible = DeviceMenuItems(*m_state.curDevice);
        m_view.ControlsChanged();
        m_view.PopupDeviceMenu();
    } else if (m_parts.IsPropertyVisible()) {
        m_parts.SetPropertyDevice(m_state.curDevice, false);
    }
}

void FrmMainLogic::BGPic_MouseMove(double x, double y)
{
    ShowDeviceTip(x, y);
    if (!m_bLeftDown)
        return;
    m_view.SetMovePointer(true);
    const int dx = plan::dragStep(m_nLastX, x, m_canvas.width(), m_frame.width());
    const int dy = plan::dragStep(m_nLastY, y, m_canvas.height(), m_frame.height());
    m_hValue = plan::clampScroll(m_hValue - dx, m_scroll.hVisible ? m_scroll.hMax : 0);
    m_nLastX = toPlanInt(x);
    m_vValue = plan::clampScroll(m_vValue - dy, m_scroll.vVisible ? m_scroll.vMax : 0);
    m_nLastY = toPlanInt(y);
    ResizeControl();
}

void FrmMainLogic::BGPic_MouseUp()
{
    m_bLeftDown = false;
    m_view.SetMovePointer(false);
}

DeviceTipText FrmMainLogic::TipTextOf(const ClsDevice& dev, const ClsDevice& live) const
{
    DeviceTipText t;
    t.deviceNumber = dev.DeviceNumber;
    t.controllerId = QString::number(dev.ControllerID);
    t.loopNumber = QString::number(dev.LoopNumber);
    t.zoneNumber = QString::number(dev.ZoneNumber);
    t.location = dev.Mark;
    t.deviceType = dev.DeviceTypeName.isEmpty()
        ? QString::number(dev.DeviceTypeID)
        : QString::number(dev.DeviceTypeID) + QLatin1Char('-') + dev.DeviceTypeName;
    t.status = DeviceStatusTextOf(m_texts, m_state.m_nZoneType, live);
    return t;
}

void FrmMainLogic::ShowDeviceTip(double x, double y)
{
    if (!m_state.bShowDevMsg || !m_state.curZone)
        return;
    const std::shared_ptr<ClsDevice> dev = plan::hitTest(*m_state.curZone, x, y);
    if (!dev) {
        m_tipdev.reset();
        m_parts.HideDeviceTip();
        return;
    }
    if (m_tipdev && m_tipdev == dev)
        return;
    const QString key = DeviceKeyOf(dev->ControllerID, dev->DeviceNumber, dev->DeviceTypeID);
    m_tipdev = m_state.colDevices.Contains(key) ? m_state.colDevices.Item(key) : dev;
    m_parts.ShowDeviceTip(TipTextOf(*dev, *m_tipdev), QRect(dev->Left, dev->Top, dev->Width, dev->Height));
}

// ---- Clock synchronisation -------------------------------------------------

void FrmMainLogic::TimerSetTime_Timer()
{
    if (m_nTimeSyncCount != TimeSyncTicks) {
        ++m_nTimeSyncCount;
        return;
    }
    // A command that is not sent is lost; the hour starts again all the same.
    m_nTimeSyncCount = 1;
    const bool first = m_bFirstSync;
    m_bFirstSync = false;
    // Commands that cannot be carried out are not sent, and say nothing:
    // without a connection the control would put its boxes over the login,
    // and a login without control right would be told so in the message log
    // at every start, for commands the operator never gave.
    if (!m_state.bConnected || m_state.nLoginWithoutControlRight == m_state.nLoginSerial)
        return;
    SendAutomaticCommand(&ClsQorFire::SetFireSystemTime);
    if (first)
        SendAutomaticCommand(&ClsQorFire::ClearController);
}

void FrmMainLogic::SendAutomaticCommand(bool (ClsQorFire::*command)(std::uint8_t))
{
    try {
        if ((m_link.FireApi().*command)(nCurID))
            ++m_state.nAutoCommandsUnanswered;
    } catch (const FireApiError&) {
    }
}

// ---- The tree pane's splitter -----------------------------------------------

void FrmMainLogic::ApplyPanes()
{
    m_panes.layout = plan::paneLayout(m_panes.client, m_panes.topHeight, m_panes.statusHeight, m_panes.treeWidth,
        m_panes.sideWidth, m_panes.sideLeast);
    m_view.PanesChanged();
    SetFrameSize(m_panes.layout.plan.size());
}

void FrmMainLogic::Form_Resize(QSize client, int windowWidth, int topHeight, int statusHeight)
{
    m_panes.client = client;
    m_panes.windowWidth = windowWidth;
    m_panes.topHeight = topHeight;
    m_panes.statusHeight = statusHeight;
    // The band's left edge decides the tree's width.
    m_panes.treeWidth = m_panes.bandLeft;
    ApplyPanes();
}

void FrmMainLogic::SetSideWidth(int width, int least)
{
    if (width == m_panes.sideWidth && least == m_panes.sideLeast)
        return;
    m_panes.sideWidth = width;
    m_panes.sideLeast = least;
    ApplyPanes();
}

void FrmMainLogic::PicTree_MouseDown(int x)
{
    if (m_bTreeHidden)
        return;
    m_bSplitDrag = true;
    m_sSplitX = x;
    m_panes.bandDragging = true;
    m_view.PanesChanged();
}

void FrmMainLogic::PicTree_MouseMove(int x)
{
    if (m_bTreeHidden || !m_bSplitDrag)
        return;
    const int delta = x - m_sSplitX;
    if (!plan::splitterMoveAccepted(m_panes.bandLeft, delta, m_panes.windowWidth, m_panes.client.width()))
        return;
    m_panes.treeWidth += delta;
    m_panes.bandLeft = m_panes.treeWidth;
    ApplyPanes();
}

void FrmMainLogic::PicTree_MouseUp()
{
    m_bSplitDrag = false;
    m_panes.bandLeft = plan::splitterReleaseLeft(m_panes.bandLeft, m_panes.windowWidth);
    m_panes.bandDragging = false;
    m_view.PanesChanged();
}

void FrmMainLogic::Image2_Click()
{
    m_bTreeHidden = !m_bTreeHidden;
    m_panes.treeWidth = m_bTreeHidden ? 0 : m_nTreeWidth;
    m_panes.bandLeft = m_panes.treeWidth;
    ApplyPanes();
}

// ---- Start-up and shutdown ---------------------------------------------------

void FrmMainLogic::ApplyMenuCaptions()
{
    windowCaption = m_texts.mc_StrFrmCaption;
    menuOperationCaption[1] = m_texts.mc_StrProperty;
    menuOperationCaption[3] = m_texts.mc_StrStart;
    menuOperationCaption[4] = m_texts.mc_StrStop;
    menuOperationCaption[5] = m_texts.mc_StrIsolation;
    menuOperationCaption[6] = m_texts.mc_StrRelease;
    menupageoptCaption[LockItem] = m_bLockZone ? m_texts.mc_StrUnlockZone : m_texts.mc_StrLockZone;
    menupageoptCaption[3] = m_texts.mc_StrTopZone;
    menupageoptCaption[4] = m_texts.mc_StrNextZone;
    menupageoptCaption[5] = m_texts.mc_StrPreZone;
    menupageoptCaption[6] = m_texts.mc_StrLastZone;
    menupageoptCaption[8] = m_texts.mc_StrShowExptWindow;
    menupageoptCaption[10] = m_texts.mc_StrZoomIN;
    menupageoptCaption[11] = m_texts.mc_StrZoomOut;
    menupageoptCaption[12] = m_texts.mc_StrRealSize;
    menupageoptCaption[ShowDevMsgItem] = m_state.bShowDevMsg ? m_texts.mc_StrHideDevMsg : m_texts.mc_StrShowDevMsg;
    m_view.ControlsChanged();
}

void FrmMainLogic::Form_Load(const std::optional<UnattendedLogin>& login)
{
    // The texts are those the program's start loaded, once.
    ApplyMenuCaptions();
    m_state.bShowDevNum = true;
    m_bTreeHidden = false;
    m_panes.bandLeft = m_panes.treeWidth;
    m_nTreeWidth = m_panes.treeWidth;
    m_nMaxZoom = plan::MaxZoom;
    for (int i = 0; i <= m_nMaxZoom; ++i)
        m_dZoom[std::size_t(i)] = plan::zoomFactor(i);
    nCurID = 1;
    m_nZoom = 0;
    // The icons and state pictures of Data/; without them the plans show
    // no devices at all, so a missing file is said at once.
    if (!m_painter.images().isLoaded() && !m_painter.loadImages())
        MessageBox(
            QStringLiteral("The device icons could not be read from the Data folder."), m_texts.mc_StrMsgTitle, MB_OK);

    if (m_state.bConnected) {
        ContinueStartUp();
        return;
    }
    if (login) {
        // Taken as the login dialog's Login button takes what was typed.
        FrmLoginLogic(m_state, m_texts).CmdLogin(login->server, login->user, login->password);
        ContinueStartUp();
        return;
    }
    m_parts.ShowLogin([this](bool cancelled) {
        if (cancelled) {
            m_bCancle = true;
            Form_Unload();
            return;
        }
        ContinueStartUp();
    });
}

void FrmMainLogic::ContinueStartUp()
{
    m_bStarted = true;
    m_parts.RefreshAlarmLabels();
    m_gate.m_bConfirm = true;
    // How the connection goes is told later by the control's events; a
    // control that cannot even be made is told now, since nothing else will.
    try {
        m_link.FireApi().ConnectToServer(m_state.strCurServer, m_state.strCurUser, m_state.strCurPasswd);
    } catch (const FireApiError& e) {
        MessageBox(QString::fromUtf8(e.what()), m_texts.mc_StrMsgTitle, MB_OK | MB_ICONERROR);
    }
    m_view.ShowMaximized();
    m_bFirstSync = true;
    ReadPrintIni(m_state);
    m_nTimeSyncCount = TimeSyncStart;
    m_parts.StartTimers();
    TimerSetTime.start();
}

void FrmMainLogic::Form_QueryUnload(std::function<void(bool close)> proceed)
{
    if (m_bExit || !m_state.bConnected) {
        proceed(true);
        return;
    }
    if (m_closeAsked) {
        proceed(false); // the question is already on screen
        return;
    }
    m_closeAsked = true;
    auto ask = [this, proceed] {
        m_closeAsked = false;
        if (MessageBox(m_texts.mc_StrExitApp, m_texts.mc_StrMsgTitle, MB_YESNO) == IDYES) {
            m_bExit = true;
            proceed(true);
        } else {
            proceed(false);
        }
    };
    RunGate(ask, [this, proceed] {
        m_closeAsked = false;
        proceed(false);
    });
}

void FrmMainLogic::StopTimers()
{
    m_parts.StopTimers();
    TimerSetTime.stop();
}

void FrmMainLogic::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    StopTimers();
    m_parts.StopSound();
    if (m_link.HasFireApi()) {
        try {
            m_link.FireApi().DisConnectToServer();
        } catch (const FireApiError&) {
        }
    }
    m_parts.EndProgram();
}

} // namespace qor::monitor
