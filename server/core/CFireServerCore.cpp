/*
 * Builds the core's timer and view, fills the window's grid rows and passes client messages and
 * panel events on. Each grid is rebuilt from m_info or appended to, then the view is told through
 * GridChanged. Panel events are queued, not handled within the call, so OnFacpEvent runs later on
 * the event loop, in posting order.
 */
#include "CFireServerCore.h"

#include "CFacpLink.h"
#include "CNetMessage.h"
#include "FacpLinkDriverFactory.h"
#include "MessageIds.h"
#include "PanelTypes.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimer>

using namespace qor::proto;

CFireServerCore::CFireServerCore(IServerView* view, QObject* parent)
    : QObject(parent)
    , m_strConfigPath(CFireServerInfo::DefaultPath())
    , m_syslog(this)
    , m_strProjectFolder(qor::programPath(QString::fromLatin1(qor::paths::ProjectServer)))
    , m_driverFactory([](QString* error) { return qor::facp::CreateFacpLinkDriver(error); })
    , m_pView(view ? view : &m_nullView)
{
    // Single-shot, so each start gives one try. It is skipped after shutdown or when already
    // listening; a success refreshes the client grid.
    m_pListenRetry = new QTimer(this);
    m_pListenRetry->setSingleShot(true);
    m_pListenRetry->setInterval(OpenRetryMs);
    connect(m_pListenRetry, &QTimer::timeout, this, [this] {
        if (!m_bShutDown && !IsListening() && ListenOnClientPort(m_nListenPort))
            FillClientGrid();
    });
}

void CFireServerCore::SetView(IServerView* view)
{
    m_pView = view ? view : &m_nullView;
}

void CFireServerCore::AddRealTimeLogRow(const QString& source, const QString& type, const QString& message)
{
    // A full log starts again at the top rather than growing without end.
    if (m_logRows.size() >= static_cast<size_t>(MaxRealTimeLogRows))
        m_logRows.clear();
    GridRow row;
    row.cells = {source, SystemLogWriter::currentTimeText(), type, message};
    // Only rows of the error type are red; every other type is green.
    row.background = (type == mc_StrError) ? GridRed : GridGreen;
    m_logRows.push_back(row);
    m_pView->GridChanged(ServerGrid::RealTimeLog);
}

void CFireServerCore::FillLinkGrid()
{
    m_linkRows.clear();
    for (const auto& link : m_info.m_arrLinks) {
        GridRow row;
        row.cells = {QString::number(link->m_nAddress), PanelTypeDisplayText(link->m_nPanelType),
                     QStringLiteral("Com %1").arg(link->m_nPort), link->m_bStarted ? mc_StrStart : mc_StrStop};
        row.background = link->m_bStarted ? GridGreen : GridGrey;
        m_linkRows.push_back(row);
    }
    m_pView->GridChanged(ServerGrid::Links);
}

void CFireServerCore::SetLinkRowColour(int rowId, bool noReply)
{
    const QString id = QString::number(rowId);
    for (GridRow& row : m_linkRows) {
        // Only the first row with a matching first cell is recoloured; with no match nothing
        // changes and the view is not told.
        if (!row.cells.isEmpty() && row.cells.front() == id) {
            row.background = noReply ? GridRed : GridGreen;
            m_pView->GridChanged(ServerGrid::Links);
            return;
        }
    }
}

void CFireServerCore::FillClientGrid()
{
    m_clientRows.clear();
    for (const auto& account : m_info.m_arrUsers) {
        GridRow row;
        // Online minutes become hours and padded minutes: 125 gives "(2:05)".
        const QString status = account->m_bOnline
                                   ? mc_StrConn + QStringLiteral("(%1:%2)")
                                                      .arg(account->m_nOnlineMinutes / 60)
                                                      .arg(account->m_nOnlineMinutes % 60, 2, 10, QLatin1Char('0'))
                                   : mc_StrDisConn;
        // The id is padded to two digits, 7 giving "07"; a negative id shows as "00".
        row.cells = {QStringLiteral("%1").arg(account->m_nConnectionId < 0 ? 0u : unsigned(account->m_nConnectionId), 2,
                                              10, QLatin1Char('0')),
                     account->m_strName, account->m_strUserType,
                     account->HasControlRight() ? mc_StrMonAndContrl : mc_StrMonitor, status};
        // Grey only for disconnected accounts.
        row.background = status == mc_StrDisConn ? GridGrey : GridGreen;
        m_clientRows.push_back(row);
    }
    m_pView->GridChanged(ServerGrid::Clients);
}

void CFireServerCore::PostFacpEvent(int address, int code, const QString& text)
{
    // The signal goes out at once, before the queued processing runs.
    emit facpEventPosted(address, code, text);
    // Queued calls on one object run in the order they were made, after
    // the handler that posted them has returned.
    QMetaObject::invokeMethod(
        this, [this, address, code, text] { OnFacpEvent(address, code, text); }, Qt::QueuedConnection);
}

bool CFireServerCore::CanAcceptClient()
{
    // Accepts only while the count is below MAX_CLIENTS.
    return GetConnectionCount() < MAX_CLIENTS;
}

void CFireServerCore::OnClientMessage(int id, const CNetMessage& message)
{
    switch (message.GetId()) {
    case MSG_LOGIN:
        OnLoginMessage(id, message);
        break;
    case MSG_LOGOUT:
        OnLogoutMessage(id);
        break;
    case MSG_FILE_SYNC_REQUEST:
        OnFileSyncRequest(id, message);
        break;
    case MSG_TEXT:
        OnTextMessage(id, message);
        break;
    case MSG_COMMAND:
        OnCommandMessage(id, message);
        break;
    default:
        // Any other message id is ignored without reply.
        break; // nothing else is a client's to send
    }
}
