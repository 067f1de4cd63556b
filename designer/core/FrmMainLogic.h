#pragma once

#include "FrmMainView.h"
#include "ModLng.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qor::designer {

class ClsDatabase;
class ModPublic;

// The designer's main window without its widgets: start-up and shutdown,
// the database browser, the project tree, the project commands and the zoom,
// align and size tools. The window calls its handlers and shows what the
// view is asked to show.
class FrmMainLogic
{
public:
    FrmMainLogic(ModPublic& state, const ModLng& texts, ClsDatabase& db, FrmMainView& view);

    // --- Start-up and shutdown ---
    // The plan size from the screen, the database browser, an empty project.
    void Form_Load(int screenWidth, int screenHeight);
    // The close prompt: true when the window may close. A modified project
    // is offered for saving; a save that fails is shown and keeps the window.
    bool Form_QueryUnload();
    void Form_Unload();
    // Status bar panel 1, every 500 ms.
    QString WorkingPathText() const;
    void TimerProjectStatus_Timer();

    // --- Database browser ---
    void CmdChooseDb_Click();
    void GetStartZone();
    void CmbController_Click();
    void CmbLoop_Click();
    void CmbZone_Click() { CmbLoop_Click(); }
    // A header of the device list was clicked: the list is sorted by that
    // column from now on, also when deleted devices come back to it.
    void LVDevice_ColumnClick(int column);

    // --- Project tree ---
    void TVConstruct_Click();
    // A right click on the node with that key (empty: on no node); gives the
    // menu to pop up.
    TreeMenu TVConstruct_RightClick(const QString& key);
    void mnuEditProject_Click();
    void mnuEditZone_Click();

    // --- Project commands (keys of the system toolbar) ---
    void ToolbarSystem_ButtonClick(const QString& key);
    // True while a project is open (the tree holds its root).
    bool hasProject() const;

    // --- Zoom, align and size ---
    // A zoom toolbar button was clicked and is now down (or up); gives the
    // tool in force. Clicking one button raises the other two.
    CanvasTool ToolbarZoom_ButtonClick(const QString& key, bool down);
    CanvasTool tool() const { return m_tool; }
    void menuzoomsub_Click(int index);
    void menuzoomsubsub_Click(int index);
    void ToolbarSize_ButtonClick(const QString& key);
    void ToolbarSize_ButtonMenuClick(const QString& key);
    void SizeDevice(std::int16_t size);

    // The zoom factors of the zoom menu's items 1 to 5.
    static double zoomFactor(int index);

    ModPublic& state() { return m_state; }
    const ModLng& texts() const { return m_texts; }

private:
    void openProject();
    void saveProject();
    void issueProject();
    void deleteProject();
    void newZone();
    void deleteZone();
    void printZone();
    // Asks whether to save a modified project first. False when the user
    // cancelled or the save failed (shown): the command then stops.
    bool saveQuestion();
    bool saveShown();
    void rebuildTree();
    void refreshDeviceList();
    // The panel chosen in the panel list: its address and database key.
    struct ChosenPanel {
        std::int16_t address;
        int controllerId;
    };
    std::optional<ChosenPanel> chosenPanel() const;
    void message(const QString& text, unsigned icon) const;
    // Status panel 2 names the tool in force: what it showed of a zone that
    // is gone must not stay.
    void showToolStatus();

    ModPublic& m_state;
    const ModLng& m_texts;
    ClsDatabase& m_db;
    FrmMainView& m_view;
    CanvasTool m_tool = CanvasTool::Select;
};

} // namespace qor::designer
