/*
 * Edits the current zone of the shared state. It turns canvas presses, moves, releases, keys and
 * drops into selections, device moves, handle resizes, pans and zoom steps, and asks the view to
 * repaint. A gesture lives in m_DrawStatus (idle, moving or resizing), in the pressed, rubber-band
 * and zoom-click flags, and in m_outlines. m_outlines holds working rectangles keyed by each
 * selected device's dotIndex; devices take their new place only when the gesture ends. Selection
 * is held three ways that are kept together: the device's Selected flag, its dotIndex, and its
 * seldevs entry under the key built from that index. cancelGesture returns every part of the
 * gesture state to idle.
 */
#include "CanvasEditor.h"

#include "DatabaseLists.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qor::designer {

namespace {

// The key under which seldevs holds a device: dotIndex 7 gives key7. handleCorner looks devices up
// by this same key.
QString selectionKey(std::int16_t dotIndex)
{
    return QStringLiteral("key") + QString::number(dotIndex);
}

// A snapshot of the collection, so a walk can run backwards and stays unaffected by changes made
// while it runs.
std::vector<DevicePtr> items(const Collection<DevicePtr>& devices)
{
    std::vector<DevicePtr> list;
    list.reserve(std::size_t(devices.Count()));
    for (const DevicePtr& d : devices)
        list.push_back(d);
    return list;
}

// Open on every edge, so a point on a border is outside: for a 32-wide icon at left 10, both x 10
// and x 42 miss.
bool strictlyInside(const QRectF& r, double x, double y)
{
    return r.left() < x && x < r.left() + r.width() && r.top() < y && y < r.top() + r.height();
}

} // namespace

CanvasEditor::CanvasEditor(ModPublic& state, const ModLng& texts, CanvasDrawing& drawing)
    : m_state(state)
    , m_texts(texts)
    , m_drawing(drawing)
{
}

ClsZone* CanvasEditor::zone() const
{
    return m_state.curZone.get();
}

// Without an attached view, changes stay in the state and nothing is repainted.
void CanvasEditor::refresh()
{
    if (m_view)
        m_view->refreshView();
}

// --- Showing the zone ---

void CanvasEditor::ResizeControl()
{
    // Recomputes the scroll ranges after a canvas-size change, then repaints.
    m_drawing.fitScroll();
    refresh();
}

// Both parameters go unused. Handle boxes are rebuilt from seldevs in marks() on every repaint, so
// repainting is all this needs to do.
void CanvasEditor::ShowBorder(const ClsDevice&, bool)
{
    refresh();
}

void CanvasEditor::SetEdited(bool flag)
{
    m_state.SetEdited(flag);
}

void CanvasEditor::RefreshZone()
{
    ClsZone* z = zone();
    if (!z)
        return;
    // A picture that cannot be read leaves the back colour alone; the rest
    // of the zone is still shown.
    m_drawing.loadBackPicture(z->picpath);
    m_drawing.setBackColor(z->backcolor);
    // The zone's own size becomes the canvas size, and ResizeControl then runs fitScroll, so the
    // clamps below work against fresh maxima.
    m_drawing.setCanvasSize(z->Width(), z->Height());
    ResizeControl();
    DrawDevices();
    if (m_view)
        m_view->setStatusText(ZoneStatusText(m_texts, *z));
    // Keep the last pressed point under the cursor; a value past the bar's
    // end leaves the bar where it is.
    int h = m_drawing.hScroll();
    int v = m_drawing.vScroll();
    // ScrollAfterZoom works from the last press in canvas and viewport pixels and from the old and
    // new scaling. When it returns no value, that bar keeps its place.
    if (const auto to = ScrollAfterZoom(m_MouseX, m_ViewX, z->scaling, z->oldscaling);
        to && *to <= m_drawing.hMaximum())
        h = *to;
    if (const auto to = ScrollAfterZoom(m_MouseY, m_ViewY, z->scaling, z->oldscaling);
        to && *to <= m_drawing.vMaximum())
        v = *to;
    m_drawing.setScroll(h, v);
    refresh();
}

void CanvasEditor::DrawDevices()
{
    if (zone())
        refresh();
}

void CanvasEditor::zoomTo(float scaling)
{
    ClsZone* z = zone();
    if (!z)
        return;
    // The old scaling is saved before the change, because RefreshZone needs both values to place
    // the scroll.
    z->oldscaling = z->scaling;
    z->scaling = scaling;
    RefreshZone();
}

// --- Selection ---

QRectF CanvasEditor::iconRect(const ClsDevice& device) const
{
    const ClsZone* z = zone();
    return { double(device.Left(z)), double(device.Top(z)), double(device.Width), double(device.Height) };
}

QRectF CanvasEditor::handleBox(const ClsDevice& device) const
{
    // During a resize, a device's handles follow its outline rather than its stored place.
    if (m_DrawStatus == StatusResizing) {
        const auto it = m_outlines.constFind(device.dotIndex);
        if (it != m_outlines.cend())
            return *it;
    }
    return iconRect(device);
}

CanvasMarks CanvasEditor::marks() const
{
    CanvasMarks marks;
    if (const ClsZone* z = zone()) {
        for (const DevicePtr& d : z->seldevs)
            marks.handleBoxes << handleBox(*d);
    }
    marks.outlines = m_outlines.values();
    marks.rubberBand = m_rubberBand;
    return marks;
}

void CanvasEditor::ClearAllBorder()
{
    if (!zone())
        return;
    m_state.ClearAllBorder();
    refresh();
}

// The caller has already checked that there is a current zone. The device gets its new dot index
// before it is keyed into seldevs, since the key is built from that index.
void CanvasEditor::joinSelection(const DevicePtr& device)
{
    ClsZone* z = zone();
    device->Selected = true;
    device->dotIndex = m_state.NewDotIndex();
    z->seldevs.Add(device, selectionKey(device->dotIndex));
    ShowBorder(*device, true);
}

void CanvasEditor::SelectInRect(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button != LeftButton)
        return;
    // Without Shift the new hits replace the selection; with Shift they are added to it.
    if (shift != ShiftMask)
        ClearAllBorder();
    const double ax = m_DownX, ay = m_DownY;
    // A band needs both sides nonzero and a click needs both zero. A press at 10, 10 and release
    // at 50, 40 is a band. A release at 10, 40 is neither and selects nothing.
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
        // A band takes only devices wholly inside it, with strict edges; a click takes a device
        // whose icon strictly holds the point.
        const bool hit = band ? (l > left && t > top && l + d->Width < right && t + d->Height < bottom)
                              : strictlyInside(iconRect(*d), x, y);
        if (!hit)
            continue;
        // A click selects one device: the first under the point.
        if (click && hitBefore)
            break;
        // For a click, the loop stops at the second hit, so only the first hit in collection order
        // is selected.
        hitBefore = true;
        // lastseldev becomes the last device hit, even one that was already selected.
        z->lastseldev = d;
        if (!d->Selected)
            joinSelection(d);
    }
    refresh();
}

void CanvasEditor::DragOutline(bool start)
{
    ClsZone* z = zone();
    if (!z)
        return;
    if (start) {
        // Start: each selected device gets one outline, taken from its present icon rectangle.
        for (const DevicePtr& d : z->seldevs)
            m_outlines.insert(d->dotIndex, iconRect(*d));
        refresh();
        return;
    }
    // End: each outline becomes its device's place and size. Outlines are erased as they are
    // applied, and devices without one are left alone.
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it == m_outlines.end())
            continue;
        const QRectF s = *it;
        d->SetLeft(s.left(), z);
        d->SetTop(s.top(), z);
        // Sizes are stored as 16-bit values through toInt16.
        d->Width = toInt16(s.width());
        d->Height = toInt16(s.height());
        SetEdited(true);
        m_outlines.erase(it);
    }
    DrawDevices();
}

void CanvasEditor::cancelGesture()
{
    // The pan cursor is put back only when a Move-tool press was under way.
    if (m_bPressed && m_tool == Tool::Move && m_view)
        m_view->setPanCursor(false);
    m_DrawStatus = StatusIdle;
    m_bRubberBand = false;
    m_bPressed = false;
    m_bZoomClick = false;
    m_rubberBand.reset();
    // Dropping the outlines discards an unfinished move or resize, and the devices keep their
    // stored places.
    m_outlines.clear();
    refresh();
}

// --- Canvas events ---

void CanvasEditor::BGPic_MouseDown(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z)
        return;
    m_MouseX = x;
    m_MouseY = y;
    // Both the canvas point and its viewport point are kept, for the scroll that RefreshZone sets
    // after a zoom.
    m_ViewX = x - m_drawing.hScroll();
    m_ViewY = y - m_drawing.vScroll();
    if (button == RightButton) {
        if (m_view)
            m_view->openContextMenu({ x, y });
        return;
    }
    if (m_tool == Tool::ZoomIn || m_tool == Tool::ZoomOut) {
        z->oldscaling = z->scaling;
        // NextZoom steps the scaling in the tool's direction; RefreshZone then redraws and scrolls
        // the pressed point back under the cursor.
        z->scaling = NextZoom(z->scaling, m_tool == Tool::ZoomIn, m_highZooms);
        // Its release must not select: a zoom click leaves the selection.
        m_bZoomClick = true;
        RefreshZone();
        return;
    }
    // A gesture still under way only marks the press; no new selection or band starts.
    if (m_DrawStatus != StatusIdle) {
        m_bPressed = true;
        return;
    }
    m_DownX = x;
    m_DownY = y;
    // A press inside a selected device without Shift starts a move of the whole selection. A press
    // elsewhere clears the selection and starts a band. With Shift the selection is kept and the
    // band adds to it.
    if (z->seldevs.isEmpty()) {
        ClearAllBorder();
    } else if (shift != ShiftMask) {
        for (const DevicePtr& d : z->seldevs) {
            if (strictlyInside(iconRect(*d), x, y)) {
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

void CanvasEditor::moveOutlines(double x, double y)
{
    // The callers run this only with a current zone.
    ClsZone* z = zone();
    const QSize inner = m_drawing.canvasSize();
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it == m_outlines.end())
            continue;
        QRectF& s = *it;
        // Each step moves by the pointer's change since the previous step. The reference point is
        // advanced at the end, so the same distance is never added twice.
        s.moveLeft(s.left() + (x - m_DownX));
        s.moveTop(s.top() + (y - m_DownY));
        if (s.left() < 0)
            s.moveLeft(0);
        if (s.top() < 0)
            s.moveTop(0);
        // Each outline stops at the edge by itself.
        if (d->Width + s.left() > inner.width())
            s.moveLeft(inner.width() - s.width());
        // Example: a 32-high outline moved to top 790 on an 800-high canvas goes back to 768.
        if (d->Height + s.top() > inner.height())
            s.moveTop(inner.height() - s.height());
    }
    m_DownX = x;
    m_DownY = y;
}

void CanvasEditor::BGPic_MouseMove(int button, int, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button == RightButton)
        return;
    // With the Move tool a held press pans the view. The scroll moves against the pointer, so the
    // plan follows it.
    if (m_bPressed && m_tool == Tool::Move) {
        if (m_view)
            m_view->setPanCursor(true);
        const int dy = PanStep(y - m_MouseY, m_drawing.twipsY());
        const int dx = PanStep(x - m_MouseX, m_drawing.twipsX());
        m_drawing.setScroll(m_drawing.hScroll() - dx, m_drawing.vScroll() - dy);
        m_MouseX = x;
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
            // A band with a zero side is not shown.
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

void CanvasEditor::BGPic_MouseUp(int button, int shift, double x, double y)
{
    ClsZone* z = zone();
    if (!z || button == RightButton)
        return;
    // The release of a zoom click is consumed here, so it does not select anything at the new
    // zoom.
    if (m_bZoomClick) {
        m_bZoomClick = false;
        m_bPressed = false;
        return;
    }
    if (m_bPressed && m_tool == Tool::Move) {
        cancelGesture();
        return;
    }
    switch (m_DrawStatus) {
    case StatusIdle:
        SelectInRect(button, shift, x, y);
        m_bRubberBand = false;
        m_rubberBand.reset();
        // Every idle release marks the project edited, even one that selected nothing new.
        SetEdited(true);
        break;
    case StatusMoving: {
        // The status returns to idle before the final step, and the outlines then become the
        // devices' places.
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
    // Once nothing is selected, no device stays as lastseldev.
    if (z->seldevs.isEmpty())
        z->lastseldev.reset();
    m_bPressed = false;
    refresh();
}

void CanvasEditor::BGPic_KeyDown(int keyCode, int)
{
    if (keyCode == KeyDelete)
        deleteSelected();
    else if (keyCode == KeyUp || keyCode == KeyDown || keyCode == KeyLeft || keyCode == KeyRight)
        arrowStep(keyCode);
}

void CanvasEditor::deleteSelected()
{
    // Collect first: removing while walking a zone's devices would skip the
    // device after each one removed.
    std::vector<std::pair<ZonePtr, DevicePtr>> doomed;
    // Every zone is searched, not just the one shown: a device counts as selected by its flag
    // wherever it lies.
    for (const ZonePtr& z : m_state.colZones) {
        for (const DevicePtr& d : z->devices) {
            if (d->Selected)
                doomed.emplace_back(z, d);
        }
    }
    if (doomed.empty())
        return;
    std::vector<DevicePtr> removed;
    for (const auto& [z, d] : doomed) {
        SetEdited(true);
        // Collections count from 1, and only the first matching entry is removed.
        for (int i = 1; i <= z->devices.Count(); ++i) {
            if (z->devices.Item(i) == d) {
                z->devices.Remove(i);
                break;
            }
        }
        if (z->lastseldev == d)
            z->lastseldev.reset();
        removed.push_back(d);
    }
    // A zone other than the one shown loses its selection as a whole.
    for (const auto& [z, d] : doomed) {
        // The shown zone is skipped here; ClearAllBorder below clears its selection.
        if (z.get() == zone() || z->seldevs.isEmpty())
            continue;
        for (const DevicePtr& s : z->seldevs) {
            s->Selected = false;
            s->dotIndex = 0;
        }
        z->seldevs.Clear();
    }
    // The removed devices go back to the device list before their flags are reset.
    ReturnToDeviceList(m_state, removed);
    if (zone()) {
        ClearAllBorder();
        DrawDevices();
    }
    for (const DevicePtr& d : removed) {
        d->Selected = false;
        d->dotIndex = 0;
    }
}

void CanvasEditor::arrowStep(int keyCode)
{
    ClsZone* z = zone();
    if (!z)
        return;
    // ArrowStep works out the step length from the zone's scaling.
    const int r = ArrowStep(z->scaling);
    const QSize inner = m_drawing.canvasSize();
    for (const DevicePtr& d : z->seldevs) {
        // Devices in seldevs without the Selected flag are not moved.
        if (!d->Selected)
            continue;
        switch (keyCode) {
        case KeyUp:
            // Each direction clamps only its own edge: Up stops at 0, and Down stops at the canvas
            // height less the device's height.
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
        // Any other key here is Right, because BGPic_KeyDown passes only the four arrow keys.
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

bool CanvasEditor::BGPic_DragDrop(const DevicePtr& listed, double x, double y)
{
    ClsZone* z = zone();
    if (!z) {
        MessageBox(m_texts.mc_StrSelectZoneOrCreate, m_texts.gc_StrMsgTitle, MB_OK);
        return false;
    }
    if (!listed)
        return false;
    // The listed device is cloned, so the list entry itself is never placed on the plan.
    const DevicePtr d = listed->Clone();
    ClearAllBorder();
    // ClearAllBorder runs first, which makes the dropped device the only selection.
    d->dotIndex = m_state.NewDotIndex();
    d->Selected = true;
    // The drop point lands kDropOffset pixels in from the icon's top-left corner, and each dropped
    // device takes the shared size nDevSize.
    d->SetLeft(x - kDropOffset, z);
    d->SetTop(y - kDropOffset, z);
    d->Width = m_state.nDevSize;
    d->Height = m_state.nDevSize;
    z->seldevs.Add(d, selectionKey(d->dotIndex));
    // The key is set before devices.Add, which stores the device under it.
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

void CanvasEditor::ShowDeviceTip(double x, double y)
{
    ClsZone* z = zone();
    // Tips are off unless bShowDevMsg is set.
    if (!m_state.bShowDevMsg || !z)
        return;
    DevicePtr found;
    // The tip goes to the first device in collection order whose icon strictly holds the point.
    for (const DevicePtr& d : z->devices) {
        if (strictlyInside(iconRect(*d), x, y)) {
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
    // The same device under the pointer does not reopen its tip on every move.
    if (found == m_TipDevice)
        return;
    m_TipDevice = found;
    // The tip's rectangle is given in viewport pixels, with the scroll subtracted.
    if (m_view)
        m_view->showDeviceTip(found.get(), iconRect(*found).translated(-m_drawing.hScroll(), -m_drawing.vScroll()));
}

// --- Handles ---

void CanvasEditor::imgCon_MouseDown(Handle, double x, double y)
{
    // The handle itself is not stored, because each move passes it again. x and y are the press
    // offset inside the handle.
    m_DrawStatus = StatusResizing;
    m_DownX = x;
    m_DownY = y;
    DragOutline(true);
}

void CanvasEditor::imgCon_MouseMove(Handle handle, double x, double y)
{
    ClsZone* z = zone();
    if (m_DrawStatus != StatusResizing || !z)
        return;
    // The controller measures from the handle's present corner, so this is the step since the last
    // move, rounded to a pixel. With a press 2 px into the handle and the pointer now 5 px from
    // the corner, dx is 3.
    const int dx = nearest(x - m_DownX);
    const int dy = nearest(y - m_DownY);
    for (const DevicePtr& d : z->seldevs) {
        const auto it = m_outlines.find(d->dotIndex);
        if (it != m_outlines.end())
            *it = ResizeStep(handle, *it, dx, dy);
    }
    refresh();
}

void CanvasEditor::imgCon_MouseUp()
{
    if (m_DrawStatus == StatusResizing) {
        m_DrawStatus = StatusIdle;
        // The outlines become the devices' places and sizes.
        DragOutline(false);
    }
    if (m_view)
        m_view->focusCanvas();
}

std::optional<HandleHit> CanvasEditor::handleAt(const QPointF& p) const
{
    const ClsZone* z = zone();
    // Handles are drawn on the canvas only, and hit only there.
    if (!z || !m_drawing.onPlan(p))
        return std::nullopt;
    const std::vector<DevicePtr> selected = items(z->seldevs);
    // Both the devices and the rules are searched backwards, so where handles overlap, the one
    // painted last (on top) is hit.
    for (auto d = selected.rbegin(); d != selected.rend(); ++d) {
        const QRectF box = handleBox(**d);
        for (auto rule = kHandleRules.rbegin(); rule != kHandleRules.rend(); ++rule) {
            const QRectF r = HandleRect(rule->handle, box);
            // Half-open on each axis, like onPlan.
            if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
                return HandleHit { (*d)->dotIndex, rule->handle };
        }
    }
    return std::nullopt;
}

std::optional<QPointF> CanvasEditor::handleCorner(const HandleHit& hit) const
{
    const ClsZone* z = zone();
    const QString key = selectionKey(hit.dotIndex);
    // No corner is given once the device has left the selection, so a stale hit does nothing.
    if (!z || !z->seldevs.Contains(key))
        return std::nullopt;
    return HandleRect(hit.handle, handleBox(*z->seldevs.Item(key))).topLeft();
}

} // namespace qor::designer
