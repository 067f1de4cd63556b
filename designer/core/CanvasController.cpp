#include "CanvasController.h"

#include "DatabaseLists.h"
#include "DeviceImageLists.h"
#include "MessageBox.h"
#include "ModBitmap.h"
#include "ModPublic.h"
#include "OleColour.h"
#include "Rounding.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace qor::designer {

namespace {

int nearest(double value)
{
    return int(std::nearbyint(value));
}

QString selectionKey(std::int16_t dotIndex)
{
    return QStringLiteral("key") + QString::number(dotIndex);
}

// The number a list entry starts with ("12-Hall"), or nothing for an entry
// such as "All".
std::optional<int> entryNumber(const QString& entry)
{
    try {
        return ModPublic::GetComboID(entry);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<DevicePtr> items(const Collection<DevicePtr>& devices)
{
    std::vector<DevicePtr> list;
    list.reserve(std::size_t(devices.Count()));
    for (const DevicePtr& d : devices)
        list.push_back(d);
    return list;
}

} // namespace

CanvasController::CanvasController(ModPublic& state, const ModLng& texts, const DeviceImageLists* icons)
    : m_state(state)
    , m_texts(texts)
    , m_icons(icons)
{
}

ClsZone* CanvasController::zone() const
{
    return m_state.curZone.get();
}

void CanvasController::refresh()
{
    if (m_view)
        m_view->refreshView();
}

// --- What the canvas shows ---

void CanvasController::clearCanvas()
{
    m_background = QImage();
    m_backPath.clear();
    m_canvasWidth = 0;
    m_canvasHeight = 0;
    m_rubberBand.reset();
    m_outlines.clear();
    ResizeControl();
}

bool CanvasController::loadBackPicture(const QString& path)
{
    if (path.isEmpty()) {
        m_background = QImage();
        m_backPath.clear();
        return true;
    }
    // Every zoom step shows the zone again: the same unchanged file is not
    // read again.
    const QFileInfo file(path);
    const QDateTime stamp = file.lastModified();
    if (!m_background.isNull() && path == m_backPath && stamp == m_backStamp)
        return true;
    m_backPath.clear();
    m_background = QImage(path);
    if (m_background.isNull())
        return false;
    m_background = m_background.convertToFormat(QImage::Format_RGB32);
    m_backPath = path;
    m_backStamp = stamp;
    return true;
}

void CanvasController::setBackColor(std::int32_t colour)
{
    m_backColour = colour;
    refresh();
}

void CanvasController::setCanvasSize(double width, double height)
{
    m_canvasWidth = width;
    m_canvasHeight = height;
}

QSize CanvasController::canvasSize() const
{
    return { std::max(0, nearest(m_canvasWidth)), std::max(0, nearest(m_canvasHeight)) };
}

void CanvasController::ResizeControl()
{
    const QSize canvas = canvasSize();
    m_hMax = std::max(0, canvas.width() - m_viewport.width());
    m_vMax = std::max(0, canvas.height() - m_viewport.height());
    m_hValue = std::clamp(m_hValue, 0, m_hMax);
    m_vValue = std::clamp(m_vValue, 0, m_vMax);
    refresh();
}

void CanvasController::setViewportSize(const QSize& size)
{
    m_viewport = size;
    ResizeControl();
}

void CanvasController::setScroll(int h, int v)
{
    m_hValue = std::clamp(h, 0, m_hMax);
    m_vValue = std::clamp(v, 0, m_vMax);
    refresh();
}

void CanvasController::setTwipsPerPixel(double tx, double ty)
{
    if (tx > 0)
        m_tx = tx;
    if (ty > 0)
        m_ty = ty;
}

void CanvasController::ShowBorder(const ClsDevice&, bool)
{
    refresh();
}

void CanvasController::SetEdited(bool flag)
{
    m_state.SetEdited(flag);
}

void CanvasController::RefreshZone()
{
    ClsZone* z = zone();
    if (!z)
        return;
    // A picture that cannot be read leaves the back colour alone; the rest
    // of the zone is still shown.
    loadBackPicture(z->picpath);
    m_backColour = z->backcolor;
    setCanvasSize(z->Width(), z->Height());
    SetBackFrame();
    ResizeControl();
    DrawDevices();
    if (m_view)
        m_view->setStatusText(ZoneStatusText(m_texts, *z));
    // Keep the last pressed point under the cursor; a value past the bar's
    // end leaves the bar where it is.
    if (const auto h = ScrollAfterZoom(m_MouseX, m_ViewX, z->scaling, z->oldscaling); h && *h <= m_hMax)
        m_hValue = *h;
    if (const auto v = ScrollAfterZoom(m_MouseY, m_ViewY, z->scaling, z->oldscaling); v && *v <= m_vMax)
        m_vValue = *v;
    refresh();
}

void CanvasController::DrawDevices()
{
    if (zone())
        refresh();
}

void CanvasController::zoomTo(float scaling)
{
    ClsZone* z = zone();
    if (!z)
        return;
    z->oldscaling = z->scaling;
    z->scaling = scaling;
    RefreshZone();
}

// --- Selection ---

QRectF CanvasController::iconRect(const ClsDevice& device) const
{
    const ClsZone* z = zone();
    return { double(device.Left(z)), double(device.Top(z)), double(device.Width), double(device.Height) };
}

QRectF CanvasController::handleBox(const ClsDevice& device) const
{
    if (m_DrawStatus == StatusResizing) {
        const auto it = m_outlines.constFind(device.dotIndex);
        if (it != m_outlines.cend())
            return *it;
    }
    return iconRect(device);
}

void CanvasController::ClearAllBorder()
{
    if (!zone())
        return;
    m_state.ClearAllBorder();
    refresh();
}

void CanvasController::joinSelection(const DevicePtr& device)
{
    ClsZone* z = zone();
    device->Selected = true;
    device->dotIndex = m_state.NewDotIndex();
    z->seldevs.Add(device, selectionKey(device->dotIndex));
    ShowBorder(*device, true);
}

void CanvasController::SelectInRect(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button != LeftButton)
        return;
    if (shift != ShiftMask)
        ClearAllBorder();
    const double ax = m_DownX, ay = m_DownY;
    const bool band = x != ax && y != ay;
    const bool click = x == ax && y == ay;
    if (!band && !click)
        return;
    const double left = std::min(x, ax), right = std::max(x, ax);
    const double top = std::min(y, ay), bottom = std::max(y, ay);
    bool hitBefore = false;
    // The walk adds to the selection only, never to the devices.
    const std::vector<DevicePtr> devices = items(z->devices);
    for (const DevicePtr& d : devices) {
        const double l = d->Left(z), t = d->Top(z);
        const bool hit = band ? (l > left && t > top && l + d->Width < right && t + d->Height < bottom)
                              : (l < x && x < l + d->Width && t < y && y < t + d->Height);
        if (!hit)
            continue;
        // A click selects one device: the first under the point.
        if (click && hitBefore)
            break;
        hitBefore = true;
        z->lastseldev = d;
        if (!d->Selected)
            joinSelection(d);
    }
    refresh();
}

void CanvasController::DragOutline(bool start)
{
    ClsZone* z = zone();
    if (!z)
        return;
    if (start) {
        for (const DevicePtr& d : z->seldevs)
            m_outlines.insert(d->dotIndex, iconRect(*d));
        refresh();
        return;
    }
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it == m_outlines.end())
            continue;
        const QRectF s = *it;
        d->SetLeft(s.left(), z);
        d->SetTop(s.top(), z);
        d->Width = toInt16(s.width());
        d->Height = toInt16(s.height());
        SetEdited(true);
        m_outlines.erase(it);
    }
    DrawDevices();
}

// --- Canvas events ---

void CanvasController::BGPic_MouseDown(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z)
        return;
    m_MouseX = x;
    m_MouseY = y;
    m_ViewX = x - m_hValue;
    m_ViewY = y - m_vValue;
    if (button == RightButton) {
        if (m_view)
            m_view->openContextMenu({ x, y });
        return;
    }
    if (m_tool == Tool::ZoomIn || m_tool == Tool::ZoomOut) {
        z->oldscaling = z->scaling;
        z->scaling = NextZoom(z->scaling, m_tool == Tool::ZoomIn, m_highZooms);
        // Its release must not select: a zoom click leaves the selection.
        m_bZoomClick = true;
        RefreshZone();
        return;
    }
    if (m_DrawStatus != StatusIdle) {
        m_bPressed = true;
        return;
    }
    m_DownX = x;
    m_DownY = y;
    if (z->seldevs.isEmpty()) {
        ClearAllBorder();
    } else if (shift != ShiftMask) {
        for (const DevicePtr& d : z->seldevs) {
            const QRectF r = iconRect(*d);
            if (r.left() < x && x < r.left() + r.width() && r.top() < y && y < r.top() + r.height()) {
                z->lastseldev = d;
                m_DrawStatus = StatusMoving;
                DragOutline(true);
                return;
            }
        }
        ClearAllBorder();
    }
    m_bRubberBand = true;
    m_bPressed = true;
}

void CanvasController::moveOutlines(double x, double y)
{
    ClsZone* z = zone();
    const QSize inner = canvasSize();
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it == m_outlines.end())
            continue;
        QRectF& s = *it;
        s.moveLeft(s.left() + (x - m_DownX));
        s.moveTop(s.top() + (y - m_DownY));
        if (s.left() < 0)
            s.moveLeft(0);
        if (s.top() < 0)
            s.moveTop(0);
        // Each outline stops at the edge by itself.
        if (d->Width + s.left() > inner.width())
            s.moveLeft(inner.width() - s.width());
        if (d->Height + s.top() > inner.height())
            s.moveTop(inner.height() - s.height());
    }
    m_DownX = x;
    m_DownY = y;
}

void CanvasController::BGPic_MouseMove(int button, int, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button == RightButton)
        return;
    if (m_bPressed && m_tool == Tool::Move) {
        if (m_view)
            m_view->setPanCursor(true);
        const int dy = PanStep(y - m_MouseY, m_ty);
        const int dx = PanStep(x - m_MouseX, m_tx);
        m_hValue = std::clamp(m_hValue - dx, 0, m_hMax);
        m_MouseX = x;
        m_vValue = std::clamp(m_vValue - dy, 0, m_vMax);
        m_MouseY = y;
        ResizeControl();
        return;
    }
    switch (m_DrawStatus) {
    case StatusIdle:
        if (!m_bRubberBand) {
            if (m_rubberBand) {
                m_rubberBand.reset();
                refresh();
            }
            ShowDeviceTip(x, y);
        } else {
            if (x == m_DownX || y == m_DownY)
                m_rubberBand.reset();
            else
                m_rubberBand
                    = QRectF(std::min(x, m_DownX), std::min(y, m_DownY), std::abs(x - m_DownX), std::abs(y - m_DownY));
            refresh();
        }
        break;
    case StatusMoving:
        moveOutlines(x, y);
        refresh();
        break;
    default:
        break;
    }
}

void CanvasController::BGPic_MouseUp(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button == RightButton)
        return;
    if (m_bZoomClick) {
        m_bZoomClick = false;
        m_bPressed = false;
        return;
    }
    if (m_bPressed && m_tool == Tool::Move) {
        if (m_view)
            m_view->setPanCursor(false);
        m_DrawStatus = StatusIdle;
        m_bRubberBand = false;
        m_rubberBand.reset();
        m_bPressed = false;
        refresh();
        return;
    }
    switch (m_DrawStatus) {
    case StatusIdle:
        SelectInRect(button, shift, x, y);
        m_bRubberBand = false;
        m_rubberBand.reset();
        SetEdited(true);
        break;
    case StatusMoving: {
        m_DrawStatus = StatusIdle;
        // The last step of the move stops at the canvas edge like the others.
        moveOutlines(x, y);
        for (const DevicePtr& d : z->seldevs) {
            const auto it = m_outlines.find(d->dotIndex);
            if (it == m_outlines.end())
                continue;
            d->SetLeft(it->left(), z);
            d->SetTop(it->top(), z);
            ShowBorder(*d, true);
            m_outlines.erase(it);
            SetEdited(true);
        }
        DrawDevices();
        m_bRubberBand = false;
        break;
    }
    default:
        break;
    }
    if (z->seldevs.isEmpty())
        z->lastseldev.reset();
    m_bPressed = false;
    refresh();
}

bool CanvasController::returnsToList(const ClsDevice& device, const DeviceListFilter& filter) const
{
    const auto panel = entryNumber(filter.panel);
    if (!panel || *panel != device.ControllerID)
        return false;
    // The zone list shows the zone numbers as the database stores them; a
    // panel that starts its zones later has its devices renumbered, so the
    // device's own stored number is compared.
    const int startZone = StartZoneOf(m_state, device.ControllerID);
    const int storedZone = startZone >= 2 ? device.ZoneNumber - (startZone - 1) : device.ZoneNumber;
    const auto loop = entryNumber(filter.loop);
    const auto zoneNo = entryNumber(filter.zone);
    return (!loop || *loop == device.LoopNumber) && (!zoneNo || *zoneNo == storedZone);
}

void CanvasController::BGPic_KeyDown(int keyCode, int)
{
    if (keyCode == KeyDelete) {
        // Collect first: removing while walking a zone's devices would skip
        // the device after each one removed.
        std::vector<std::pair<ZonePtr, DevicePtr>> doomed;
        for (const ZonePtr& z : m_state.colZones) {
            for (const DevicePtr& d : z->devices) {
                if (d->Selected)
                    doomed.emplace_back(z, d);
            }
        }
        if (doomed.empty())
            return;
        const DeviceListFilter filter = m_view ? m_view->deviceListFilter() : DeviceListFilter {};
        for (const auto& [z, d] : doomed) {
            SetEdited(true);
            for (int i = 1; i <= z->devices.Count(); ++i) {
                if (z->devices.Item(i) == d) {
                    z->devices.Remove(i);
                    break;
                }
            }
            if (z->lastseldev == d)
                z->lastseldev.reset();
            if (!filter.panel.isEmpty() && returnsToList(*d, filter))
                m_state.AddDevToList(d);
        }
        // A zone other than the one shown loses its selection as a whole.
        for (const auto& [z, d] : doomed) {
            if (z.get() == zone() || z->seldevs.isEmpty())
                continue;
            for (const DevicePtr& s : z->seldevs) {
                s->Selected = false;
                s->dotIndex = 0;
            }
            z->seldevs.Clear();
        }
        if (!filter.panel.isEmpty() && m_view)
            m_view->deviceListReturned();
        if (zone()) {
            ClearAllBorder();
            DrawDevices();
        }
        for (const auto& [z, d] : doomed) {
            d->Selected = false;
            d->dotIndex = 0;
        }
        return;
    }

    ClsZone* z = zone();
    if (!z || (keyCode != KeyUp && keyCode != KeyDown && keyCode != KeyLeft && keyCode != KeyRight))
        return;
    const int r = ArrowStep(z->scaling);
    const QSize inner = canvasSize();
    for (const DevicePtr& d : z->seldevs) {
        if (!d->Selected)
            continue;
        switch (keyCode) {
        case KeyUp:
            d->SetTop(double(d->Top(z)) - r, z);
            if (d->Top(z) < 0)
                d->SetTop(0, z);
            break;
        case KeyDown:
            d->SetTop(double(d->Top(z)) + r, z);
            if (double(d->Top(z)) + d->Height > inner.height())
                d->SetTop(double(inner.height()) - d->Height, z);
            break;
        case KeyLeft:
            d->SetLeft(double(d->Left(z)) - r, z);
            if (d->Left(z) < 0)
                d->SetLeft(0, z);
            break;
        default:
            d->SetLeft(double(d->Left(z)) + r, z);
            if (double(d->Left(z)) + d->Width > inner.width())
                d->SetLeft(double(inner.width()) - d->Width, z);
            break;
        }
        SetEdited(true);
    }
    DrawDevices();
}

bool CanvasController::BGPic_DragDrop(const DevicePtr& listed, double x, double y)
{
    ClsZone* z = zone();
    if (!z) {
        MessageBox(m_texts.mc_StrSelectZoneOrCreate, m_texts.gc_StrMsgTitle, MB_OK);
        return false;
    }
    if (!listed)
        return false;
    const DevicePtr d = listed->Clone();
    ClearAllBorder();
    d->dotIndex = m_state.NewDotIndex();
    d->Selected = true;
    d->SetLeft(x - kDropOffset, z);
    d->SetTop(y - kDropOffset, z);
    d->Width = m_state.nDevSize;
    d->Height = m_state.nDevSize;
    z->seldevs.Add(d, selectionKey(d->dotIndex));
    d->key = m_state.NewDeviceKey();
    d->bused = true;
    z->devices.Add(d, d->key);
    // The new device is the one the align and size tools work from.
    z->lastseldev = d;
    ShowBorder(*d, true);
    if (m_view)
        m_view->deviceTakenFromList(listed);
    SetEdited(true);
    refresh();
    return true;
}

void CanvasController::ShowDeviceTip(double x, double y)
{
    ClsZone* z = zone();
    if (!m_state.bShowDevMsg || !z)
        return;
    DevicePtr found;
    for (const DevicePtr& d : z->devices) {
        const double l = d->Left(z), t = d->Top(z);
        if (l < x && x < l + d->Width && t < y && y < t + d->Height) {
            found = d;
            break;
        }
    }
    if (!found) {
        m_TipDevice.reset();
        if (m_view)
            m_view->showDeviceTip(nullptr, {});
        return;
    }
    if (found == m_TipDevice)
        return;
    m_TipDevice = found;
    if (m_view)
        m_view->showDeviceTip(found.get(), iconRect(*found).translated(-m_hValue, -m_vValue));
}

// --- Handles ---

void CanvasController::imgCon_MouseDown(Handle, double x, double y)
{
    m_DrawStatus = StatusResizing;
    m_DownX = x;
    m_DownY = y;
    DragOutline(true);
}

void CanvasController::imgCon_MouseMove(Handle handle, double x, double y)
{
    ClsZone* z = zone();
    if (m_DrawStatus != StatusResizing || !z)
        return;
    const int dx = nearest(x - m_DownX);
    const int dy = nearest(y - m_DownY);
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it != m_outlines.end())
            *it = ResizeStep(handle, *it, dx, dy);
    }
    refresh();
}

void CanvasController::imgCon_MouseUp()
{
    if (m_DrawStatus == StatusResizing) {
        m_DrawStatus = StatusIdle;
        DragOutline(false);
    }
    if (m_view)
        m_view->focusCanvas();
}

std::optional<CanvasController::HandleHit> CanvasController::handleAt(const QPointF& p) const
{
    const ClsZone* z = zone();
    // Handles are drawn on the canvas only, and hit only there.
    const QSize plan = canvasSize();
    if (!z || p.x() < 0 || p.y() < 0 || p.x() >= plan.width() || p.y() >= plan.height())
        return std::nullopt;
    const std::vector<DevicePtr> selected = items(z->seldevs);
    for (auto d = selected.rbegin(); d != selected.rend(); ++d) {
        const QRectF box = handleBox(**d);
        for (auto rule = kHandleRules.rbegin(); rule != kHandleRules.rend(); ++rule) {
            const QRectF r = HandleRect(rule->handle, box);
            if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
                return HandleHit { (*d)->dotIndex, rule->handle };
        }
    }
    return std::nullopt;
}

void CanvasController::pointerPress(int button, int shift, const QPointF& p)
{
    // Whatever got the first press keeps the mouse until that button is up.
    if (m_capture != Capture::None)
        return;
    m_captureButton = button;
    if (const auto hit = handleAt(p)) {
        const ClsZone* z = zone();
        const QString key = selectionKey(hit->dotIndex);
        if (z && z->seldevs.Contains(key)) {
            m_capture = Capture::Handle;
            m_pressedHandle = *hit;
            const QPointF corner = HandleRect(hit->handle, handleBox(*z->seldevs.Item(key))).topLeft();
            imgCon_MouseDown(hit->handle, p.x() - corner.x(), p.y() - corner.y());
            return;
        }
    }
    m_capture = Capture::Canvas;
    BGPic_MouseDown(button, shift, p.x(), p.y());
}

void CanvasController::pointerMove(int buttons, int shift, const QPointF& p)
{
    if (m_capture == Capture::Handle) {
        const ClsZone* z = zone();
        const QString key = selectionKey(m_pressedHandle.dotIndex);
        if (!z || !z->seldevs.Contains(key))
            return;
        // Measured from the handle's present place: it moves with its edge.
        const QPointF corner = HandleRect(m_pressedHandle.handle, handleBox(*z->seldevs.Item(key))).topLeft();
        imgCon_MouseMove(m_pressedHandle.handle, p.x() - corner.x(), p.y() - corner.y());
        return;
    }
    if (m_capture == Capture::Canvas) {
        BGPic_MouseMove(buttons, shift, p.x(), p.y());
        return;
    }
    if (const auto hit = handleAt(p)) {
        imgCon_MouseMove(hit->handle, 0, 0);
        return;
    }
    BGPic_MouseMove(buttons, shift, p.x(), p.y());
}

void CanvasController::pointerRelease(int button, int shift, const QPointF& p)
{
    if (m_capture == Capture::None || button != m_captureButton)
        return;
    const Capture target = m_capture;
    m_capture = Capture::None;
    if (target == Capture::Handle)
        imgCon_MouseUp();
    else
        BGPic_MouseUp(button, shift, p.x(), p.y());
}

// --- Drawing ---

QSize CanvasController::zoomedBackgroundSize() const
{
    const ClsZone* z = zone();
    const double zoom = z ? double(z->scaling) : 1.0;
    return { nearest(m_background.width() * zoom), nearest(m_background.height() * zoom) };
}

const QImage& CanvasController::iconImage(int imageId, int width, int height)
{
    const quint64 key = (quint64(quint16(imageId)) << 32) | (quint64(quint16(width)) << 16) | quint64(quint16(height));
    auto it = m_iconCache.find(key);
    if (it != m_iconCache.end())
        return *it;
    QImage source;
    if (m_icons) {
        // Icon 1 stands for 0 and for a number the image list does not hold.
        source = m_icons->icon(imageId == 0 ? 1 : imageId);
        if (source.isNull())
            source = m_icons->icon(1);
    }
    if (source.isNull()) {
        // Without the icon files a device is still seen: a framed grey box.
        QImage box(width, height, QImage::Format_ARGB32_Premultiplied);
        box.fill(qRgb(192, 192, 192));
        QPainter p(&box);
        p.setPen(Qt::black);
        p.drawRect(0, 0, width - 1, height - 1);
        p.end();
        return *m_iconCache.insert(key, box);
    }
    QImage keyed
        = KeyedBitmap(source, width, height, kIconKeyColour).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return *m_iconCache.insert(key, keyed);
}

const QImage& CanvasController::handleImage()
{
    // A one-pixel white frame around a navy square, 7 x 7, shown at 5 x 5.
    static const QImage image = [] {
        QImage source(7, 7, QImage::Format_RGB32);
        source.fill(Qt::white);
        for (int y = 1; y < 6; ++y)
            for (int x = 1; x < 6; ++x)
                source.setPixel(x, y, qRgb(0, 0, 127));
        return StretchBitmap(source, int(kHandleSize), int(kHandleSize));
    }();
    return image;
}

void CanvasController::drawPlan(QPainter& painter, const QRect& clip)
{
    const QRect area = clip & QRect(QPoint(0, 0), canvasSize());
    if (area.isEmpty())
        return;
    painter.fillRect(area, fromOleColour(m_backColour));
    if (!m_background.isNull()) {
        // Stretched without smoothing, and only where the plan is drawn: a
        // zoomed picture is never made whole.
        const QSize zoomed = zoomedBackgroundSize();
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (zoomed == m_background.size())
            painter.drawImage(area.topLeft(), m_background, area & m_background.rect());
        else
            painter.drawImage(QRect(QPoint(0, 0), zoomed), m_background);
        painter.restore();
    }
    const ClsZone* z = zone();
    if (!z)
        return;
    // In collection order: a later device lies over an earlier one.
    for (const DevicePtr& d : z->devices) {
        if (d->Width <= 0 || d->Height <= 0)
            continue;
        const QRect r(nearest(d->Left(z)), nearest(d->Top(z)), d->Width, d->Height);
        if (!r.intersects(area))
            continue;
        painter.drawImage(r.topLeft(), iconImage(d->ImageID, d->Width, d->Height));
    }
}

QImage CanvasController::composePlan()
{
    const QSize size = canvasSize();
    if (size.isEmpty())
        return {};
    QImage plan(size, QImage::Format_RGB32);
    QPainter painter(&plan);
    drawPlan(painter, plan.rect());
    return plan;
}

void CanvasController::paint(QPainter& painter, const QRect& exposed)
{
    painter.save();
    painter.translate(-m_hValue, -m_vValue);
    const QRect canvas(QPoint(0, 0), canvasSize());
    const QRect clip = exposed.translated(m_hValue, m_vValue) & canvas;
    if (clip.isEmpty()) {
        painter.restore();
        return;
    }
    painter.setClipRect(clip);
    drawPlan(painter, clip);
    if (const ClsZone* z = zone()) {
        for (const DevicePtr& d : z->seldevs) {
            const QRectF box = handleBox(*d);
            for (const HandleRule& rule : kHandleRules)
                painter.drawImage(HandleRect(rule.handle, box).topLeft(), handleImage());
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (const QRectF& outline : std::as_const(m_outlines))
        painter.drawRect(outline.adjusted(0, 0, -1, -1));
    if (m_rubberBand) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(m_rubberBand->adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

} // namespace qor::designer
