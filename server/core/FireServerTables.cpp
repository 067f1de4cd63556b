// The panel maps and the device state table of the server core: their
// load from the fire-system database, and the lookups that map device ids
// between a panel network's numbering and a panel's own.
#include "CFireServerCore.h"

#include "ConsoleLine.h"
#include "MessageIds.h"
#include "PanelTypes.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"

#include <QTimer>

#include <cstdio>
#include <utility>

using namespace qor::proto;

namespace {

bool isPanelLevelForm(const QString& deviceId)
{
    return deviceId.contains(QLatin1Char('*')) && deviceId.startsWith(QLatin1String("***"));
}

} // namespace

// Replacing m_pDatabase destroys any earlier database thread, so the system log is detached and
// the open flag cleared before that happens. Results from the earlier thread that arrive later are
// dropped by the identity check in TryOpenDatabase.
void CFireServerCore::OpenDatabase(const qor::DataSource& source, std::function<void()> opened)
{
    // Cleared before the reset below destroys the previous thread, so the log never keeps a
    // pointer to a thread that is gone.
    m_syslog.setDatabase(nullptr);
    m_bDatabaseOpen = false;
    m_pDatabase = std::make_unique<DatabaseThread>(source, *this);
    m_pDatabase->setTablesCopyPath(TablesCopyPath());
    // The log queries that waited for the database go once it answers.
    connect(m_pDatabase.get(), &DatabaseThread::answersAgain, this, [this] { AskWaitingQueries(); });
    // The rows a crash left in the journal go first, before anything
    // queued later; they are written beside the serving once the database
    // is open.
    if (!m_syslog.hasJournal()) {
        // SyslogFileBase reads the source of m_pDatabase, so this must come after the new thread
        // is made.
        const QString base = SyslogFileBase();
        m_syslog.OpenJournal(base + QLatin1String(qor::paths::SyslogJournalSuffix),
            base + QLatin1String(qor::paths::SyslogSetAsideSuffix));
    }
    TryOpenDatabase(std::move(opened));
}

void CFireServerCore::TryOpenDatabase(std::function<void()> opened)
{
    DatabaseThread* database = m_pDatabase.get();
    // The copy of the tables is asked for only while the server is not already running from it;
    // once it has started from the copy, a retry needs only the database.
    const bool readCopy = !m_bServingFromCopy;
    database->Open(
        NowText(),
        [this, database, opened](DatabaseThread::OpenResult result) {
            // Drops a result that comes after shutdown, or from a thread a later OpenDatabase has
            // replaced. The retry timer below makes the same check before it calls again.
            if (m_bShutDown || database != m_pDatabase.get())
                return;
            if (!result.opened) {
                // After a power cut the database server is often up later than
                // this one: the server waits for it instead of giving up.
                const QString text = QStringLiteral("%1 (%2); it is tried again every %3 s")
                                         .arg(mc_StrOpenDBFail, result.error.simplified())
                                         .arg(OpenRetryMs / 1000);
                // The failure is logged only when its text changes, so a database that stays down
                // gives one row per distinct error, not one per retry.
                if (text != m_strOpenFailure) {
                    m_strOpenFailure = text;
                    AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
                    qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
                }
                // std::exchange sets the flag and returns its old value, so the unreadable-copy
                // error is told at most once.
                if (!result.copyError.isEmpty() && !std::exchange(m_bCopyFailureTold, true))
                    TellStartup(mc_StrError,
                        QStringLiteral("The copy of the panel tables cannot be read: %1")
                            .arg(result.copyError.simplified()));
                QTimer::singleShot(OpenRetryMs, this, [this, database, opened] {
                    if (!m_bShutDown && database == m_pDatabase.get())
                        TryOpenDatabase(opened);
                });
                if (result.copy && !m_bServingFromCopy) {
                    // No alarm waits for the database: the panels are linked
                    // and the clients served from the tables read last.
                    m_bServingFromCopy = true;
                    ApplyTables(std::move(*result.copy));
                    TellStartup(mc_StrPrompt,
                        QStringLiteral(
                            "The server starts from the copy of the panel tables it read last (%1): the panels "
                            "are linked and the clients served, the system log rows wait in the journal until "
                            "the database opens")
                            .arg(TablesCopyPath()));
                    if (opened)
                        opened();
                }
                return;
            }
            // The recovery is logged once and the text cleared, so a later failure is logged again
            // even if its text is the same.
            if (!m_strOpenFailure.isEmpty()) {
                m_strOpenFailure.clear();
                AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt, QStringLiteral("The database is open"));
                qor::printLine(stderr, QStringLiteral("QorFireServer: the database is open"));
            }
            // Remembers whether the server ran from the copy before this success. That decides
            // whether the tables are merged or replaced, and whether opened() still has to run.
            const bool started = m_bServingFromCopy;
            if (m_bServingFromCopy) {
                m_bServingFromCopy = false;
                TakeDatabaseTables(std::move(result.tables));
            } else {
                ApplyTables(std::move(result.tables));
            }
            // The database is flagged open and handed to the system log only after its tables are
            // in place.
            m_bDatabaseOpen = true;
            m_syslog.setDatabase(database);
            if (!result.keepsWrittenOrder)
                AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
                    QStringLiteral("The table syslog has no column seq: log query rows of one second may come back out "
                                   "of the order they were written in (server/sql/postgresql.sql adds it)"));
            // The journal's rows start at once, not at the next writing tick.
            m_syslog.WritePending();
            AskWaitingQueries();
            if (opened && !started)
                opened();
        },
        readCopy);
}

void CFireServerCore::TellStartup(const QString& type, const QString& text)
{
    AddRealTimeLogRow(mc_StrFireSystem, type, text);
    qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
}

// Takes the database's path in the program folder and adds ".panel-tables" to it.
QString CFireServerCore::TablesCopyPath() const
{
    return qor::programPath(QString::fromLatin1(qor::paths::Database) + QLatin1String(".panel-tables"));
}

void CFireServerCore::TakeDatabaseTables(FireTables&& tables)
{
    // An empty result means the two tables are the same. Nothing is replaced then, and no client's
    // device stream is armed again.
    const QString differences = FireTables::Differences(m_mapControllers, m_mapPanelType, m_mapDevices, tables);
    if (differences.isEmpty()) {
        TellStartup(mc_StrPrompt, QStringLiteral("The database's panel tables are those of the copy"));
        return;
    }
    // What the panels told meanwhile stays: a device's state, a panel's
    // state word and link flags; the database's records take the place of
    // the copy's. A device in a condition the database no longer lists is
    // kept, so that no alarm vanishes from the clients.
    for (auto& [id, info] : tables.controllers) {
        // Only the two link flags are carried over from the live entry; every other field comes
        // from the database's record.
        const auto live = m_mapControllers.find(id);
        if (live != m_mapControllers.end()) {
            info.m_bActiveMaster = live->second.m_bActiveMaster;
            info.m_bConditionsKnown = live->second.m_bConditionsKnown;
        }
    }
    for (auto& [id, state] : tables.panelStates) {
        const auto live = m_mapPanelState.find(id);
        if (live != m_mapPanelState.end())
            state = live->second;
    }
    int kept = 0;
    // Entries moved out of the live map here are thrown away at once, because ApplyTables replaces
    // m_mapDevices with tables.devices.
    for (auto& [key, device] : m_mapDevices) {
        const auto found = tables.devices.find(key);
        if (found != tables.devices.end()) {
            found->second.m_wStatus = device.m_wStatus;
            found->second.m_strEventTime = device.m_strEventTime;
            found->second.m_bIsolationKnown = device.m_bIsolationKnown;
        } else if (device.m_wStatus != 0) {
            tables.devices.emplace(key, std::move(device));
            ++kept;
        }
    }
    ApplyTables(std::move(tables));
    QString text = QStringLiteral("The database's panel tables differ from the copy the server started from (%1); "
                                  "the database's are taken")
                       .arg(differences);
    if (kept > 0)
        text += QStringLiteral(", and %1 devices in a condition it no longer lists are kept").arg(kept);
    TellStartup(mc_StrPrompt, text);
    // The clients learn the table anew.
    for (const auto& [id, account] : m_mapSessions)
        ArmDeviceStream(*account);
}

// Each table is replaced as a whole. Sessions and group isolations are not touched here.
void CFireServerCore::ApplyTables(FireTables&& tables)
{
    m_mapControllers = std::move(tables.controllers);
    m_mapPanelType = std::move(tables.panelTypes);
    m_mapPanelState = std::move(tables.panelStates);
    m_listZoneRanges = std::move(tables.zoneRanges);
    m_bHasType161 = tables.hasType161;
    m_mapDevices = std::move(tables.devices);
    m_firstPanel = tables.firstPanel;
}

QString CFireServerCore::SyslogFileBase() const
{
    // Beside an SQLite file; a database on a server has its files in the
    // program folder.
    if (m_pDatabase && m_pDatabase->source().isSqlite() && !m_pDatabase->source().databaseName.isEmpty())
        return m_pDatabase->source().databaseName;
    // Used when there is no database thread yet, or when the source is not an SQLite file with a
    // name.
    return qor::programPath(QString::fromLatin1(qor::paths::Database));
}

// Reads an entry of the form "panel-start": for example, "3-129" gives panel 3 and start zone 129.
// An entry with no dash, a leading dash, or a side that is not a number fails, and then the
// outputs are left as they were.
bool CFireServerCore::ParseZoneRange(const QString& entry, int& panel, int& startZone)
{
    if (entry.isEmpty())
        return false;
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return false;
    bool idOk = false;
    bool zoneOk = false;
    const int id = entry.left(dash).toInt(&idOk);
    const int zone = entry.mid(dash + 1).toInt(&zoneOk);
    if (!idOk || !zoneOk)
        return false;
    panel = id;
    startZone = zone;
    return true;
}

// A panel counts as networked only if it is listed and its m_bNet is set.
bool CFireServerCore::IsNetworked(int panel) const
{
    const auto found = m_mapControllers.find(panel);
    return found != m_mapControllers.end() && found->second.m_bNet;
}

// The first match in m_listZoneRanges order wins. On failure the outputs are left unchanged.
bool CFireServerCore::FindControllerOfDevice(const QString& deviceId, int& panel, int& startZone) const
{
    if (isPanelLevelForm(deviceId)) {
        // The three characters after "***" name the panel; for example, "***003**" gives panel 3.
        // Text that is not a number gives 0.
        const int named = deviceId.mid(3, 3).toInt();
        for (const QString& entry : m_listZoneRanges) {
            int id = 0;
            int start = 0;
            if (ParseZoneRange(entry, id, start) && id == named) {
                panel = id;
                startZone = start;
                return true;
            }
        }
        return false;
    }
    // The first three digits are a zone in the network's numbering. Each networked panel whose
    // range starts at or below that zone is tried in its own numbering.
    const int zone = deviceId.left(3).toInt();
    const QString rest = deviceId.mid(3);
    for (const QString& entry : m_listZoneRanges) {
        int id = 0;
        int start = 0;
        if (!ParseZoneRange(entry, id, start) || !IsNetworked(id))
            continue;
        if (zone < start)
            continue;
        // Start 0 means the panel uses network zones as they are. Otherwise, zone 130 on entry
        // "3-129" becomes local zone 130-129+1 = 2, which is looked up as "002…" on panel 3.
        const int local = start == 0 ? zone : zone - start + 1;
        if (m_mapDevices.count(DeviceKey(ThreeDigits(local) + rest, id))) {
            panel = id;
            startZone = start;
            return true;
        }
    }
    return false;
}

// A panel-level id ignores the panel given and looks up the panel named in the id. Any other id
// must already be in the given networked panel's own table; the panel's start zone is then
// returned.
bool CFireServerCore::GetDeviceStartZone(const QString& deviceId, int panel, int& outPanel, int& startZone) const
{
    if (isPanelLevelForm(deviceId))
        return FindControllerOfDevice(deviceId, outPanel, startZone);
    if (!IsNetworked(panel))
        return false;
    // The zone is rewritten through ThreeDigits so that the key has the same three-digit form as
    // the table's keys.
    if (!m_mapDevices.count(DeviceKey(ThreeDigits(deviceId.left(3).toInt()) + deviceId.mid(3), panel)))
        return false;
    for (const QString& entry : m_listZoneRanges) {
        int id = 0;
        int start = 0;
        if (ParseZoneRange(entry, id, start) && id == panel) {
            outPanel = id;
            startZone = start;
            return true;
        }
    }
    return false;
}

// If the lookup fails, startZone stays 0, so the id is returned unchanged.
QString CFireServerCore::ClientDeviceId(const QString& deviceId, int panel) const
{
    int owner = 0;
    int startZone = 0;
    GetDeviceStartZone(deviceId, panel, owner, startZone);
    return NetworkDeviceId(deviceId, startZone);
}

QString CFireServerCore::NetworkDeviceId(const QString& deviceId, int startZone)
{
    if (startZone < 2 || deviceId.contains(QLatin1Char('*')) || deviceId.size() < 3)
        return deviceId;
    return ThreeDigits(deviceId.left(3).toInt() + startZone - 1) + deviceId.mid(3);
}

// An id must be exactly eight characters, each a digit, '*' or '?'. For example, "00312345"
// passes, but "0031234" and "0031234A" fail.
bool CFireServerCore::IsValidDeviceId(const QString& deviceId)
{
    if (deviceId.size() != 8)
        return false;
    for (const QChar c : deviceId) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('*') && c != QLatin1Char('?'))
            return false;
    }
    return true;
}
