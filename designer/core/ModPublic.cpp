/*
 * Implements ModPublic's procedures on the current zone's selection: aligning and sizing to the
 * reference device, clearing the selection, and numbering handles and device keys. It also parses
 * combo entries and fills the device list. Every zone-bound call goes through requireZone, which
 * throws NoCurrentZone when no zone is shown. Calls to the view are skipped when none is set, so
 * the state still changes without a window.
 */
#include "ModPublic.h"

#include "DesignerView.h"
#include "Rounding.h"

namespace qor::designer {

ClsZone& ModPublic::requireZone() const
{
    if (!curZone)
        throw NoCurrentZone();
    return *curZone;
}

void ModPublic::SetEdited(bool flag)
{
    bEdited = flag;
    if (m_view)
        m_view->showEdited(flag);
}

void ModPublic::ClearAllBorder()
{
    ClsZone& zone = requireZone();
    for (const DevicePtr& d : zone.seldevs) {
        if (m_view)
            m_view->ShowBorder(*d, false);
        d->Selected = false;
        d->dotIndex = 0;
    }
    zone.seldevs.Clear();
}

std::int16_t ModPublic::NewDotIndex() const
{
    return toInt16(requireZone().seldevs.Count() + 1);
}

std::int64_t ModPublic::GetNewKey()
{
    ++lDevKey;
    // The counter is raised and then one more is added to the result. The first call leaves
    // lDevKey at 1 and returns 2, so a returned key is always one above the stored counter.
    return lDevKey + 1;
}

std::int16_t ModPublic::GetComboID(const QString& entry)
{
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash < 0)
        throw std::invalid_argument("Type mismatch");
    bool ok = false;
    const double value = entry.left(dash).trimmed().toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("Type mismatch");
    return toInt16(value);
}

void ModPublic::AlignDevices(int mode)
{
    ClsZone& zone = requireZone();
    const DevicePtr r = zone.lastseldev;
    if (!r)
        return;
    const ClsZone* z = &zone;
    for (const DevicePtr& d : zone.seldevs) {
        switch (mode) {
        case 0: // left edges
            d->SetLeft(r->Left(z), z);
            break;
        case 1: // right edges
            d->SetLeft(double(r->Left(z)) + r->Width - d->Width, z);
            break;
        case 2: // top edges
            d->SetTop(r->Top(z), z);
            break;
        case 3: // bottom edges
            d->SetTop(double(r->Top(z)) + r->Height - d->Height, z);
            break;
        case 4: // horizontal centres
            // The width difference is converted to int16 before it is halved. A reference 30 wide
            // and a device 17 wide give 13 / 2 = 6.5 added to the reference's left edge.
            d->SetLeft(double(r->Left(z)) + double(toInt16(r->Width - d->Width)) / 2.0, z);
            break;
        case 5: // vertical centres
            d->SetTop(double(r->Top(z)) + double(toInt16(r->Height - d->Height)) / 2.0, z);
            break;
        default:
            break;
        }
        SetEdited(true);
    }
}

void ModPublic::SameSizeDevices(int mode)
{
    ClsZone& zone = requireZone();
    const DevicePtr r = zone.lastseldev;
    if (!r)
        return;
    for (const DevicePtr& d : zone.seldevs) {
        if (mode == 0 || mode == 2)
            d->Width = r->Width;
        if (mode == 1 || mode == 2)
            d->Height = r->Height;
        SetEdited(true);
    }
}

void ModPublic::AddDevToList(const DevicePtr& device)
{
    if (!m_view || !device)
        return;
    DeviceListRow row;
    row.key = device->key;
    row.text = device->DeviceNumber;
    row.icon = device->ImageID;
    row.subItems = { device->DeviceTypeName, QString::number(device->DeviceTypeID), QString::number(device->OneCode),
        QString::number(device->ControllerID), QString::number(device->LoopNumber), QString::number(device->ZoneNumber),
        device->Mark };
    row.tag = device;
    // A key the list already holds leaves the device unlisted; nothing is
    // reported.
    m_view->deviceListAdd(row);
}

} // namespace qor::designer
