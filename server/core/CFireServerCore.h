#pragma once

#include "CControllerInfo.h"
#include "CDeviceStatus.h"
#include "CFireServerInfo.h"
#include "CMessageServer.h"
#include "CUserAccount.h"
#include "ClearPasswords.h"
#include "DatabaseThread.h"
#include "GridRow.h"
#include "GroupIsolationRule.h"
#include "IServerView.h"
#include "LocalPeer.h"
#include "RealTimeLog.h"
#include "SystemLogWriter.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CFacpLink;
class CNetMessage;
class QTimer;

namespace qor::facp {
class IFacpLinkDriver;
}

// Everything the server does behind its main window: the client sessions
// and their commands, the timer's work, the panel links and the event
// processor with the device state table, the real-time log and the rows of
// the window's grids. The window (or a test) drives it and shows what it
// reports through IServerView. All of it runs on the one event loop.
class CFireServerCore : public QObject, public CMessageServer, public RealTimeLog
{
    Q_OBJECT
public:
    using DriverFactory = std::function<std::unique_ptr<qor::facp::IFacpLinkDriver>(QString* error)>;

    explicit CFireServerCore(IServerView* view = nullptr, QObject* parent = nullptr);
    ~CFireServerCore() override;

    void SetView(IServerView* view);
    IServerView& View() const { return *m_pView; }

    // ---- Start-up, in this order -------------------------------------
    // Starts the database's thread on the data source (the default one
    // unless one is given), opens the system-log journal (its rows go first)
    // and has the thread open the database, read the panel table and the
    // device view and open the system log. While that fails the real-time
    // log and standard error say so and it is tried again every
    // OpenRetryMs. Once it works the tables become the panel maps and the
    // device state table and opened runs, on the event loop.
    static constexpr int OpenRetryMs = 5000;
    void OpenDatabase(
        const qor::DataSource& source = qor::DataSource::fromRegistry(), std::function<void()> opened = {});
    // True once the database has been opened and its tables read.
    bool IsDatabaseOpen() const { return m_bDatabaseOpen; }
    // A copy of the panel tables read last is kept in the program folder.
    // When the database cannot be opened at start the server starts from
    // it (opened runs, the real-time log and standard error tell it) and
    // keeps trying the database; once it opens its tables are taken, any
    // difference told.
    QString TablesCopyPath() const;
    bool IsServingFromCopy() const { return m_bServingFromCopy; }
    // The tables read, made the panel maps and the device state table.
    void ApplyTables(FireTables&& tables);
    // The system-log journal and set-aside files are this name with their
    // suffixes (PathNames.h).
    QString SyslogFileBase() const;
    // Reads the configuration file and attaches a driver to every link
    // (links saved as started are opened again); the first run builds the
    // link from the panel table. False when a driver cannot be made.
    bool LoadServerInfo(const QString& path = CFireServerInfo::DefaultPath());
    // Says in the real-time log and on standard error, once the check has
    // answered, that the administrator password is still the built-in one
    // (LoadServerInfo asks at every start), before the line that says where
    // the server listens.
    void WarnOfBuiltInAdminPassword();
    // Exit, in this order: saves the configuration, runs afterSave (the
    // window deals with the start-up entry there), stops listening (the
    // clients get the stop message), detaches every link, writes every
    // queued log row and closes the database. Runs once.
    void Shutdown(const std::function<void()>& afterSave = {});
    // After Shutdown: the system log rows that neither the database nor the
    // journal could keep (the program then ends with a failure status).
    std::size_t RowsNotKeptAtExit() const { return m_syslog.rowsNotKept(); }
    // After Shutdown: false when the exit's save of the configuration
    // failed (said on standard error; the program ends with a failure
    // status).
    bool ConfigSavedAtExit() const { return m_bConfigSavedAtExit; }
    // Saves the configuration file; a failure is said in the real-time log
    // and on standard error, once while its reason stays the same (every
    // save of a folder that cannot be written fails alike).
    bool SaveServerInfo();

    // ---- Real-time log and grid rows ---------------------------------
    static constexpr int MaxRealTimeLogRows = 1000;
    void AddRealTimeLogRow(const QString& source, const QString& type, const QString& message) override;
    void FillLinkGrid();
    void FillClientGrid();
    // Colours the panels-grid row whose first cell is "%d" of rowId.
    void SetLinkRowColour(int rowId, bool noReply);
    const std::vector<GridRow>& LinkGridRows() const { return m_linkRows; }
    const std::vector<GridRow>& ClientGridRows() const { return m_clientRows; }
    const std::vector<GridRow>& RealTimeLogRows() const { return m_logRows; }

    // ---- Sessions -----------------------------------------------------
    // The login check of a MSG_LOGIN. The password is checked off the event
    // loop (against a stand-in hash of the same cost when no account has
    // the name); the connection's later messages wait meanwhile, and
    // FinishClientLogin decides on the event loop. A password that check
    // accepted since the start is accepted again at once.
    void HandleClientLogin(int connectionId, const QString& user, const QString& password, const QString& kind);
    // The decision, in order: one login per connection, the account's name,
    // already online, the password, the kind. True when accepted.
    bool FinishClientLogin(int connectionId, const QString& user, const QString& kind, bool passwordMatches);
    // How a password is checked off the event loop (tests hold the answer
    // back): done(matched) on the event loop, never within the call.
    using PasswordCheck = std::function<void(
        QObject* context, const QString& typed, const QStringList& storedForms, std::function<void(bool)> done)>;
    PasswordCheck m_passwordCheck;
    // A full device stream from the first record of the device table.
    void ArmDeviceStream(CUserAccount& account);
    // The message server was stopped: every account offline, no log rows.
    void EndAllLogins();
    // Starts or stops the message server as the window's button does
    // (stopping asks for the password). True when the state changed.
    bool StartStopServer(int port);
    // Listens for clients on the port. When it cannot be opened (another
    // program holds it, say) the real-time log and standard error say why
    // and it is tried again every OpenRetryMs until it listens (told too)
    // or the server is stopped. True when it listens now.
    bool ListenOnClientPort(int port);
    // Ends the account's login, if it has one, by dropping its connection.
    // The users dialog calls it before an account is deleted, so the
    // session table never holds an account that is gone.
    void DropAccountLogin(const CUserAccount* account);
    // The account logged in on the connection, or null.
    CUserAccount* FindSession(int connectionId) const;
    QString m_strComputerName;
    // Whether a peer address is one of this machine's (tests make a
    // loopback address stand for another machine).
    std::function<bool(const QHostAddress&)> m_isThisMachine = qor::IsThisMachineAddress;

    // ---- Commands -----------------------------------------------------
    CFacpLink* FindLinkForController(int panelId, int& startZone);
    // Rows one log query may bring.
    static constexpr std::size_t MaxQueryRows = 10000;

    // ---- Timer --------------------------------------------------------
    // One tick of the 500 ms timer.
    void OnTimer();
    void PrepareFileSync(const QString& folder, CUserAccount& account, const QMap<QString, QString>& clientFiles);
    // The file list of a file-sync request: lower-case name -> time text.
    static QMap<QString, QString> ParseClientFileList(const QString& list);
    // Kilobytes of the account's pending files, rounded up; 0 only when no
    // file is pending.
    static long DownloadKilobytes(const CUserAccount& account);
    static constexpr qint64 FileBlockSize = 40960;
    static constexpr int FileBlocksPerTick = 10;
    static constexpr int DevicesPerTick = 50;
    static constexpr int QueryRowsPerTick = 50;
    // A login's file-sync requests are carried out at most this often.
    static constexpr qint64 MinFileSyncIntervalMs = 5000;
    unsigned m_nTick = 0;
    // The connection id whose files or stream the timer serves first (or
    // the next one after it).
    int m_nServeTurn = 0;

    // ---- Links --------------------------------------------------------
    // A started link whose open failed at start-up is opened again every
    // LinkRetryTicks ticks.
    static constexpr unsigned LinkRetryTicks = 10;
    bool AttachDriver(CFacpLink& link);
    // Closes the link and releases its driver; every client command still
    // waiting for the driver gets CMD_RESULT_COM_ERROR (with its answer and
    // log row) at once.
    void DetachLink(CFacpLink& link);
    bool CreateLink(int address, int port, int panelType);
    void StartStopLink(bool askPassword);
    void OnTestLink();
    void OnLinkRowSelected(int row);
    // No link is current any more (the rows moved): the link buttons are
    // disabled until a row is clicked again.
    void ClearLinkSelection();
    CFacpLink* FindLinkByAddress(int address);
    // The driver's event, on the event loop.
    void OnFacpDriverEvent(int address, int code, const QString& text, long value);
    // The server knows the panel's conditions from the panel itself: its
    // link has re-reported them since it last opened or answered again. A
    // device of no panel of the table has no conditions to learn. Until a
    // panel's are known, none of its devices is told as normal from the
    // table (the login stream, a device's update), for the table's normal
    // only means nothing was heard.
    bool ConditionsKnown(int panel) const;
    // The text that tells the operator and the clients that the panels of
    // the link at the address are telling their conditions, or have told.
    static QString LearningText(int address, bool learned);
    int m_nCurLink = -1;
    // A panels-grid row was clicked: until then the link buttons stay
    // disabled, even while the link last loaded is the current one.
    bool m_bLinkRowSelected = false;
    int m_nLinkState = 0;

    // ---- Event processing -------------------------------------------
    // Queues a panel event for OnFacpEvent; queued events are processed
    // one at a time in the order they were posted.
    void PostFacpEvent(int address, int code, const QString& text);
    void OnFacpEvent(int address, int code, const QString& text);
    bool FindControllerOfDevice(const QString& deviceId, int& panel, int& startZone) const;
    bool GetDeviceStartZone(const QString& deviceId, int panel, int& outPanel, int& startZone) const;
    // The id with its zone digits made network-wide (zone + startZone - 1)
    // when startZone is 2 or more; any other id as it stands.
    static QString NetworkDeviceId(const QString& deviceId, int startZone);
    // The id a stored record goes out under: network-wide for a device of
    // a networked panel, as live events of that panel name it.
    QString ClientDeviceId(const QString& deviceId, int panel) const;
    // A device id as panels send it: eight characters, each a digit, "*"
    // or "?".
    static bool IsValidDeviceId(const QString& deviceId);
    // The time text of event texts (tests put a fixed clock in).
    QString NowText() const { return m_nowText(); }
    std::function<QString()> m_nowText = &SystemLogWriter::currentTimeText;

    std::map<int, CControllerInfo> m_mapControllers;
    std::map<int, int> m_mapPanelType;
    std::map<int, int> m_mapPanelState;
    std::vector<QString> m_listZoneRanges;
    bool m_bHasType161 = false;
    std::map<int, int> m_mapNoReply;
    int m_nNoReplyCount = 0;
    std::map<DeviceKey, CDeviceStatus> m_mapDevices;
    // The group isolations (a zone, the sounders, every device) the panels
    // told and have not released, by pattern and panel. They belong to no
    // device record, so a client that logs in later is told them in its
    // device stream, after the device records.
    struct GroupIsolation {
        short panel = 0;
        short code = 0;
        QString time; // when the isolation began
    };
    std::map<DeviceKey, GroupIsolation> m_mapGroupIsolations;
    // How a group event acts on them: the panel's own, or every networked
    // panel's for a panel of the network, as the clients and panels keep them.
    qor::proto::GroupIsolationRule m_groupRule { [this](int panel) { return IsNetworked(panel); } };

    // ---- Owned for the whole run -------------------------------------
    CFireServerInfo m_info;
    // Hashes the passwords the configuration holds in clear text.
    ClearPasswords m_clearPasswords { m_info, [this] { SaveServerInfo(); } };
    QString m_strConfigPath;
    std::map<int, CUserAccount*> m_mapSessions;
    SystemLogWriter m_syslog;
    // The database's own thread.
    std::unique_ptr<DatabaseThread> m_pDatabase;
    bool m_bDatabaseOpen = false;
    // The first run's one link, from the panel table.
    std::optional<FireTables::FirstPanel> m_firstPanel;
    // The folder whose files go to the clients (Project/Server).
    QString m_strProjectFolder;
    // How a link gets its driver object (tests give a fake one).
    DriverFactory m_driverFactory;

signals:
    // A panel event was queued for OnFacpEvent (after an accepted command).
    void facpEventPosted(int address, int code, const QString& text);

protected:
    bool CanAcceptClient() override;
    void OnClientMessage(int id, const CNetMessage& message) override;
    void OnClientDisconnect(int id, int reason) override;
    void OnClientNotReading(int id, qint64 unsentBytes) override;
    void OnLoginGivenUp(int id, bool loginSent) override;
    bool IsVerifiedLogin(const CNetMessage& login) override;

private:
    void OnLoginMessage(int id, const CNetMessage& message);
    void OnLogoutMessage(int id);
    void OnTextMessage(int id, const CNetMessage& message);
    void OnCommandMessage(int id, const CNetMessage& message);
    void OnFileSyncRequest(int id, const CNetMessage& message);
    // Starts the account's files and stream over from the request.
    void ApplyFileSync(int id, CUserAccount& account, const CUserAccount::FileSyncRequest& request);
    // Carries out the waiting file-sync requests whose time has come.
    void ApplyFileSyncsDue();

    // Sessions.
    // Clears the login fields of an account that goes offline.
    static void ClearLoginState(CUserAccount& account);
    // refusalKind: LOGIN_REFUSAL_CREDENTIALS or LOGIN_REFUSAL_MOMENT.
    bool RefuseLogin(int connectionId, const QString& user, const QString& text, int refusalKind);
    // Starts the check of a queued login; false when its connection is gone.
    bool StartLoginCheck(int connectionId, const QString& user, const QString& password, const QString& kind,
        const Admission::Login& login);
    // Checks the password against the stored form and decides the login.
    void CheckLoginPassword(int connectionId, const QString& user, const QString& password, const QString& kind,
        const Admission::Login& login, const QString& stored);
    // The end of a login's check: decides it and lets the connection's
    // next messages through. True when it was let in.
    bool DecideLogin(int connectionId, const QString& user, const QString& kind, bool passwordMatches);
    CUserAccount* FindAccount(const QString& name) const;
    // A hash no password matches, of the cost of the accounts' hashes.
    QString StandInPasswordHash();
    QString m_strStandInHash;
    // True while the connection is still logged in (a send can end it).
    bool IsLoggedIn(int connectionId) const { return m_mapSessions.count(connectionId) != 0; }

    // Commands.
    // The callback to give the link's driver for a command: it runs
    // `onResult` once, with the driver's result, or with a failure when
    // the link is detached first.
    qor::facp::IFacpLinkDriver::ResultCallback TrackCommand(
        CFacpLink& link, qor::facp::IFacpLinkDriver::ResultCallback onResult);
    quint64 m_nLastCommand = 0;
    void SendCommandResult(int connectionId, int panel, const QString& text, long result);
    void RunLogQuery(CUserAccount& account, const QString& text);
    void TakeLogQueryAnswer(const QString& user, quint64 query, DatabaseThread::QueryResult&& result);
    // Log queries wait while the database is not open or does not answer,
    // the newest of each account only; an account has at most one query on
    // the database's thread, its next one waiting behind it.
    struct WaitingQuery {
        CSyslogRS::Filter filter;
        quint64 number = 0;
        // The operator has been told that it waits.
        bool told = false;
    };
    std::map<QString, WaitingQuery> m_waitingQueries;
    std::set<QString> m_queriesAsked;
    void AskLogQuery(const QString& user, const WaitingQuery& query);
    // Asks the waiting queries the database can take now.
    void AskWaitingQueries();
    bool m_bQueryRetryPlanned = false;
    // One try of opening the database; again after OpenRetryMs while it
    // fails.
    void TryOpenDatabase(std::function<void()> opened);
    QString m_strOpenFailure;
    bool m_bServingFromCopy = false;
    bool m_bCopyFailureTold = false;
    // The database's tables in the place of the copy's the server started
    // from, keeping what the panels told meanwhile.
    void TakeDatabaseTables(FireTables&& tables);
    // A start-up notice: the real-time log and standard error.
    void TellStartup(const QString& type, const QString& text);
    // The client port is tried again while this timer runs; what the last
    // failure said, so a reason is told once.
    QTimer* m_pListenRetry = nullptr;
    int m_nListenPort = -1;
    QString m_strListenFailure;
    // The start's check of the administrator password has answered: the
    // line that says where the server listens comes after what the check
    // has to say (a site ends a first run as soon as it reads that line).
    bool m_bAdminPasswordChecked = false;

    // Timer.
    // One file step for the account. False when its next file cannot be
    // opened yet, so the walk serves the account's stream and rows instead.
    bool ServeFileStep(int connectionId, CUserAccount& account);
    // Drops the open or first pending file from the account's list.
    void DropPendingFile(CUserAccount& account, const QString& reason);
    void ServeDeviceStream(int connectionId, CUserAccount& account);
    void SendQueryRows(int connectionId, CUserAccount& account);
    // Every panel's state word; false when the login ended on the way.
    bool SendPanelStates(int connectionId);
    bool SendDownloadProgress(int connectionId, const CUserAccount& account);

    // Links.
    enum class AttachResult { Attached, NoDriver, NoSink };
    AttachResult MakeDriver(CFacpLink& link);
    CFacpLink* CurrentLink() const;
    void StopLink(CFacpLink& link);
    // Asks the driver to open the link; `automatic` when no operator asked
    // (a link saved as started, at start-up or on a later try).
    void OpenFacpLink(CFacpLink& link, bool automatic);
    void OnOpenLinkResult(CFacpLink& link, qint32 result, bool automatic);
    void RetryWaitingLinks();
    // The link opened, or answered after silence: the panels behind it tell
    // their present conditions again (a clear), and until they have the
    // server does not take its table's normal states for theirs.
    void BeginLearning(CFacpLink& link);
    void AskForConditions(CFacpLink& link);
    // Marks the panels behind the link at the address (the link's panel,
    // or every networked panel when it is networked).
    void SetConditionsKnown(int address, bool known);
    // The operator's real-time log and the clients' panel texts tell where
    // the learning of a link's panels stands.
    void TellLearning(int address, bool learned);
    bool AnyLinkLearning() const;
    // A link's learning is over (its panels told, or the link stopped):
    // once no link is learning, the logins whose stream left out normal
    // records, or whose stream's end waits, get the whole table again, so
    // that they end up with exactly what the server holds.
    void LearningOver();
    void SetActiveMaster(int address, bool active);
    // Events.
    void SendSystemStatus(int panel, short type, long value);
    void ProcessDeviceEvent(int address, int code, const QString& text);
    void ResetDeviceStates(int address, bool networked);
    // A clear of the view: the conditions of a device told between its
    // begin and end are kept, the others of the panels behind the link end.
    // True when the code is a condition told during a clear.
    bool NoteToldCondition(const DeviceKey& key, int code);
    void EndViewClear(int address, bool networked);
    // Keeps a group event of a panel in m_mapGroupIsolations by
    // m_groupRule. Null, or the isolation held already (perhaps of another
    // panel of the network) when the event tells it again.
    const GroupIsolation* KeepGroupIsolation(int panel, const QString& id, int code, const QString& now);
    // The end of a clear: the group isolations of the panels behind the link
    // that it did not tell again are over, and the clients are told so.
    void EndGroupClear(int address, bool networked, const std::map<DeviceKey, unsigned>& told);
    // A link notice of the link at the address: a silent link that answers
    // again starts learning its panels' conditions anew.
    void NoteLinkAnswer(int address, bool answers);
    // Clears in progress, by the address of the link's panel: the
    // conditions told since the clear began, by device.
    std::map<int, std::map<DeviceKey, unsigned>> m_mapClears;
    bool IsNetworked(int panel) const;
    // The panel is one of those behind the link of the panel at address:
    // that panel, or every networked one when it is networked.
    bool IsBehindLink(int panel, int address, bool networked) const
    {
        return networked ? IsNetworked(panel) : panel == address;
    }
    static bool ParseZoneRange(const QString& entry, int& panel, int& startZone);

    bool m_bShutDown = false;
    bool m_bConfigSavedAtExit = true;
    // What the last failed save said; empty once a save succeeds.
    QString m_strSaveFailure;
    IServerView* m_pView;
    NullServerView m_nullView;
    std::vector<GridRow> m_linkRows;
    std::vector<GridRow> m_clientRows;
    std::vector<GridRow> m_logRows;
};
