// The commands of logged-in clients: the right and link checks, the driver
// calls with their results, and the system-log query.
#include "CFireServerCore.h"

#include "CFacpLink.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "IFacpLinkDriver.h"
#include "MessageIds.h"
#include "ServerLanguage.h"
#include "SessionMessages.h"
#include "SyslogQuery.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

using namespace qor::proto;
using qor::facp::CMD_RESULT_SUCCESSFUL;
using qor::facp::FACP_EVT_ISOLATE;
using qor::facp::FACP_EVT_MUTE;
using qor::facp::FACP_EVT_RELEASE;
using qor::facp::FACP_EVT_RESET;
using qor::facp::FACP_EVT_START;
using qor::facp::FACP_EVT_STOP;

namespace {

enum class PanelCommand { Clear, Mute, Reset, SetTime, SetState, SetDeviceState, ForceUpdate };

// The commands that name a panel, in the order they are matched.
struct CommandName {
    const char* name;
    PanelCommand command;
};
constexpr CommandName PanelCommands[] = {
    { CMD_CLEAR_CONTROLLER, PanelCommand::Clear },
    { CMD_MUTE_CONTROLLER, PanelCommand::Mute },
    { CMD_RESET_CONTROLLER, PanelCommand::Reset },
    { CMD_SET_FIRE_SYSTEM_TIME, PanelCommand::SetTime },
    { CMD_SET_CONTROLLER_STATE, PanelCommand::SetState },
    { CMD_SET_DEVICE_STATE, PanelCommand::SetDeviceState },
    { CMD_FORCE_UPDATE_DATA, PanelCommand::ForceUpdate },
};

QString stateWord(int state)
{
    switch (state) {
    case DEVICE_STATE_START:
        return mc_ConStrStart;
    case DEVICE_STATE_STOP:
        return mc_ConStrStop;
    case DEVICE_STATE_ISOLATE:
        return mc_ConStrIsolate;
    case DEVICE_STATE_RELEASE:
        return mc_ConStrRelease;
    default:
        return QString();
    }
}

// The panel event an accepted device command stands for, or 0.
int deviceStateEvent(int state)
{
    switch (state) {
    case DEVICE_STATE_START:
        return FACP_EVT_START;
    case DEVICE_STATE_STOP:
        return FACP_EVT_STOP;
    case DEVICE_STATE_ISOLATE:
        return FACP_EVT_ISOLATE;
    case DEVICE_STATE_RELEASE:
        return FACP_EVT_RELEASE;
    default:
        return 0;
    }
}

// The device id as the driver takes it: the zone digits read as a number
// (0 when they hold none) and written as three digits, then the last five
// characters.
QString driverDeviceId(const QString& id)
{
    const QByteArray zone = id.left(3).toLatin1();
    const long number = std::strtol(zone.constData(), nullptr, 10);
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + id.right(5);
}

} // namespace

CFacpLink* CFireServerCore::FindLinkForController(int panelId, int& startZone)
{
    const auto panel = m_mapControllers.find(panelId);
    if (panel == m_mapControllers.end())
        return nullptr;
    int address = panelId;
    if (!panel->second.m_bNet) {
        startZone = 0;
    } else {
        startZone = panel->second.m_nStartZone;
        // A networked panel is reached through the link of the networked
        // panel whose link runs.
        for (const auto& [id, record] : m_mapControllers) {
            if (record.m_bActiveMaster) {
                address = id;
                break;
            }
        }
    }
    for (const auto& link : m_info.m_arrLinks) {
        if (link->m_nAddress == address)
            return link.get();
    }
    return nullptr;
}

qor::facp::IFacpLinkDriver::ResultCallback CFireServerCore::TrackCommand(
    CFacpLink& link, qor::facp::IFacpLinkDriver::ResultCallback onResult)
{
    const quint64 number = ++m_nLastCommand;
    (*link.m_pPendingCommands)[number] = std::move(onResult);
    return [pending = std::weak_ptr<CFacpLink::PendingCommands>(link.m_pPendingCommands), number](qint32 result) {
        const auto commands = pending.lock();
        if (!commands)
            return; // the link is gone
        const auto it = commands->find(number);
        if (it == commands->end())
            return; // answered already when the link was detached
        const qor::facp::IFacpLinkDriver::ResultCallback onResult = std::move(it->second);
        commands->erase(it);
        onResult(result);
    };
}

void CFireServerCore::SendCommandResult(int connectionId, int panel, const QString& text, long result)
{
    if (IsLoggedIn(connectionId))
        SendToClient(connectionId, qor::session::commandResult(panel, text, result));
}

void CFireServerCore::OnCommandMessage(int id, const CNetMessage& message)
{
    CUserAccount* account = FindSession(id);
    if (!account)
        return;
    QString name;
    message.GetValue(0, name);
    if (!account->HasControlRight()) {
        SendCommandResult(id, m_info.m_defaultLink.m_nAddress, mc_StrHaveNotContrlRight, 255);
        return;
    }
    if (name == QLatin1String(CMD_GET_SYSTEM_LOG)) {
        QString text;
        message.GetValue(1, text);
        RunLogQuery(*account, text);
        return;
    }
    const CommandName* match = nullptr;
    for (const CommandName& candidate : PanelCommands) {
        if (name == QLatin1String(candidate.name)) {
            match = &candidate;
            break;
        }
    }
    if (!match)
        return; // names the server does not know get no answer

    int panel = 0;
    message.GetValue(1, panel);
    int startZone = 0;
    CFacpLink* link = FindLinkForController(panel, startZone);
    if (!link) {
        SendCommandResult(id, panel, mc_StrDontExistFACP, 254);
        return;
    }
    if (!link->m_bStarted || !link->m_pDriver) {
        SendCommandResult(id, panel, mc_StrFACPNotOnline, 254);
        return;
    }

    qor::facp::IFacpLinkDriver& driver = *link->m_pDriver;
    const quint8 address = static_cast<quint8>(link->m_nAddress);
    const QString user = account->m_strName;
    const QString controller = QString::number(panel);
    // The driver answers later, through its callback, on this event loop.
    // The login may be gone by then: the answer is sent only while it
    // lasts, the log row and the posted event do not depend on it.
    QPointer<CFireServerCore> self(this);

    switch (match->command) {
    case PanelCommand::Clear:
        driver.ClearPanel(TrackCommand(*link, [self, panel](qint32) {
            if (!self)
                return;
            // A clear is no reset, and no reset is posted for it: the panel
            // tells again what is active, and only what that changes
            // reaches the clients and the log. The panel is cleared twice. The driver takes one command at a
            // time, so the second goes once the first has its result.
            int zone = 0;
            CFacpLink* again = self->FindLinkForController(panel, zone);
            if (again && again->m_bStarted && again->m_pDriver)
                again->m_pDriver->ClearPanel();
        }));
        break;
    case PanelCommand::Mute:
        driver.MutePanel(address, TrackCommand(*link, [self, id, panel, user, controller](qint32 result) {
            if (!self)
                return;
            if (result == CMD_RESULT_SUCCESSFUL)
                self->PostFacpEvent(panel, FACP_EVT_MUTE, QString());
            self->SendCommandResult(id, panel, mc_StrMuteFACP, result);
            self->m_syslog.AddSyslog(user, mc_ConStrMute, mc_StrMuteFACP + QStringLiteral(" from client"), controller);
        }));
        break;
    case PanelCommand::Reset:
        driver.ResetPanel(address, TrackCommand(*link, [self, id, panel, user, controller](qint32 result) {
            if (!self)
                return;
            if (result == CMD_RESULT_SUCCESSFUL)
                self->PostFacpEvent(panel, FACP_EVT_RESET, QString());
            self->SendCommandResult(id, panel, mc_StrResetFACP, result);
            self->m_syslog.AddSyslog(user, mc_ConStrReset, QStringLiteral("reset a FACP from client"), controller);
        }));
        break;
    case PanelCommand::SetTime: {
        const QDateTime now = QDateTime::currentDateTime();
        driver.SetPanelTime(address, static_cast<quint8>(now.date().year() - 2000),
            static_cast<quint8>(now.date().month()), static_cast<quint8>(now.date().day()),
            static_cast<quint8>(now.time().hour()), static_cast<quint8>(now.time().minute()),
            TrackCommand(*link, [self, id, panel, user, controller](qint32 result) {
                if (!self)
                    return;
                self->SendCommandResult(id, panel, mc_StrAdjustFACPTime, result);
                self->m_syslog.AddSyslog(
                    user, mc_ConStrAdjust, mc_StrAdjustFACPTime + QStringLiteral(" (command)"), controller);
            }));
        break;
    }
    case PanelCommand::SetState: {
        int autoMode = 0, manualMode = 0, spurt = 0;
        message.GetValue(2, autoMode);
        message.GetValue(3, manualMode);
        message.GetValue(4, spurt);
        driver.SetPanelState(
            address, autoMode, manualMode, spurt, TrackCommand(*link, [self, id, panel](qint32 result) {
                if (self)
                    self->SendCommandResult(id, panel, mc_StrSetFACPState, result);
            }));
        break;
    }
    case PanelCommand::SetDeviceState: {
        QString deviceId;
        int state = 0;
        message.GetValue(2, deviceId);
        message.GetValue(3, state);
        const QString word = stateWord(state);
        const QString answerText = word + mc_StrDevice + QStringLiteral(":") + deviceId;
        // Only an id of the form the panels use goes to the driver or into
        // the log; anything else a client sends is refused as a parameter.
        if (!IsValidDeviceId(deviceId)) {
            SendCommandResult(id, panel, answerText, qor::facp::CMD_RESULT_PARAM_INVALID);
            return;
        }
        driver.SetPanelDeviceState(driverDeviceId(deviceId), state,
            TrackCommand(*link, [self, id, panel, user, controller, deviceId, state, word, answerText](qint32 result) {
                if (!self)
                    return;
                const int event = deviceStateEvent(state);
                if (result == CMD_RESULT_SUCCESSFUL && event != 0)
                    self->PostFacpEvent(panel, event, deviceId);
                self->SendCommandResult(id, panel, answerText, result);
                self->m_syslog.AddSyslog(
                    user, word, word + QStringLiteral(" ") + deviceId + QStringLiteral(" from client"), controller);
            }));
        break;
    }
    case PanelCommand::ForceUpdate: {
        QString deviceId;
        message.GetValue(2, deviceId);
        if (deviceId.isEmpty()) {
            ArmDeviceStream(*account);
        } else {
            // Normal is no answer while the panel has not told its conditions.
            const auto device = m_mapDevices.find(DeviceKey(deviceId, panel));
            if (device != m_mapDevices.end()
                && (device->second.m_wStatus != 0 || ConditionsKnown(panel))
                && !SendToClient(id, qor::session::deviceState(device->second, device->first.DeviceId())))
                return;
        }
        SendCommandResult(id, panel, QString::fromLatin1(CMD_FORCE_UPDATE_DATA), CMD_RESULT_SUCCESSFUL);
        break;
    }
    }
}

namespace {
const QString QueryWaitsText
    = QStringLiteral("Log query: the database does not answer; the rows are sent when it does");
} // namespace

void CFireServerCore::RunLogQuery(CUserAccount& account, const QString& text)
{
    account.m_queryRows.clear();
    const quint64 number = ++account.m_nLogQuery;
    const std::optional<SyslogQuery> query = ParseSyslogQuery(text);
    if (!query)
        return;
    WaitingQuery waiting;
    waiting.told = true;
    waiting.filter.controller = query->controller;
    waiting.filter.action = query->action;
    waiting.filter.from = query->from;
    waiting.filter.to = query->to;
    waiting.number = number;
    // The query waits on the database's thread, never on this one, and
    // while the database is not there it waits here, the newest of the
    // account only, so that a returning database runs no stale one.
    const QString& user = account.m_strName;
    if (!m_pDatabase || !m_bDatabaseOpen) {
        AddRealTimeLogRow(user, mc_StrPrompt,
            QStringLiteral("Log query: the database is not open yet; the rows are sent when it is"));
    } else if (!m_pDatabase->IsAnswering()) {
        AddRealTimeLogRow(user, mc_StrPrompt, QueryWaitsText);
    } else if (!m_queriesAsked.count(user)) {
        m_waitingQueries.erase(user);
        waiting.told = false;
        AskLogQuery(user, waiting);
        return;
    }
    m_waitingQueries[user] = waiting;
}

void CFireServerCore::AskLogQuery(const QString& user, const WaitingQuery& query)
{
    m_queriesAsked.insert(user);
    DatabaseThread* database = m_pDatabase.get();
    m_pDatabase->Query(query.filter, MaxQueryRows, [this, database, user, query](DatabaseThread::QueryResult result) {
        if (database != m_pDatabase.get())
            return;
        m_queriesAsked.erase(user);
        if (!result.answered) {
            // The connection is gone: the query waits for the database
            // (unless the account asked again meanwhile) and is tried again
            // after a pause.
            const CUserAccount* account = FindAccount(user);
            if (account && account->m_nLogQuery == query.number) {
                if (!query.told)
                    AddRealTimeLogRow(user, mc_StrPrompt, QueryWaitsText);
                m_waitingQueries[user] = query;
                m_waitingQueries[user].told = true;
            }
            if (!m_bQueryRetryPlanned) {
                m_bQueryRetryPlanned = true;
                QTimer::singleShot(OpenRetryMs, this, [this] {
                    m_bQueryRetryPlanned = false;
                    AskWaitingQueries();
                });
            }
            return;
        }
        TakeLogQueryAnswer(user, query.number, std::move(result));
        AskWaitingQueries();
    });
}

void CFireServerCore::AskWaitingQueries()
{
    if (m_bShutDown || !m_pDatabase || !m_bDatabaseOpen || !m_pDatabase->IsAnswering())
        return;
    for (auto it = m_waitingQueries.begin(); it != m_waitingQueries.end();) {
        const CUserAccount* account = FindAccount(it->first);
        if (!account || account->m_nLogQuery != it->second.number) {
            it = m_waitingQueries.erase(it);
        } else if (m_queriesAsked.count(it->first)) {
            ++it;
        } else {
            const WaitingQuery query = it->second;
            const QString user = it->first;
            it = m_waitingQueries.erase(it);
            AskLogQuery(user, query);
        }
    }
}

void CFireServerCore::TakeLogQueryAnswer(const QString& user, quint64 query, DatabaseThread::QueryResult&& result)
{
    // The account may be gone, or have asked again, meanwhile.
    CUserAccount* account = FindAccount(user);
    if (!account || account->m_nLogQuery != query)
        return;
    if (!result.ok && result.rows.empty()) {
        AddRealTimeLogRow(user, mc_StrPrompt, QStringLiteral("Log query: %1").arg(result.error.simplified()));
        return;
    }
    // Over the limit the newest rows go out; the operator is told how many
    // older ones the client does not see.
    if (!result.leftOut || *result.leftOut > 0) {
        AddRealTimeLogRow(user, mc_StrPrompt,
            result.leftOut ? QStringLiteral("Log query: %1 older rows left out, the newest %2 sent")
                                 .arg(*result.leftOut)
                                 .arg(result.rows.size())
                           : QStringLiteral("Log query: older rows left out, the newest %1 sent").arg(result.rows.size()));
    }
    for (CSyslogItem& row : result.rows)
        account->m_queryRows.push_back(std::move(row));
}
