/*
 * Drives the designer's main window through FrmMainView: handlers read and change the shared
 * ModPublic state, query the database through the list helpers and tell the view what to show.
 * Start-up sets the plan size from the screen, opens the database browser and makes an empty
 * project. Tree clicks switch between the project view and a zone. The toolbar commands open,
 * save, issue and delete projects and zones, and the zoom and size tools act on the current zone
 * and its selected devices. Commands that would drop unsaved work go through saveQuestion first.
 */
#include "FrmMainLogic.h"

#include "ClsDatabase.h"
#include "DatabaseLists.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ProjectIssue.h"
#include "Rounding.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace qor::designer {

namespace {

// Key of the project's root node; any other tree key is looked up as a zone node.
const QString kRoot = QStringLiteral("root");
// Panel 2 of the status bar while no canvas tool is chosen.
const QString kNoTool = QStringLiteral("   ");

// Rounds to a whole number and holds it in 0..32767, so the result fits int16: -5 gives 0 and
// 40000 gives 32767.
std::int16_t clampInt16(double value)
{
    return std::int16_t(std::clamp(std::nearbyint(value), 0.0, 32767.0));
}

} // namespace

FrmMainLogic::FrmMainLogic(ModPublic& state, const ModLng& texts, ClsDatabase& db, FrmMainView& view)
    : m_state(state)
    , m_texts(texts)
    , m_db(db)
    , m_view(view)
{
}

void FrmMainLogic::message(const QString& text, unsigned icon) const
{
    MessageBox(text, m_texts.gc_StrMsgTitle, MB_OK | icon);
}

// ---------------------------------------------------------------- start-up

void FrmMainLogic::Form_Load(int screenWidth, int screenHeight)
{
    // Starts at 16 pixels, the size the middlesize menu item also sets.
    m_state.nDevSize = 16;
    // The project view is as wide as the screen and as high as the screen
    // less the window's frame, bars and status bar.
    m_state.m_NormalX = clampInt16(screenWidth);
    // For a nonzero width this is the screen height less 157: a 1280x1024 screen gives 867.
    m_state.m_NormalY = clampInt16(std::nearbyint(double(screenWidth) / screenWidth * screenHeight - 157));
    m_view.setCanvasSize(m_state.m_NormalX, m_state.m_NormalY);
    m_view.SetBackFrame();
    // The database is opened and its start zone read before the empty project is made; the closing
    // tree click then shows whichever node is selected.
    CmdChooseDb_Click();
    GetStartZone();
    m_state.NewProject(m_texts.mc_Strproject + QLatin1Char('1'));
    TVConstruct_Click();
}

bool FrmMainLogic::Form_QueryUnload()
{
    if (!m_state.bEdited || !hasProject())
        return true;
    // Any answer but Yes lets the window close without saving.
    if (MessageBox(m_texts.mc_StrIfSavePrj, m_texts.gc_StrMsgTitle, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
    // A failed save keeps the window open, so the work is not lost.
    return saveShown();
}

void FrmMainLogic::Form_Unload()
{
    m_db.CloseDb();
}

QString FrmMainLogic::WorkingPathText() const
{
    if (m_state.strPrjName.isEmpty())
        return QString();
    // A new project lives in a folder named after it beside the program; an opened one at the path
    // it was read from.
    const QString folder
        = m_state.bNewPrj ? programFolder() + QLatin1Char('/') + m_state.strPrjName : m_state.strPrjPath;
    return m_texts.mc_StrWorkingPath + QStringLiteral(": ") + QDir::toNativeSeparators(folder);
}

void FrmMainLogic::TimerProjectStatus_Timer()
{
    m_view.setStatusText(1, WorkingPathText());
}

// ---------------------------------------------------------------- database browser

void FrmMainLogic::CmdChooseDb_Click()
{
    // The three lists are emptied first, so nothing of a previous database stays while it is
    // reopened.
    m_view.setPanelItems({});
    m_view.setLoopFilterItems({});
    m_view.setZoneFilterItems({});
    QString path;
    // A database that cannot be opened shows itself at the first query.
    m_db.OpenDb(path);
    m_view.setPanelItems(ListPanels(m_db, m_state));
}

void FrmMainLogic::GetStartZone()
{
    designer::GetStartZone(m_db, m_state);
}

std::optional<FrmMainLogic::ChosenPanel> FrmMainLogic::chosenPanel() const
{
    try {
        // GetComboID throws on text it cannot read as an address. That, or an address with no
        // "key"+address entry in colCntID, gives no panel.
        const std::int16_t address = ModPublic::GetComboID(m_view.panelText());
        const QString key = QStringLiteral("key") + QString::number(address);
        if (m_state.colCntID.Contains(key))
            return ChosenPanel { address, m_state.colCntID.Item(key) };
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void FrmMainLogic::CmbController_Click()
{
    const auto panel = chosenPanel();
    if (!panel)
        return;
    const int controllerId = panel->controllerId;
    const QStringList zones = ListZones(m_db, controllerId, m_texts.mc_StrAll);
    m_view.setZoneFilterItems(zones);
    // Choosing "All" in the zone filter refreshes the list, as a user's
    // choice would, with the loop filter as it stands.
    CmbZone_Click();
    // With at most one zone entry the loop filter is left as it was.
    if (zones.size() <= 1)
        return;
    // Loops are listed only for panels whose PanelType is true.
    if (!PanelType(m_db, controllerId))
        return;
    m_view.setLoopFilterItems(ListLoops(m_db, controllerId, m_texts.mc_StrAll));
    CmbLoop_Click();
}

void FrmMainLogic::CmbLoop_Click()
{
    refreshDeviceList();
}

void FrmMainLogic::refreshDeviceList()
{
    const auto panel = chosenPanel();
    // The same PanelType check guards the device list: for other panels the list is not even
    // cleared.
    if (!panel || !PanelType(m_db, panel->controllerId))
        return;
    m_view.deviceListClear();
    // A filter entry that is not "All" or empty and has no number before its
    // "-" cannot come from the lists; it is taken as no filter.
    const auto filter = [this](const QString& entry) {
        try {
            // GetComboID only tests the entry: its value is dropped, and the entry itself is
            // passed on, or an empty string when it throws.
            if (!entry.isEmpty() && entry != m_texts.mc_StrAll)
                ModPublic::GetComboID(entry);
            return entry;
        } catch (const std::exception&) {
            return QString();
        }
    };
    ListDevices(m_db, m_state, panel->address, filter(m_view.loopFilterText()), filter(m_view.zoneFilterText()),
        m_texts.mc_StrAll);
}

void FrmMainLogic::LVDevice_ColumnClick(int column)
{
    // Kept in the state so later list rebuilds sort by the same column.
    m_state.nDevListSortKey = column;
    m_view.deviceListSort(column);
}

// ---------------------------------------------------------------- project tree

void FrmMainLogic::TVConstruct_Click()
{
    // Every click first scrolls the canvas home and clears the current zone's selection borders,
    // whichever node is shown.
    m_view.scrollCanvasHome();
    if (m_state.curZone)
        m_state.ClearAllBorder();
    const QString key = m_view.treeSelectedKey();
    if (key.isEmpty())
        return;
    // A non-root key must map to a zone; a key with none changes nothing more.
    if (key != kRoot) {
        const ZonePtr zone = m_view.treeNodeZone(key);
        if (!zone)
            return;
        m_state.curZone = zone;
        m_view.RefreshZone();
        return;
    }
    // The root shows the project view: no current zone, the project picture or a white background,
    // and the plan size.
    m_state.curZone.reset();
    if (!m_state.strPrjPic.isEmpty()) {
        // A picture that is gone or unreadable is forgotten: the project
        // view is shown blank and the next save writes no picture.
        if (!m_view.loadBackPicture(m_state.strPrjPic)) {
            m_state.strPrjPic.clear();
            m_view.loadBackPicture(QString());
        }
    } else {
        m_view.setBackColor(0xFFFFFF);
        m_view.loadBackPicture(QString());
    }
    m_view.setCanvasSize(m_state.m_NormalX, m_state.m_NormalY);
    m_view.ResizeControl();
}

TreeMenu FrmMainLogic::TVConstruct_RightClick(const QString& key)
{
    if (key.isEmpty())
        return TreeMenu::None;
    // The node is selected and clicked first, so the menu acts on the node under the pointer.
    m_view.treeSelectNode(key);
    TVConstruct_Click();
    return key == kRoot ? TreeMenu::EditProject : TreeMenu::EditZone;
}

void FrmMainLogic::mnuEditProject_Click()
{
    // The callback reruns the tree click, so the project's changed picture shows.
    m_view.showProjectDialog(true, [this] { TVConstruct_Click(); });
}

void FrmMainLogic::mnuEditZone_Click()
{
    if (!m_state.curZone)
        return;
    // The callback marks the project modified and redraws the devices.
    m_view.showZoneDialog(false, [this] {
        m_state.SetEdited(true);
        m_view.DrawDevices();
    });
}

// ---------------------------------------------------------------- project commands

bool FrmMainLogic::hasProject() const
{
    // A project counts as open exactly while the tree has any node, so deleteProject's treeClear
    // closes it for every command.
    return !m_view.treeNodeKeys().isEmpty();
}

void FrmMainLogic::ToolbarSystem_ButtonClick(const QString& key)
{
    // Keys not listed here are ignored.
    if (key == QLatin1String("finddev"))
        m_view.showFindDialog();
    else if (key == QLatin1String("newproject"))
        m_view.showProjectDialog(false, [this] { TVConstruct_Click(); });
    else if (key == QLatin1String("newzone"))
        newZone();
    else if (key == QLatin1String("delzone"))
        deleteZone();
    else if (key == QLatin1String("printzone"))
        printZone();
    else if (key == QLatin1String("saveproject"))
        saveProject();
    else if (key == QLatin1String("descirbe"))
        issueProject();
    else if (key == QLatin1String("openproject"))
        openProject();
    else if (key == QLatin1String("delproject"))
        deleteProject();
}

bool FrmMainLogic::saveShown()
{
    if (m_state.SaveProject()) {
        m_state.SetEdited(false);
        return true;
    }
    // A declined save shows no error; false still stops the caller.
    if (m_state.saveDeclined())
        return false;
    QString text
        = m_texts.mc_StrSavePrj + QStringLiteral(" : ") + m_state.strPrjName + QLatin1Char(' ') + m_texts.mc_StrError;
    if (!m_state.lastSaveError().isEmpty())
        text += QLatin1Char('\n') + m_state.lastSaveError();
    message(text, MB_ICONERROR);
    return false;
}

bool FrmMainLogic::saveQuestion()
{
    if (!m_state.bEdited || !hasProject())
        return true;
    // Yes goes on only when the save worked, No goes on without saving, and Cancel or closing the
    // box stops the command.
    switch (MessageBox(m_texts.mc_StrIfSavePrj, m_texts.gc_StrMsgTitle, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return saveShown();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void FrmMainLogic::saveProject()
{
    // After Delete project there is nothing to save: the closed project's
    // file must not be overwritten by an empty one.
    if (!hasProject())
        return;
    saveShown();
}

void FrmMainLogic::issueProject()
{
    if (!hasProject())
        return;
    // Only a project that was saved whole is issued.
    if (!saveShown())
        return;
    const QString server = programPath(QString::fromLatin1(paths::ProjectServer));
    const IssueResult result = IssueProjectFolder(m_state.strPrjPath, server);
    QString reason;
    // Issued and SameFolder only inform and return; every other outcome sets a reason and falls
    // through to one warning.
    switch (result.outcome) {
    case IssueOutcome::Issued:
        message(m_texts.mc_StrIssuePrjSucc, MB_ICONINFORMATION);
        return;
    case IssueOutcome::SameFolder:
        message(m_texts.mc_StrIssueSameFolder.arg(QDir::toNativeSeparators(result.detail)), MB_ICONINFORMATION);
        return;
    case IssueOutcome::Nested:
        reason = m_texts.mc_StrIssueNested;
        break;
    case IssueOutcome::PreviousContent:
        reason = m_texts.mc_StrIssuePrevious;
        break;
    case IssueOutcome::NoProjectFile:
        reason = m_texts.mc_StrIssueNoPrjFile;
        break;
    case IssueOutcome::CopyFailed:
        reason = m_texts.mc_StrIssueCopyFail;
        break;
    case IssueOutcome::PlaceFailed:
        reason = m_texts.mc_StrIssuePlaceFail;
        break;
    }
    // Each reason text takes the result's detail path as its %1 argument.
    message(m_texts.mc_StrFailIssuePrj + QLatin1Char('\n') + reason.arg(QDir::toNativeSeparators(result.detail)),
        MB_ICONWARNING);
}

void FrmMainLogic::openProject()
{
    m_view.chooseProjectFile(
        programFolder(), m_texts.mc_StrAllPic + QStringLiteral(" (*.xml)"), [this](const QString& file) {
            if (file.isEmpty())
                return;
            // The save question comes after a file is chosen and before it is read, so cancelling
            // it keeps the current project.
            if (!saveQuestion())
                return;
            // A file that cannot be read leaves the project, the tree and
            // the device list as they were.
            if (!m_state.OpenProject(file))
                return;
            // The tree is rebuilt from the opened zones with the root selected; the click then
            // shows the project view, and the fresh project counts as unmodified.
            rebuildTree();
            m_view.DrawDevices();
            TVConstruct_Click();
            m_state.SetEdited(false);
        });
}

void FrmMainLogic::rebuildTree()
{
    m_view.treeClear();
    m_view.deviceListClear();
    m_view.treeAddRoot(m_state.strPrjName);
    for (const ZonePtr& zone : m_state.colZones) {
        const QString key = zone->collectionKey();
        // nd holds the key only for nodes the tree took.
        if (m_view.treeAddZoneNode(key, zone->name, zone))
            zone->nd = key;
    }
    m_view.treeExpandNode(kRoot);
    m_view.treeSelectNode(kRoot);
}

void FrmMainLogic::deleteProject()
{
    if (!hasProject())
        return;
    if (!saveQuestion())
        return;
    if (m_state.curZone)
        m_state.ClearAllBorder();
    m_state.strPrjName.clear();
    m_state.strPrjPic.clear();
    // lastseldev is dropped on every zone before the redraw, and the zones are cleared only after
    // it.
    for (const ZonePtr& zone : m_state.colZones)
        zone->lastseldev.reset();
    m_view.DrawDevices();
    m_state.curZone.reset();
    m_state.colZones.Clear();
    m_state.SetEdited(false);
    // Canvas, tree and device list are emptied; with the tree empty, hasProject is false from here
    // on.
    m_view.clearCanvas();
    m_view.treeClear();
    m_view.deviceListClear();
    showToolStatus();
}

void FrmMainLogic::newZone()
{
    // A zone needs an open project; without one the user is told to create it first.
    if (!hasProject()) {
        message(m_texts.mc_StrPlCreatePrj, MB_ICONINFORMATION);
        return;
    }
    m_view.showZoneDialog(true, [this] {
        m_state.SetEdited(true);
        m_view.DrawDevices();
        TVConstruct_Click();
    });
}

void FrmMainLogic::deleteZone()
{
    const ZonePtr zone = m_state.curZone;
    if (!zone)
        return;
    // Every device of the zone is selected and deleted as by the Delete key,
    // which returns them to the device list.
    m_state.ClearAllBorder();
    // Each device gets a fresh dot index, and its selection key is "key" plus that index, as in
    // FrmFindLogic.
    for (const DevicePtr& d : zone->devices) {
        d->Selected = true;
        d->dotIndex = m_state.NewDotIndex();
        zone->seldevs.Add(d, QStringLiteral("key") + QString::number(d->dotIndex));
        zone->lastseldev = d;
    }
    m_view.deleteSelectedDevices();
    // The tree node and the collection entry are each removed only while still present.
    if (m_view.treeNodeZone(zone->collectionKey()))
        zone->DelNode(m_view);
    if (m_state.colZones.Contains(zone->collectionKey()))
        m_state.colZones.Remove(zone->collectionKey());
    m_state.curZone.reset();
    m_view.treeSelectNode(kRoot);
    TVConstruct_Click();
    m_state.SetEdited(true);
    showToolStatus();
}

void FrmMainLogic::printZone()
{
    if (!m_state.curZone)
        return;
    if (!m_view.printCanvas())
        message(m_texts.mc_StrPrintFail, MB_ICONWARNING);
}

// ---------------------------------------------------------------- zoom, align and size

CanvasTool FrmMainLogic::ToolbarZoom_ButtonClick(const QString& key, bool down)
{
    // A button going up, or an unknown key, leaves the Select tool, so raising the down button
    // turns the tool off.
    m_tool = CanvasTool::Select;
    if (down && key == QLatin1String("zoomin"))
        m_tool = CanvasTool::ZoomIn;
    else if (down && key == QLatin1String("zoomout"))
        m_tool = CanvasTool::ZoomOut;
    else if (down && key == QLatin1String("move"))
        m_tool = CanvasTool::Move;
    showToolStatus();
    m_view.setCanvasTool(m_tool);
    return m_tool;
}

void FrmMainLogic::showToolStatus()
{
    QString status = kNoTool;
    switch (m_tool) {
    case CanvasTool::ZoomIn:
        status = m_texts.mc_StrZoomInCanvas + QStringLiteral("... ");
        break;
    case CanvasTool::ZoomOut:
        status = m_texts.mc_StrZoomOutCanvas + QStringLiteral("... ");
        break;
    case CanvasTool::Move:
        status = m_texts.mc_StrMovCanvas + QStringLiteral("... ");
        break;
    case CanvasTool::Select:
        break;
    }
    m_view.setStatusText(2, status);
}

void FrmMainLogic::menuzoomsub_Click(int index)
{
    // Only item 1 acts: it toggles the device information and sets the item's caption to the
    // opposite command.
    if (index != 1)
        return;
    if (m_state.bShowDevMsg) {
        m_state.bShowDevMsg = false;
        m_view.hideDeviceInfo();
        m_view.setDeviceInfoCaption(m_texts.mc_StrShowDevMsg);
    } else {
        m_state.bShowDevMsg = true;
        m_view.setDeviceInfoCaption(m_texts.mc_StrHideDevMsg);
    }
}

double FrmMainLogic::zoomFactor(int index)
{
    // Items 1 to 5 give 1.0, 1.5, 2.0, 2.5 and 3.0; any other index gives 0, which
    // menuzoomsubsub_Click ignores.
    return index >= 1 && index <= 5 ? 1.0 + 0.5 * (index - 1) : 0.0;
}

void FrmMainLogic::menuzoomsubsub_Click(int index)
{
    const double factor = zoomFactor(index);
    if (!m_state.curZone || factor == 0.0)
        return;
    // The previous scaling is kept in oldscaling before the new factor replaces it.
    m_state.curZone->oldscaling = m_state.curZone->scaling;
    m_state.curZone->scaling = float(factor);
    m_view.RefreshZone();
}

void FrmMainLogic::ToolbarSize_ButtonClick(const QString& key)
{
    if (!m_state.curZone)
        return;
    static const QStringList align = { QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
        QStringLiteral("bottom"), QStringLiteral("hcenter"), QStringLiteral("vcenter") };
    static const QStringList size = { QStringLiteral("hsize"), QStringLiteral("vsize"), QStringLiteral("bothsize") };
    try {
        // The key's position in its list is the mode: left is 0 and vcenter 5; hsize, vsize and
        // bothsize are 0, 1 and 2.
        if (const int mode = int(align.indexOf(key)); mode >= 0)
            m_state.AlignDevices(mode);
        else if (const int sizeMode = int(size.indexOf(key)); sizeMode >= 0)
            m_state.SameSizeDevices(sizeMode);
        else if (key == QLatin1String("deldev"))
            m_view.deleteSelectedDevices();
    } catch (const std::overflow_error&) {
        // A position past the plan's 16-bit range stays where it was.
    }
    // The redraw follows every key, also an unknown one or an overflow.
    m_view.DrawDevices();
}

void FrmMainLogic::ToolbarSize_ButtonMenuClick(const QString& key)
{
    if (!m_state.curZone)
        return;
    if (key == QLatin1String("customsize")) {
        // The custom size is applied only in the dialog's callback, after FrmCustomLogic has
        // stored it in nDevSize.
        m_view.showIconSizeDialog([this] {
            SizeDevice(m_state.nDevSize);
            m_view.DrawDevices();
        });
        return;
    }
    // The fixed sizes are 8, 16 and 32 pixels; an unknown key returns with sizes and drawing
    // unchanged.
    if (key == QLatin1String("smallsize"))
        m_state.nDevSize = 8;
    else if (key == QLatin1String("middlesize"))
        m_state.nDevSize = 16;
    else if (key == QLatin1String("largesize"))
        m_state.nDevSize = 32;
    else
        return;
    SizeDevice(m_state.nDevSize);
    m_view.DrawDevices();
}

void FrmMainLogic::SizeDevice(std::int16_t size)
{
    // Nothing is resized unless the zone has a last selected device; the size then goes to every
    // device in seldevs.
    if (!m_state.curZone || !m_state.curZone->lastseldev)
        return;
    for (const DevicePtr& d : m_state.curZone->seldevs) {
        d->Height = size;
        d->Width = size;
        // The project is marked modified only when at least one device was resized.
        m_state.SetEdited(true);
    }
}

} // namespace qor::designer
