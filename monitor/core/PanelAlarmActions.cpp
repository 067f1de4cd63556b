/*
 * Carries out a panel's reset, silence and sound commands on the client's own picture of device
 * state. Each action edits the stat of device records in MonitorState, and on reset the shown
 * zones' icons too. It keeps colSilenced and colOtherEvents in step, then has the abnormal-state
 * lists rebuilt through SetDeviceEvent. A panel number of 0 reaches every panel in silence and
 * sound, while a reset always names one panel.
 */
#include "PanelAlarmActions.h"

#include "AbnormalRecount.h"
#include "FrmExceptionInfoLogic.h"
#include "MessageIds.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PrintQueue.h"

#include <QDateTime>

namespace qor::monitor {

using namespace qor::proto;

namespace {

// Panel 0 stands for every panel: ofPanel(5, 0) and ofPanel(3, 3) are true, ofPanel(5, 3) is
// false.
bool ofPanel(std::int16_t deviceController, std::int16_t panel)
{
    return panel == 0 || deviceController == panel;
}

// Builds the device key from panel, number and type, the form that colDevices is looked up by.
QString keyOf(const ClsDevice& d)
{
    return DeviceKeyOf(d.ControllerID, d.DeviceNumber, d.DeviceTypeID);
}

} // namespace

PanelAlarmActions::PanelAlarmActions(
    MonitorState& state, const ModLng& texts, MonitorView& window, FrmExceptionInfoLogic& lists, PrintQueue& printer)
    : m_state(state)
    , m_texts(texts)
    , m_window(window)
    , m_lists(lists)
    , m_printer(printer)
{
}

void PanelAlarmActions::ResetAlarmState(const ClsSysEvent& ev)
{
    const std::int16_t panel = ev.mConrollerID;
    // The queued zones are dropped whichever panel is reset.
    m_state.ZoneQueue().Clear();
    const QString line = m_texts.mc_StrFACP + QStringLiteral(": ") + QString::number(panel) + QLatin1Char(' ')
        + m_texts.mc_StrBeenRest;
    m_window.WriteMessageLog(line);
    // The printed copy carries a yyMMddHHmmss stamp that the logged line lacks.
    if (m_state.bPrintReset)
        m_printer.Add(line + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")));
    m_lists.HideList();

    // Only the isolated bit survives: isolated plus action becomes isolated, and action alone
    // becomes 0.
    auto reset = [](ClsDevice& d) { d.stat = (d.stat & DEVICE_STATUS_ISOLATED) ? DEVICE_STATUS_ISOLATED : 0; };
    for (const auto& zone : m_state.colShowZones) {
        if (!zone)
            continue;
        for (const auto& icon : zone->devices) {
            if (icon && icon->ControllerID == panel)
                reset(*icon);
        }
    }
    for (const auto& record : m_state.colDevices) {
        if (record && record->ControllerID == panel)
            reset(*record);
    }
    // Only the reset panel's own off-plan events and silenced sounders go;
    // another panel's alarms are still standing.
    for (int i = m_state.colOtherEvents.Count(); i >= 1; --i) {
        const auto& e = m_state.colOtherEvents.Item(i);
        if (!e || e->mControllerID == panel)
            m_state.colOtherEvents.Remove(i);
    }
    for (int i = m_state.colSilenced.Count(); i >= 1; --i) {
        const auto& d = m_state.colSilenced.Item(i);
        if (!d || d->ControllerID == panel)
            m_state.colSilenced.Remove(i);
    }
    m_lists.SetDeviceEvent();
    m_window.ResizeControl();
}

void PanelAlarmActions::SilenceSounders(bool bSilence, std::int16_t nControllerId)
{
    if (bSilence) {
        // Any earlier memory for the same panels is dropped first, so colSilenced holds only the
        // sounders this silence turns off.
        for (int i = m_state.colSilenced.Count(); i >= 1; --i) {
            const auto& d = m_state.colSilenced.Item(i);
            if (!d || ofPanel(d->ControllerID, nControllerId))
                m_state.colSilenced.Remove(i);
        }
        for (const auto& d : m_state.colDevices) {
            if (!d || !ofPanel(d->ControllerID, nControllerId) || !bIsSounder(d->DeviceTypeID))
                continue;
            // Types 14 and 28 are not silenced by the panel.
            if ((d->stat & DEVICE_STATUS_ACTION) && d->DeviceTypeID != 14 && d->DeviceTypeID != 28) {
                d->stat &= ~DEVICE_STATUS_ACTION;
                m_state.colSilenced.Add(d);
            }
        }
    } else {
        // Restoring sets back to action only the records whose stat is 0 now, leaving faulted or
        // isolated ones as they are; colSilenced itself is kept.
        for (const auto& remembered : m_state.colSilenced) {
            if (!remembered || !ofPanel(remembered->ControllerID, nControllerId))
                continue;
            // By key, so that a project reloaded in between is reached too.
            const QString key = keyOf(*remembered);
            if (!m_state.colDevices.Contains(key))
                continue;
            const auto& d = m_state.colDevices.Item(key);
            if (d && d->stat == 0)
                d->stat = DEVICE_STATUS_ACTION;
        }
    }
    m_lists.SetDeviceEvent();
}

void PanelAlarmActions::SoundAllSounders(std::int16_t nControllerId)
{
    for (const auto& d : m_state.colDevices) {
        // Only idle sounders (stat 0) start; any sounder with another state bit set keeps its
        // state.
        if (d && ofPanel(d->ControllerID, nControllerId) && bIsSounder(d->DeviceTypeID) && d->stat == 0)
            d->stat = DEVICE_STATUS_ACTION;
    }
    m_lists.SetDeviceEvent();
}

} // namespace qor::monitor
