#pragma once

#include "AbnormalRecount.h"
#include "ClsDevice.h"
#include "ClsQueue.h"
#include "ClsStarDev.h"
#include "ClsZone.h"
#include "Collection.h"
#include "MonitorEvents.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace qor::monitor {

// The monitoring client's program-wide variables, one object for the run:
// the project lists, the device records, the disable list and zone queue,
// and the four queues of the server's events.
class MonitorState
{
public:
    // ---- The project (replaced at each load) -------------------------
    Collection<std::shared_ptr<ClsZone>> colZones; // key "key" & ClsZone::key
    QString strPrjName;
    std::int16_t nPrjWidth = 0;
    std::int16_t nPrjHeight = 0;
    QString strPrjPic;
    std::int32_t nZoneKey = 0; // last zone serial handed out; never reset
    // The project type of the last zone loaded (the main window's m_nZoneType).
    std::uint8_t m_nZoneType = 0;
    // The panels that form the site's panel network, by address, as the
    // panel table's network column said when the project was saved; empty
    // when none does. A group event of one of them speaks for them all.
    std::set<std::int16_t> netPanels;

    // ---- For the whole run ---------------------------------------------
    // The first record loaded under each device key; never emptied.
    Collection<std::shared_ptr<ClsDevice>> colDevices;
    // Each panel id met, in order of first appearance; never emptied.
    Collection<std::int16_t> colControllers;
    // The project files are complete and loaded.
    bool bPrjReady = false;
    Collection<std::shared_ptr<ClsStarDev>> colIsoDevs;
    ClsQueue& ZoneQueue();

    // ---- The server's events, queued by the control's wrapper -------------
    Collection<std::shared_ptr<ClsCmdEvent>> colCmdEvents;
    Collection<std::shared_ptr<ClsDevEvent>> colDevEvents;
    Collection<std::shared_ptr<ClsSysEvent>> colSysEvents;
    // The serial of the last system or device event queued: the dispatch
    // takes the two queues in the order the events came.
    std::uint64_t nEventSerial = 0;
    Collection<std::shared_ptr<ClsSyslog>> colSyslogs;

    // ---- Alarm state ----------------------------------------------------
    // The zones of the project type (m_nZoneType), in colZones order: the
    // zone tree's, the paging's and the recount's list.
    Collection<std::shared_ptr<ClsZone>> colShowZones;
    // Events of devices on no plan, one per panel and device id.
    Collection<std::shared_ptr<ClsDevEvent>> colOtherEvents;
    // The sounders that the last panel silence took out of their active state.
    Collection<std::shared_ptr<ClsDevice>> colSilenced;
    // Written only by the recount (ApplyRecount).
    AlarmCounts counts;
    QString strLastAlarm; // the newest fire's text, empty when no fire is counted
    std::shared_ptr<ClsDevice> m_firstalarmdev; // the newest fire's device record
    std::shared_ptr<ClsZone> m_firstalarmzone; // the shown zone it was met in
    // The alarm sound: category bits (0x10 fire, 0x80 action or supervise,
    // 0x100 fault) set by a new alarm and dropped by the indication tick or a
    // mute; the file looping (empty when none); muted by the operator until
    // the next new alarm.
    std::int32_t m_soundstat = 0;
    // The bits of new alarms that no recount has counted yet: the recount
    // adds them to m_soundstat, so that the indication tick, which drops
    // the bits of categories not counted, never drops an alarm it has not
    // seen counted yet.
    std::int32_t m_soundnew = 0;
    QString m_soundfile;
    bool m_bmute = false;

    // ---- The plan on show and the session ------------------------------
    std::shared_ptr<ClsZone> curZone; // the zone on the plan, or null
    // The 1-based position in colShowZones that the paging and the automatic
    // zone cycling move on from (0 before any); a zone chosen in the tree
    // leaves it where it was.
    int m_nZoneIndex = 0;
    // The alarm tick's counter (0 to 6; the paging sets it back to 0) and
    // the flash phase it draws the plan in.
    int m_nDrawTick = 0;
    bool m_bFlash = false;
    // The device last pressed on the plan: the target of the device commands.
    std::shared_ptr<ClsDevice> curDevice;
    // The control reports the connection as up.
    bool bConnected = false;
    // The last refusal for the moment told in the message log, until a login
    // is taken: a flood's refusals are logged once.
    QString strRefusedForNowTold;
    // A login's stream has begun and not ended: until it ends, alarms and
    // isolations shown may be over already (the server holds the end back
    // while it is still learning a panel's conditions). The connection
    // watch counts its ticks and tells the operator when it lasts.
    bool bStreamOpen = false;
    int nStreamOpenTicks = 0;
    bool bStreamOpenTold = false;
    // Kilobytes of the login's project download still to come, as its last
    // notice told; 0 when none runs. The status bar tells the download
    // while it runs.
    std::int32_t nDownloadLeft = 0;
    // The hover tip over devices (off at start) and the device numbers under
    // the icons at the larger zooms (on from start-up).
    bool bShowDevMsg = false;
    bool bShowDevNum = false;

    // ---- The login ---------------------------------------------------------
    // The values of the last accepted login, empty before the first; written
    // only by the login (FrmLoginLogic). The password stays in memory only:
    // the connection and the operator re-confirmation need it.
    QString strCurServer;
    QString strCurUser;
    QString strCurPasswd;
    // Counts the accepted logins; a confirmation given under an earlier login
    // no longer counts.
    std::uint64_t nLoginSerial = 0;

    // ---- Automatic commands (the clock's synchronisation) -----------------
    // Sent on the current connection and not yet answered: an answer that
    // the login has no control right to one of them is the client's own
    // affair, not the operator's, and is not shown.
    int nAutoCommandsUnanswered = 0;
    // The login (nLoginSerial) that was answered so: no automatic command is
    // sent under it again.
    std::optional<std::uint64_t> nLoginWithoutControlRight;

    // ---- Real-time printing (Print.ini, the panel operations window) -------
    // False at start; read from Print.ini at start-up. bPrintFire and
    // bPrintReset always equal bIsPrint.
    bool bIsPrint = false;
    bool bPrintFire = false;
    bool bPrintReset = false;
    bool bPrintStart = false;
    bool bPrintSupervise = false;
    bool bPrintAction = false;
    bool bPrintFault = false;
    bool bPrintIsolation = false;
    bool bPrintMute = false;

private:
    std::unique_ptr<ClsQueue> m_zoneQueue;
};

} // namespace qor::monitor
