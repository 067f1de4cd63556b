#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"
#include "ModLng.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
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

    // The language texts of the designer: English until a language is
    // loaded into them.
    ModLng texts = ModLng::english();

    // --- Project state ---
    Collection<ZonePtr> colZones; // keyed "key" & ClsZone::key, in project order
    ZonePtr curZone; // the zone shown on the canvas, or none
    QString strPrjName;
    QString strPrjPic; // full path of the project picture, or empty
    QString strPrjPath; // the project folder, no trailing separator
    bool bEdited = false;
    bool bShowDevMsg = false;
    bool bNewPrj = false;
    std::int32_t nZoneKey = 0; // last zone number handed out, never reset
    std::int16_t nDevSize = 16; // icon size given to dropped devices
    // Device key counter, never reset. 64 bits: a long editing session or
    // many opened projects cannot run it out.
    std::int64_t lDevKey = 0;
    Collection<std::int16_t> colStartZone; // StartZone per panel, keyed "key" & panel address
    // The panels whose Net column is set, by address: the site's panel
    // network, which the project file names for the monitoring client.
    std::set<std::int16_t> netPanels;
    Collection<std::int16_t> colCntID; // ControllerID per panel, keyed "key" & panel address
    // The plan size at zoom 1 (the main window's m_NormalX, m_NormalY).
    std::int16_t m_NormalX = 0;
    std::int16_t m_NormalY = 0;
    // The column the device list is sorted by: the device number until the
    // user chooses another header.
    int nDevListSortKey = 0;

    // --- Procedures ---
    // bEdited = flag; the view offers the save command accordingly.
    void SetEdited(bool flag);
    // Removes the handles of every selected device of the current zone,
    // clears their Selected marks and handle indices and empties the
    // selection.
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

    // --- Project file (config.xml in the project folder) ---
    // Starts an empty project of that name: no zones, no current zone, the
    // tree holds only its root, the device list is empty.
    bool NewProject(const QString& name);
    // Reads a project file into a new project and puts it in place of the
    // current one only when the whole file was read; otherwise the current
    // project and its folder stay as they were. A file that is not XML (or
    // cannot be read) is reported in a message box. The tree is not touched.
    bool OpenProject(const QString& file);
    // Writes the project as config.xml into its folder, replacing the file
    // in one step. A new project first gets the folder named after it in the
    // program folder; an existing config.xml there is replaced only when the
    // user agrees. Pictures from elsewhere are copied into the folder under
    // a lower-case name of their own. False when nothing was written; the
    // reason is in lastSaveError(), or saveDeclined() is true when the user
    // chose not to replace the project in the folder (their own choice, not
    // a fault to report).
    bool SaveProject();
    QString lastSaveError() const { return m_lastSaveError; }
    bool saveDeclined() const { return m_saveDeclined; }

    // The project type: 1 when any placed device is of panel type 160 or 22.
    std::int16_t ProjectType() const;

    // True when the name holds a character of the name rule (nameRuleChars).
    static bool bInvalidName(const QString& name);
    static QString nameRuleChars();
    // True for a name that the project folder may not have: empty, or the
    // name of a folder of the program (Project, Language, Data, any case).
    static bool bReservedProjectName(const QString& name);

    // Zoomed position of a device on the current zone.
    float Left(const ClsDevice& d) const { return d.Left(curZone.get()); }
    float Top(const ClsDevice& d) const { return d.Top(curZone.get()); }
    void SetLeft(ClsDevice& d, double value) const { d.SetLeft(value, curZone.get()); }
    void SetTop(ClsDevice& d, double value) const { d.SetTop(value, curZone.get()); }

private:
    ClsZone& requireZone() const;
    QString pictureIntoProject(QString& fullPath, const QString& folder, QStringList& taken);

    QString m_lastSaveError;
    bool m_saveDeclined = false;

    DesignerView* m_view = nullptr;
};

} // namespace qor::designer
