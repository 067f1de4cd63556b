/*
 * Builds the server-event handlers from the window controller's state, link, texts and gate.
 */
#include "ServerEvents.h"

#include "AlarmDisplay.h"
#include "AlarmSounds.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "EventDispatch.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "SystemEventProcessor.h"

namespace qor::monitor {

// Members are built in declaration order: m_state, then devices and system, which dispatch takes
// by reference, then watch; reordering them in the header would give dispatch unbuilt processors.
ServerEvents::ServerEvents(FrmMain& window, MonitorView& main, AlarmDisplay& alarms, DisableList& disables,
    PrintQueue& printer, DispatchClock& clock)
    : m_state(window.logic().state())
    , devices(m_state, window.logic().texts(), main, disables, printer)
    , system(m_state, window.logic().link(), window.logic().texts(), main, alarms.panelActions(), alarms.sounds(),
          printer, disables)
    , dispatch(m_state, window.logic().texts(), main, system, devices, clock)
    , watch(m_state, window.logic().link(), window.logic().texts(), main, window.logic().gate(), clock)
{
}

ServerEvents::~ServerEvents() = default;

} // namespace qor::monitor
