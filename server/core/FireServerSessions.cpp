// Client sessions: login, logout, texts, the end of a login and the
// message server's start and stop.
#include "CFireServerCore.h"

#include "AccountRules.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "LocalPeer.h"
#include "MessageIds.h"
#include "PasswordCheck.h"
#include "PasswordHash.h"
#include "ServerLanguage.h"

#include <QHostAddress>
#include <QTimer>

using namespace qor::proto;

namespace {
const QString KindClient = QStringLiteral("Client");
const QString LoopbackName = QStringLiteral("127.0.0.1");
} // namespace

CUserAccount* CFireServerCore::FindSession(int connectionId) const
{
    const auto it = m_mapSessions.find(connectionId);
    return it == m_mapSessions.end() ? nullptr : it->second;
}

void CFireServerCore::OnLoginMessage(int id, const CNetMessage& message)
{
    QString user, password, kind, computer;
    message.GetValue(0, user);
    message.GetValue(1, password);
    message.GetValue(2, kind);
    message.GetValue(3, computer);
    // A monitoring client is local when it names this machine and its
    // connection really comes from this machine; the name alone is the
    // client's word and proves nothing. A client that names the place
    // itself ("Local" or "Remote") is held to the same test: the kind is
    // what gives a Local account its control from another machine.
    if (kind == KindClient || kind == QLatin1String(qor::KindLocal) || kind == QLatin1String(qor::KindRemote)) {
        const bool namesThisMachine = computer == m_strComputerName || computer == LoopbackName;
        const bool local = namesThisMachine && m_isThisMachine(GetPeerAddress(id));
        kind = QString::fromLatin1(local ? qor::KindLocal : qor::KindRemote);
    }
    HandleClientLogin(id, user, password, kind);
}

CUserAccount* CFireServerCore::FindAccount(const QString& name) const
{
    for (const auto& candidate : m_info.m_arrUsers) {
        if (candidate->m_strName == name)
            return candidate.get();
    }
    return nullptr;
}

QString CFireServerCore::StandInPasswordHash()
{
    int iterations = qor::DefaultPasswordIterations;
    for (const auto& account : m_info.m_arrUsers) {
        if (const int used = qor::passwordHashIterations(account->m_strPassword)) {
            iterations = used;
            break;
        }
    }
    if (qor::passwordHashIterations(m_strStandInHash) != iterations)
        m_strStandInHash = qor::standInPasswordHash(iterations);
    return m_strStandInHash;
}

void CFireServerCore::HandleClientLogin(
    int connectionId, const QString& user, const QString& password, const QString& kind)
{
    if (!HoldConnection(connectionId))
        return;
    const Admission::Login login = Admission::LoginOf(GetPeerAddress(connectionId), user);
    // A password the slow check accepted since the start is accepted again
    // at once: a client that reconnects in an incident waits behind no
    // other login. Anything else (a wrong password too) takes the check.
    if (CUserAccount* account = FindAccount(user); account && account->IsVerifiedPassword(password)) {
        if (DecideLogin(connectionId, user, kind, true))
            Door().Succeeded(login);
        return;
    }
    // Its whole login has come: the connection is never displaced now, and
    // its check waits its turn at the door.
    Door().Enqueue(
        login,
        [this, connectionId, user, password, kind, login] {
            return StartLoginCheck(connectionId, user, password, kind, login);
        },
        [this, connectionId] { return HasConnection(connectionId); });
}

void CFireServerCore::OnLoginGivenUp(int id, bool loginSent)
{
    // A client whose login had come, or one from a penalised source, learns
    // why it goes: the moment, not its credentials, so it tries again by
    // itself. Nothing is logged, as a flood would fill the real-time log.
    // Any other is dropped as an idle connection is, and its client tries
    // again.
    const bool penalised = Door().SourcePenalty(GetPeerAddress(id)) > 0;
    if (!loginSent && !penalised)
        return;
    CNetMessage reply(MSG_LOGIN_REPLY);
    reply.AddValue(LOGIN_REFUSED);
    reply.AddValue(penalised
            ? QStringLiteral("The server is busy with failed logins from your network; try again later")
            : QStringLiteral("The server is busy; try again later"));
    reply.AddValue(LOGIN_REFUSAL_MOMENT);
    SendToClient(id, reply);
}

bool CFireServerCore::IsVerifiedLogin(const CNetMessage& login)
{
    // The same test as the login's own (HandleClientLogin), made early: it
    // costs a keyed digest, not a check. An account with no login turn left
    // would only be refused: it takes no one's place.
    QString user, password;
    login.GetValue(0, user);
    login.GetValue(1, password);
    const CUserAccount* account = FindAccount(user);
    return account && account->IsVerifiedPassword(password) && Door().HasLoginTurn(user);
}

bool CFireServerCore::StartLoginCheck(
    int connectionId, const QString& user, const QString& password, const QString& kind, const Admission::Login& login)
{
    if (!HasConnection(connectionId))
        return false;
    // Every login costs one hash check, whether the name exists or not, so
    // neither the time nor the path of a refusal tells which names exist.
    const CUserAccount* account = FindAccount(user);
    // The door runs few checks at once, so most of the slots stay open to
    // newcomers.
    SetLoginBeingChecked(connectionId, true);
    // An account written by hand in clear text has its password hashed
    // first, and the check is made against that hash.
    if (account && ClearPasswords::IsClear(*account)) {
        m_clearPasswords.HashFirst(*account, [this, connectionId, user, password, kind, login](const QString& hash) {
            CheckLoginPassword(connectionId, user, password, kind, login, hash);
        });
        return true;
    }
    CheckLoginPassword(
        connectionId, user, password, kind, login, account ? account->m_strPassword : StandInPasswordHash());
    return true;
}

void CFireServerCore::CheckLoginPassword(int connectionId, const QString& user, const QString& password,
    const QString& kind, const Admission::Login& login, const QString& stored)
{
    const auto done = [this, connectionId, user, password, kind, login, stored](bool matched) {
        SetLoginBeingChecked(connectionId, false);
        // The account may have changed while the check ran: only the form
        // that was checked counts.
        CUserAccount* now = FindAccount(user);
        const bool passwordMatches = matched && now && now->m_strPassword == stored;
        if (passwordMatches)
            now->RememberVerifiedPassword(password);
        DecideLogin(connectionId, user, kind, passwordMatches);
        Door().Finished(login, !passwordMatches);
    };
    if (m_passwordCheck)
        m_passwordCheck(this, password, { stored }, done);
    else
        qor::checkPasswordLater(this, password, { stored }, done);
}

bool CFireServerCore::DecideLogin(int connectionId, const QString& user, const QString& kind, bool passwordMatches)
{
    // A client that went while this server was held up comes back before
    // the close of its old connection has been read: that session ends
    // first, as the close would have ended it, and keeps no one out.
    if (const CUserAccount* account = FindAccount(user); account && account->m_bOnline && passwordMatches)
        EndIfPeerClosed(account->m_nConnectionId);
    const bool letIn = HasConnection(connectionId) && FinishClientLogin(connectionId, user, kind, passwordMatches);
    if (letIn) {
        m_syslog.AddSyslog(user, mc_StrConnect, mc_StrLoginSys, QString());
        FillClientGrid();
    }
    ReleaseConnection(connectionId);
    return letIn;
}

bool CFireServerCore::FinishClientLogin(
    int connectionId, const QString& user, const QString& kind, bool passwordMatches)
{
    // One login per connection: a second one would leave the first
    // account online with no connection to end it.
    if (const CUserAccount* current = FindSession(connectionId))
        return RefuseLogin(connectionId, user,
            QStringLiteral("%1 <%2>%3").arg(mc_StrUser, current->m_strName, mc_StrConnSys), LOGIN_REFUSAL_CREDENTIALS);

    // An unknown name is refused in the words of a wrong password: the
    // answer must not tell which names exist any more than its timing does.
    CUserAccount* account = FindAccount(user);
    // Nor does a wrong password learn that the account is online.
    if (!account || !passwordMatches)
        return RefuseLogin(connectionId, user, mc_StrPwdNotCorrent, LOGIN_REFUSAL_CREDENTIALS);
    // Online on a live connection: the other session may end (a station
    // that went and whose close the server has not seen yet), so its
    // client may try again.
    if (account->m_bOnline)
        return RefuseLogin(connectionId, user, QStringLiteral("%1 <%2>%3").arg(mc_StrUser, user, mc_StrConnSys),
            LOGIN_REFUSAL_MOMENT);
    if (kind != account->m_strUserType)
        return RefuseLogin(
            connectionId, user, QStringLiteral("%1<%2>").arg(mc_StrCanntConnSys, kind), LOGIN_REFUSAL_CREDENTIALS);
    // Every login and logout is a row of the system log: an account that
    // logs in and out at will would fill it.
    if (!Door().TakeLoginTurn(user))
        return RefuseLogin(connectionId, user,
            QStringLiteral("This account has logged in too often; try again in a moment"), LOGIN_REFUSAL_MOMENT);

    CNetMessage reply(MSG_LOGIN_REPLY);
    reply.AddValue(LOGIN_CONNECTED);
    reply.AddValue(mc_StrConnSucc);
    SendToClient(connectionId, reply);
    // A failed reply has already ended the connection; the account then
    // stays offline as it was.
    if (!SetConnectionLoggedIn(connectionId, true))
        return false;
    account->m_bOnline = true;
    account->m_nConnectionId = connectionId;
    account->m_nOnlineMinutes = 0;
    ArmDeviceStream(*account);
    m_mapSessions[connectionId] = account;
    AddRealTimeLogRow(user, mc_StrConnect, mc_StrConnSucc);
    return true;
}

bool CFireServerCore::RefuseLogin(int connectionId, const QString& user, const QString& text, int refusalKind)
{
    CNetMessage reply(MSG_LOGIN_REPLY);
    reply.AddValue(LOGIN_REFUSED);
    reply.AddValue(text);
    reply.AddValue(refusalKind);
    // The reply and the drop go out in this order on the one socket; the
    // connection closes only once both are written, so no pause is needed.
    const bool sent = SendToClient(connectionId, reply);
    AddRealTimeLogRow(user, mc_StrConnect, text);
    if (sent)
        DisconnectClient(connectionId, SRV_DISCONNECT_NORMAL);
    return false;
}

void CFireServerCore::ArmDeviceStream(CUserAccount& account)
{
    // A stream runs whatever the table holds: its end ("0 left") is what
    // tells a client it has the whole present state, an empty table's too.
    // The cleared key comes before every record.
    account.m_bStreaming = true;
    account.m_bStreamingGroups = m_mapDevices.empty();
    account.m_streamNextKey.Clear();
    account.m_bStreamLeftOut = false;
    account.m_bStreamHeld = false;
    account.m_nDevicesLeft = static_cast<int>(m_mapDevices.size() + m_mapGroupIsolations.size());
}

void CFireServerCore::ClearLoginState(CUserAccount& account)
{
    account.m_tmLastDownload = CUserAccount::DefaultDownloadTime();
    account.m_nConnectionId = -1;
    account.m_bOnline = false;
    account.m_nOnlineMinutes = 0;
    account.m_bStreaming = false;
    account.m_bStreamingGroups = false;
    account.m_streamNextKey.Clear();
    account.m_nDevicesLeft = 0;
    account.m_bStreamLeftOut = false;
    account.m_bStreamHeld = false;
    if (account.m_pFile) {
        account.m_pFile->close();
        account.m_pFile.reset();
    }
    account.m_nFileOffset = 0;
    account.m_nBytesLeft = 0;
    account.m_bDownloadIncomplete = false;
    account.m_pendingFiles.clear();
    account.m_bCloseLogged = false;
    account.m_nFileSyncMs = -1;
    account.m_waitingFileSync.reset();
}

void CFireServerCore::OnClientDisconnect(int id, int /*reason*/)
{
    const auto it = m_mapSessions.find(id);
    if (it != m_mapSessions.end()) {
        CUserAccount* account = it->second;
        // Out of the table first: whatever the rows below set off must not
        // find this login any more.
        m_mapSessions.erase(it);
        ClearLoginState(*account);
        // The rows of its last query stay: they go out after its next login
        // unless a new query replaces them first.
        AddRealTimeLogRow(account->m_strName, mc_StrDisconnect, mc_StrConnBeClosed);
        m_syslog.AddSyslog(account->m_strName, mc_StrConnect, mc_StrLogoutSys, QString());
        // The grid shows the accounts: a connection that never logged in
        // (a flood's, displaced or refused by the thousand) changes nothing.
        FillClientGrid();
    }
}

void CFireServerCore::OnClientNotReading(int id, qint64 unsentBytes)
{
    // The operator learns why a client went: it stopped taking what the
    // server sent it (or cannot take it as fast), and holding it all would
    // cost the server its memory.
    const CUserAccount* account = FindSession(id);
    const QString source = account ? account->m_strName : GetPeerAddress(id).toString();
    AddRealTimeLogRow(source, mc_StrDisconnect,
        QStringLiteral("Dropped: the client does not take what is sent to it (%1 KB waiting)")
            .arg((unsentBytes + 1023) / 1024));
}

void CFireServerCore::OnLogoutMessage(int id)
{
    // Only a logged-in connection may put rows into the logs, and only one
    // pair of rows: a peer repeating the message must not fill the queue
    // in front of the panels' rows.
    CUserAccount* account = FindSession(id);
    if (!account || account->m_bCloseLogged)
        return;
    account->m_bCloseLogged = true;
    AddRealTimeLogRow(account->m_strName, mc_StrConnect, mc_StrUserCloseConn);
    m_syslog.AddSyslog(account->m_strName, mc_StrConnect, mc_StrUserCloseConn, QString());
}

void CFireServerCore::OnTextMessage(int id, const CNetMessage& message)
{
    const CUserAccount* account = FindSession(id);
    if (!account)
        return;
    QString text;
    message.GetValue(0, text);
    View().ShowClientText(account->m_strName, text);
}

void CFireServerCore::EndAllLogins()
{
    for (const auto& [id, account] : m_mapSessions) {
        ClearLoginState(*account);
        account->m_queryRows.clear();
        ++account->m_nLogQuery;
    }
    m_mapSessions.clear();
}

void CFireServerCore::DropAccountLogin(const CUserAccount* account)
{
    if (!account)
        return;
    for (auto it = m_mapSessions.begin(); it != m_mapSessions.end(); ++it) {
        if (it->second == account) {
            // Ends the login through OnClientDisconnect, with its rows.
            DisconnectClient(it->first, SRV_DISCONNECT_NORMAL);
            break;
        }
    }
    // Whatever happened to the connection, the account is out of the table.
    for (auto it = m_mapSessions.begin(); it != m_mapSessions.end();) {
        if (it->second == account) {
            ClearLoginState(*it->second);
            it = m_mapSessions.erase(it);
        } else {
            ++it;
        }
    }
}

bool CFireServerCore::StartStopServer(int port)
{
    if (IsListening()) {
        if (!View().VerifyPassword())
            return false;
        StopListening();
        m_pListenRetry->stop();
        EndAllLogins();
        FillClientGrid();
        return true;
    }
    return ListenOnClientPort(port);
}
