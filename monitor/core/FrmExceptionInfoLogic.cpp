/*
 * Builds and refreshes the abnormal-state list. Form_Load picks the tab set and headings by
 * m_nZoneType, and SetDeviceEvent asks RecountAbnormalState for the selected tab's rows, captions
 * and counts, then applies them to the shared state. Each recount row goes through one of three
 * writers, which append a nine-cell row and re-sort the whole list by its timestamp cell with
 * fresh row numbers. A fire is followed up on the main window (alarm text, zone, framed device),
 * and the view is refreshed and brought up when the recount asks for it.
 */
#include "FrmExceptionInfoLogic.h"

#include "ModComm.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"

#include <algorithm>

namespace qor::monitor {

namespace {

QString twoDigits(int value)
{
    // Zero-padded to at least two digits and never cut: 7 gives "07", 123 gives "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The first shown zone that holds an icon of the device record.
std::shared_ptr<ClsZone> zoneHolding(const MonitorState& state, const ClsDevice& device)
{
    // Icons are matched to the record by this key, not by pointer, so an icon object apart from
    // the record still matches.
    const QString key = DeviceKeyOf(device.ControllerID, device.DeviceNumber, device.DeviceTypeID);
    for (const auto& zone : state.colShowZones) {
        if (!zone)
            continue;
        for (const auto& icon : zone->devices) {
            if (icon && DeviceKeyOf(icon->ControllerID, icon->DeviceNumber, icon->DeviceTypeID) == key)
                return zone;
        }
    }
    // Null when no shown zone holds the device; SetCurrentZone then gives false and the
    // double-click stops.
    return nullptr;
}

} // namespace

FrmExceptionInfoLogic::FrmExceptionInfoLogic(MonitorState& state, const ModLng& texts, MonitorView& window)
    : m_state(state)
    , m_texts(texts)
    , m_window(window)
{
}

QString FrmExceptionInfoLogic::caption() const
{
    return m_texts.mc_StrExcptInfo;
}

QString FrmExceptionInfoLogic::selectedTabKey() const
{
    // An empty key when no tab is selected, as after a load that built no tabs (m_selected -1).
    if (m_selected < 0 || m_selected >= int(m_tabs.size()))
        return QString();
    return m_tabs[std::size_t(m_selected)].key;
}

void FrmExceptionInfoLogic::Form_Load()
{
    m_loaded = true;
    // Remembered so that LoadForProjectType can see a project of another type arrive.
    m_tabsType = m_state.m_nZoneType;
    m_tabs.clear();
    m_rows.clear();
    m_descending = true;
    const std::uint8_t type = m_state.m_nZoneType;
    if (type == 0) {
        m_tabs = { { TabKey::fire, QStringLiteral(" Fire") }, { TabKey::fault, QStringLiteral(" Fault") },
            { TabKey::isolation, QStringLiteral(" Disable") }, { TabKey::switch_, QStringLiteral(" Action") },
            { TabKey::others, QStringLiteral(" Others") } };
        m_headings = { m_texts.mc_StrIndex, m_texts.mc_StrTimeStamp, m_texts.mc_StrFACPID, m_texts.mc_StrZoneNum,
            m_texts.mc_StrDevNum, m_texts.mc_StrDevType, m_texts.mc_StrOneCode, m_texts.mc_StrLoopNum,
            m_texts.mc_StrLocation };
    } else {
        // A type other than 0 or 1 gets the English headings but no tabs, so m_selected ends at
        // -1.
        if (type == 1) {
            m_tabs = { { TabKey::fire, QStringLiteral(" Fire") }, { TabKey::fault, QStringLiteral(" Fault") },
                { TabKey::isolation, QStringLiteral(" Disable") }, { TabKey::plant, QStringLiteral(" Plant") },
                { TabKey::supervise, QStringLiteral(" Supervise") }, { TabKey::others, QStringLiteral(" Others") } };
        }
        m_headings = { QStringLiteral("Index"), QStringLiteral("Timestamp"), QStringLiteral("FacpAddress"),
            QStringLiteral("Zone "), QStringLiteral("DeviceNumber"), QStringLiteral("DeviceType"),
            QStringLiteral("DeviceAddress"), QStringLiteral("Loop"), QStringLiteral("Description") };
    }
    m_selected = m_tabs.empty() ? -1 : 0;
    // m_loaded and m_tabsType are already set here, so LoadForProjectType returns false inside
    // this call and the recount runs once, without recursion.
    SetDeviceEvent();
}

void FrmExceptionInfoLogic::Form_Unload()
{
    m_loaded = false;
    m_tabs.clear();
    m_rows.clear();
    m_selected = -1;
    // The refresh shows the now empty tabs and rows.
    if (m_view)
        m_view->refresh();
}

bool FrmExceptionInfoLogic::LoadForProjectType()
{
    // The tabs are those of the project on show: a recount before the
    // project has come (a panel reset at start-up) or a reload to another
    // type builds them again.
    if (m_loaded && m_tabsType == m_state.m_nZoneType)
        return false;
    Form_Load(); // which recounts
    return true;
}

void FrmExceptionInfoLogic::SetDeviceEvent()
{
    // A load has already run the recount through Form_Load; returning avoids a second one.
    if (LoadForProjectType())
        return;
    const AbnormalRecount recount = RecountAbnormalState(m_state, selectedTabKey(), m_texts);
    // The shared state is updated before the rows are rebuilt from the same recount.
    ApplyRecount(m_state, recount);

    // Every writer below re-sorts and renumbers the whole list, so the list is in order after each
    // row.
    m_rows.clear();
    for (const AbnormalRow& row : recount.rows) {
        switch (row.kind) {
        case AbnormalRow::Kind::Device:
            AddDeviceRow(row.device);
            break;
        case AbnormalRow::Kind::DisableEntry:
            AddStarDev(row.strTime, row.str, row.strNote);
            break;
        case AbnormalRow::Kind::OtherEvent:
            AddOtherDevEvent(row.event);
            break;
        }
    }
    // Captions are matched by key; a caption for a key not in the current tab set is dropped.
    for (const TabCaption& c : recount.captions) {
        for (TabCaption& tab : m_tabs) {
            if (tab.key == c.key)
                tab.caption = c.caption;
        }
    }
    if (recount.counts.nFireCount > 0)
        fireFollowUp(recount);
    // A new fire brings the window up, also when it is open behind others.
    const bool newFire = recount.newestFire
        && (recount.newestFire != m_newestFire || recount.newestFire->updatetime != m_newestFireTime);
    m_newestFire = recount.newestFire;
    m_newestFireTime = m_newestFire ? m_newestFire->updatetime : QString();
    if (m_view) {
        m_view->refresh();
        // An open window showing the same fire is not raised again; a hidden one is shown whenever
        // the recount asks to pop up.
        if (recount.popUp && (newFire || !m_view->isWindowVisible()))
            m_view->showWindow();
    }
}

void FrmExceptionInfoLogic::fireFollowUp(const AbnormalRecount& recount)
{
    // The alarm text is set even when no newest fire is known; only the zone change and framing
    // need one.
    m_window.SetWebFireInfo(recount.strLastAlarm);
    m_window.SetStatusText(4, recount.strLastAlarm);
    if (!recount.newestFire)
        return;
    // The operator is taken to the newest fire and kept there.
    m_window.SetCheckAuto(false);
    m_window.SetCurrentZone(recount.newestFireZone);
    // The border of the current device is cleared before the fire's device is framed.
    if (m_state.curDevice)
        m_window.ClearOneBorder();
    m_window.ShowBorder(recount.newestFire, true);
}

void FrmExceptionInfoLogic::TabStrip1_Click(int tab)
{
    if (tab < 0 || tab >= int(m_tabs.size()))
        return;
    m_selected = tab;
    SetDeviceEvent();
}

void FrmExceptionInfoLogic::ShowTab(int position)
{
    // Loaded first so that the range check in TabStrip1_Click sees the tabs of the current project
    // type.
    LoadForProjectType();
    if (m_view)
        m_view->showWindow();
    // The 1-based position becomes a 0-based tab; an out-of-range one leaves the shown window on
    // its tab.
    TabStrip1_Click(position - 1);
}

void FrmExceptionInfoLogic::ShowList(int tab)
{
    // Zero or a negative value shows the window on its current tab.
    if (tab > 0) {
        ShowTab(tab);
        return;
    }
    if (!m_loaded)
        Form_Load();
    if (m_view)
        m_view->showWindow();
}

void FrmExceptionInfoLogic::HideList()
{
    if (m_view)
        m_view->hideWindow();
}

void FrmExceptionInfoLogic::LVException_DblClick(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const std::shared_ptr<ClsDevice> device = m_rows[std::size_t(row)].device;
    // Disable-list and off-plan rows carry no device and do nothing here.
    if (m_rows[std::size_t(row)].kind != AbnormalRow::Kind::Device || !device)
        return;
    m_window.SetCheckAuto(false);
    // Auto switching is already off even when the zone cannot be shown and the method stops.
    if (!m_window.SetCurrentZone(zoneHolding(m_state, *device)))
        return;
    if (m_state.curDevice)
        m_window.ClearOneBorder();
    m_window.ShowBorder(device, true);
}

void FrmExceptionInfoLogic::AddDeviceRow(const std::shared_ptr<ClsDevice>& device)
{
    if (!device)
        return;
    const ClsDevice& d = *device;
    ExceptionListRow row;
    // Cell 5 joins number and two-digit type, e.g. "0103" with type 5 gives "010305"; cell 6 reads
    // "05-" plus the type name; cell 0 is filled by sortAndNumber.
    row.cells = { QString(), d.updatetime, QString::number(d.ControllerID), QString::number(d.ZoneNumber),
        d.DeviceNumber + twoDigits(d.DeviceTypeID), twoDigits(d.DeviceTypeID) + QLatin1Char('-') + d.DeviceTypeName,
        QString::number(d.OneCode), QString::number(d.LoopNumber), d.Mark };
    row.kind = AbnormalRow::Kind::Device;
    row.device = device;
    m_rows.push_back(std::move(row));
    // The digits of the last writer apply to every row: after a disable row all rows renumber with
    // four digits, e.g. "0001".
    sortAndNumber(3);
}

void FrmExceptionInfoLogic::AddStarDev(const QString& strTime, const QString& str, const QString& strNote)
{
    ExceptionListRow row;
    row.cells = { QString(), strTime, QString(), QString(), str, QString(), QString(), QString(), strNote };
    row.kind = AbnormalRow::Kind::DisableEntry;
    m_rows.push_back(std::move(row));
    m_descending = true;
    sortAndNumber(4);
}

void FrmExceptionInfoLogic::AddOtherDevEvent(const std::shared_ptr<ClsDevEvent>& event)
{
    if (!event)
        return;
    const ClsDevEvent& e = *event;
    ExceptionListRow row;
    // The status word comes from the event's bits, never from a text.
    row.cells = { QString(),
        e.mDescript.left(19) + QLatin1Char('-') + GetDeviceStatusText(m_texts, m_state.m_nZoneType, e.mStatus),
        QString::number(e.mControllerID), e.mDescript.mid(19), e.mDeviceNumber, QString(), QString(), QString(),
        QString() };
    row.kind = AbnormalRow::Kind::OtherEvent;
    row.event = event;
    m_rows.push_back(std::move(row));
    m_descending = true;
    sortAndNumber(4);
}

void FrmExceptionInfoLogic::sortAndNumber(int digits)
{
    const bool descending = m_descending;
    // The order is that of text, case-insensitive, so times sort by date only when they share one
    // zero-padded layout; stable_sort keeps rows with equal times in the order they were added.
    std::stable_sort(m_rows.begin(), m_rows.end(), [descending](const ExceptionListRow& a, const ExceptionListRow& b) {
        const int c = QString::compare(a.cells[1], b.cells[1], Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
    int i = 0;
    for (ExceptionListRow& row : m_rows)
        row.cells[0] = QStringLiteral("%1").arg(++i, digits, 10, QLatin1Char('0'));
}

} // namespace qor::monitor
