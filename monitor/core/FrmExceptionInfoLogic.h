#pragma once

#include "AbnormalRecount.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace qor::monitor {

class MonitorState;
class MonitorView;
struct ModLng;

// What the abnormal-state list's logic needs of its window.
class ExceptionInfoView
{
public:
    virtual ~ExceptionInfoView() = default;
    // Tabs, captions, headings or rows changed: show them as the logic holds
    // them.
    virtual void refresh() = 0;
    // Shown modeless, owned by the main window; hidden; whether shown.
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isWindowVisible() const = 0;
};

// One row of the list as shown: nine cells and what it stands for.
struct ExceptionListRow {
    QStringList cells; // column 1 the row number, 2 to 9 the data
    AbnormalRow::Kind kind = AbnormalRow::Kind::Device;
    std::shared_ptr<ClsDevice> device; // device rows only
    std::shared_ptr<ClsDevEvent> event; // rows of devices on no plan only
};

// The logic of the abnormal-state list window: one tab per alarm category
// above the list of the selected category, written again by every recount.
// The recount of the whole client (SetDeviceEvent) runs here and nowhere
// else: it also brings the main window to the newest fire and shows the list
// when anything is abnormal. Every part that changes the alarm state is
// given this logic when it is made and asks it for the recount.
class FrmExceptionInfoLogic
{
public:
    static constexpr int ColumnCount = 9;

    FrmExceptionInfoLogic(MonitorState& state, const ModLng& texts, MonitorView& window);
    // The window registers itself while it exists.
    void setView(ExceptionInfoView* view) { m_view = view; }

    // Start-up of the window: caption, the tab set and headings of the
    // project type, then a recount. A later recount does it by itself when
    // the window was closed.
    void Form_Load();
    // The operator closed the window: its tabs and rows are gone until the
    // next recount makes them again.
    void Form_Unload();
    bool isLoaded() const { return m_loaded; }

    // The recount (see the class comment).
    void SetDeviceEvent();
    // The window on the 1-based tab (see ShowTab), or as it is when `tab` is
    // 0: loaded first when it was closed.
    void ShowList(int tab);
    // The window hidden until a recount finds something new (a panel reset).
    void HideList();
    // A tab was chosen (0-based); runs a recount for it.
    void TabStrip1_Click(int tab);
    // Shows the window on the tab at a 1-based position (the main window's
    // category labels): position 1 fire, 2 fault, 3 disabled, 4 action or
    // plant, 5 others or supervise.
    void ShowTab(int position);
    // Double-click on a row (0-based): a device row brings the plan to the
    // device, locked there, with the device framed.
    void LVException_DblClick(int row);

    QString caption() const;
    const std::vector<TabCaption>& tabs() const { return m_tabs; }
    int selectedTab() const { return m_selected; }
    QString selectedTabKey() const;
    const QStringList& headings() const { return m_headings; }
    const std::vector<ExceptionListRow>& rows() const { return m_rows; }
    bool descending() const { return m_descending; }

    // The row writers.
    void AddDeviceRow(const std::shared_ptr<ClsDevice>& device);
    void AddStarDev(const QString& strTime, const QString& str, const QString& strNote);
    void AddOtherDevEvent(const std::shared_ptr<ClsDevEvent>& event);

private:
    // Loads the window when it is not loaded or its tabs are of another
    // project type; true when it did (and so recounted).
    bool LoadForProjectType();
    void sortAndNumber(int digits);
    void fireFollowUp(const AbnormalRecount& recount);

    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_window;
    ExceptionInfoView* m_view = nullptr;
    bool m_loaded = false;
    std::uint8_t m_tabsType = 0; // the project type the tabs were built for
    // The newest fire of the last recount, and its time.
    std::shared_ptr<ClsDevice> m_newestFire;
    QString m_newestFireTime;
    std::vector<TabCaption> m_tabs;
    int m_selected = -1;
    QStringList m_headings;
    std::vector<ExceptionListRow> m_rows;
    // Newest first from the start, so device rows never change direction
    // when the first disable-list or off-plan row arrives.
    bool m_descending = true;
};

} // namespace qor::monitor
