#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace qor::designer {

class DesignerView;

// A call that needs a current zone made while none is shown.
class NoCurrentZone : public std::logic_error
{
public:
    NoCurrentZone()
        : std::logic_error("Object variable not set")
    {
    }
};

// The designer's project state, one object for the program, and the small
// procedures that work on it. The main window is reached through the view.
class ModPublic
{
public:
    explicit ModPublic(DesignerView* view = nullptr)
        : m_view(view)
    {
    }
    ModPublic(const ModPublic&) = delete;
    ModPublic& operator=(const ModPublic&) = delete;

    void setView(DesignerView* view) { m_view = view; }
    DesignerView* view() const { return m_view; }

    // --- Project state ---
    Collection<ZonePtr> colZones; // keyed "key" & ClsZone::key, in project order
    ZonePtr curZone; // the zone shown on the canvas, or none
    QString strPrjName;
    QString strPrjPic; // full path of the project picture, or empty
    QString strPrjPath; // the project folder, no trailing separator
    bool bEdited = false;
    bool bShowDevMsg = false;
    bool bNewPrj = false;
    std::int16_t nZoneKey = 0; // last zone number handed out, never reset
    std::int16_t nDevSize = 16; // icon size given to dropped devices
    // Device key counter, never reset. 64 bits: a long editing session or
    // many opened projects cannot run it out.
    std::int64_t lDevKey = 0;
    Collection<std::int16_t> colStartZone; // StartZone per panel, keyed "key" & panel address
    Collection<std::int16_t> colCntID; // ControllerID per panel, keyed "key" & panel address
    // The plan size at zoom 1 (the main window's m_NormalX, m_NormalY).
    std::int16_t m_NormalX = 0;
    std::int16_t m_NormalY = 0;

    // --- Procedures ---
    // bEdited = flag; the view offers the save command accordingly.
    void SetEdited(bool flag);
    // Removes the handles of every selected device of the current zone,
    // clears their Selected marks and empties the selection.
    void ClearAllBorder();

    // Handle index for a device joining the selection: selection count + 1.
    // Throws NoCurrentZone.
    std::int16_t NewDotIndex() const;
    // Next device key number: 2 on the first call of a run, then 3, ...
    std::int64_t GetNewKey();
    // "key" & GetNewKey().
    QString NewDeviceKey() { return QStringLiteral("key") + QString::number(GetNewKey()); }
    // The number before the first "-" of a list entry such as "12-Hall".
    // Throws std::invalid_argument without "-" or without a number before it.
    static std::int16_t GetComboID(const QString& entry);

    // Aligns (modes 0 to 5) or sizes (modes 0 to 2) the selected devices of
    // the current zone to its reference device; see the source for the
    // modes. Nothing happens without a reference device; throws
    // NoCurrentZone without a current zone. Marks the project as changed
    // once per selected device, whatever the mode.
    void AlignDevices(int mode);
    void SameSizeDevices(int mode);

    // Adds the device to the list of devices still to be placed.
    void AddDevToList(const DevicePtr& device);

    // Zoomed position of a device on the current zone.
    float Left(const ClsDevice& d) const { return d.Left(curZone.get()); }
    float Top(const ClsDevice& d) const { return d.Top(curZone.get()); }
    void SetLeft(ClsDevice& d, double value) const { d.SetLeft(value, curZone.get()); }
    void SetTop(ClsDevice& d, double value) const { d.SetTop(value, curZone.get()); }

private:
    ClsZone& requireZone() const;

    DesignerView* m_view = nullptr;
};

} // namespace qor::designer
