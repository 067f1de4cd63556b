// The panel links of the server core: loading them at start-up, giving each
// its driver object and event sink, starting, stopping and testing them, and
// the way back from the driver's events to the event processor.
#include "CFireServerCore.h"

#include "CFacpEventSink.h"
#include "CFacpLink.h"
#include "CNetMessage.h"
#include "ConsoleLine.h"
#include "FacpDriverCodes.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PanelTypes.h"
#include "PasswordCheck.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "ServerSettings.h"
#include "SessionMessages.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace qor::facp;
using namespace qor::proto;

namespace {

// The link parameter the driver passes to the panel in its handshake.
constexpr qint32 OpenLinkParameter = 445;

QString messageTitle()
{
    return QString::fromLatin1(qor::ServerAppName);
}

// The line a site's script (and a person) waits for: the server serves.
void sayListening(int port)
{
    qor::printLine(stdout, QStringLiteral("QorFireServer listening on port %1").arg(port));
}

} // namespace

CFireServerCore::~CFireServerCore()
{
    // Nothing may call back into a half-destroyed object: every sink is
    // unadvised and every driver (with the results it still owes) released
    // while the core is whole.
    for (const auto& link : m_info.m_arrLinks)
        DetachLink(*link);
    // The database's answers still posted run while the writer is whole;
    // an open that comes back now starts nothing.
    m_bShutDown = true;
    if (m_pDatabase)
        m_pDatabase->Stop();
    m_syslog.setDatabase(nullptr);
    m_pDatabase.reset();
}

bool CFireServerCore::SaveServerInfo()
{
    QString failure;
    if (m_info.SaveServerInfo(m_strConfigPath, &failure)) {
        m_strSaveFailure.clear();
        return true;
    }
    // Without a display no one reads the window's log: a site whose file
    // is not written would lose its links and accounts unseen. The same
    // reason again (the exit's save after the first run's) tells nothing
    // new; the exit status says the last save failed.
    if (failure != m_strSaveFailure) {
        m_strSaveFailure = failure;
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, failure);
        qor::printLine(stderr, QStringLiteral("QorFireServer: ") + failure);
    }
    return false;
}

void CFireServerCore::WarnOfBuiltInAdminPassword()
{
    // Checked off the event loop like any password: the serving does not
    // wait for the hash. The master password does not count: it is the
    // site's own.
    qor::checkPasswordLater(this, QString::fromLatin1(qor::settings::BuiltInAdminPassword),
        { m_info.m_strAdminPassword }, [this](bool builtIn) {
            if (builtIn) {
                const QString text = QStringLiteral(
                    "The administrator password is still the built-in one, which guards the link and account "
                    "dialogs and Exit System: set the site's own with Change PWD, or without a display with "
                    "qor-server-account --admin-password");
                AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
                qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
            }
            // The port that opened while the hash was made is said now.
            if (!std::exchange(m_bAdminPasswordChecked, true) && IsListening())
                sayListening(GetPort());
        });
}

CFireServerCore::AttachResult CFireServerCore::MakeDriver(CFacpLink& link)
{
    if (link.m_pDriver)
        return AttachResult::Attached;
    QString error;
    std::unique_ptr<IFacpLinkDriver> driver = m_driverFactory ? m_driverFactory(&error) : nullptr;
    if (!driver)
        return AttachResult::NoDriver;
    auto sink = std::make_unique<CFacpEventSink>(this);
    // A driver whose events cannot reach the server would leave the
    // operator blind to that panel: that is a failed attach, not a quiet one.
    if (!sink->Advise(*driver))
        return AttachResult::NoSink;
    link.m_pDriver = std::move(driver);
    link.m_pSink = std::move(sink);
    return AttachResult::Attached;
}

bool CFireServerCore::AttachDriver(CFacpLink& link)
{
    switch (MakeDriver(link)) {
    case AttachResult::Attached:
        return true;
    case AttachResult::NoDriver:
        qor::MessageBox(mc_StrInstanceFail, messageTitle(), qor::MB_OK);
        return false;
    case AttachResult::NoSink:
        qor::MessageBox(mc_StrEventCreatFail, messageTitle(), qor::MB_OK | qor::MB_ICONERROR);
        return false;
    }
    return false;
}

void CFireServerCore::DetachLink(CFacpLink& link)
{
    if (link.m_pSink) {
        if (link.m_pDriver)
            link.m_pSink->Unadvise(*link.m_pDriver);
        link.m_pSink.reset();
    }
    if (link.m_pDriver) {
        link.m_pDriver->CloseLink(quint8(link.m_nPort));
        link.m_pDriver.reset();
    }
    // The driver took its unanswered callbacks with it; the clients that
    // wait are told the link went, and their commands are logged.
    CFacpLink::PendingCommands waiting;
    waiting.swap(*link.m_pPendingCommands);
    for (auto& [number, onResult] : waiting)
        onResult(CMD_RESULT_COM_ERROR);
}

bool CFireServerCore::CreateLink(int address, int port, int panelType)
{
    auto record = std::make_unique<CFacpLink>();
    record->m_nAddress = address;
    record->m_nPort = port;
    record->m_nPanelType = panelType;
    record->m_bStarted = address == 1;
    CFacpLink& link = *record;
    m_info.m_arrLinks.push_back(std::move(record));
    switch (MakeDriver(link)) {
    case AttachResult::Attached:
        SaveServerInfo();
        return true;
    case AttachResult::NoDriver:
        qor::MessageBox(QStringLiteral("Open Com error."), messageTitle(), qor::MB_OK);
        return false;
    case AttachResult::NoSink:
        qor::MessageBox(QStringLiteral("The event is error."), messageTitle(), qor::MB_OK | qor::MB_ICONERROR);
        return false;
    }
    return false;
}

bool CFireServerCore::LoadServerInfo(const QString& path)
{
    m_strConfigPath = path;
    const CFireServerInfo::LoadResult loaded = m_info.LoadServerInfo(path, this);
    // Beside the serving: the client port does not wait for the hashes.
    m_clearPasswords.Start();
    WarnOfBuiltInAdminPassword();
    if (loaded != CFireServerInfo::LoadResult::Loaded) {
        // First run (or a file set aside): one link for the first panel of
        // the panel table.
        if (!m_bDatabaseOpen && !m_bServingFromCopy) {
            qor::MessageBox(QStringLiteral("Open DataBase error!"), messageTitle(), qor::MB_OK | qor::MB_ICONERROR);
            return false;
        }
        if (!m_firstPanel) {
            qor::MessageBox(
                QStringLiteral("There is no device defined."), messageTitle(), qor::MB_OK | qor::MB_ICONERROR);
            return false;
        }
        // The link talks to the panel at its address (ID); ControllerID is
        // only the database's key and differs from it in many databases.
        CreateLink(m_firstPanel->address, CFacpLink::DefaultPort, m_firstPanel->panelType);
    }

    if (m_info.m_arrLinks.empty()) {
        m_info.m_arrLinks.push_back(std::make_unique<CFacpLink>());
        return AttachDriver(*m_info.m_arrLinks.back());
    }
    for (std::size_t i = 0; i < m_info.m_arrLinks.size(); ++i) {
        CFacpLink& link = *m_info.m_arrLinks[i];
        if (!AttachDriver(link))
            return false;
        m_nCurLink = int(i) + 1;
        if (link.m_bStarted)
            StartStopLink(false);
    }
    return true;
}

bool CFireServerCore::ListenOnClientPort(int port)
{
    m_nListenPort = port;
    QString why;
    if (StartListening(port, &why)) {
        m_pListenRetry->stop();
        if (!m_strListenFailure.isEmpty()) {
            m_strListenFailure.clear();
            AddRealTimeLogRow(
                mc_StrFireSystem, mc_StrPrompt, QStringLiteral("The client port %1 is open now").arg(GetPort()));
        }
        if (m_bAdminPasswordChecked)
            sayListening(GetPort());
        return true;
    }
    StopListening();
    // Without a client port no operator hears an alarm: the port is tried
    // again as the database is, and each new reason is told.
    const QString text = QStringLiteral("The client port %1 cannot be opened (%2); it is tried again every %3 s")
                             .arg(port)
                             .arg(why.simplified())
                             .arg(OpenRetryMs / 1000);
    if (text != m_strListenFailure) {
        m_strListenFailure = text;
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
        qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
    }
    m_pListenRetry->start();
    return false;
}

void CFireServerCore::Shutdown(const std::function<void()>& afterSave)
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    m_pListenRetry->stop();
    m_bConfigSavedAtExit = SaveServerInfo();
    if (afterSave)
        afterSave();
    // The clients are told the server stops before the panels go quiet.
    StopListening();
    for (const auto& link : m_info.m_arrLinks)
        DetachLink(*link);
    // The queued rows are written as far as the database answers within
    // the exit's wait; the rest stay in the journal for the next start, as
    // far as its disk takes them: what it could not keep is said, never
    // reported as kept.
    m_syslog.Flush(DatabaseThread::ExitWaitMs);
    if (m_pDatabase && !m_pDatabase->Stop(m_pDatabase->Unanswered() == 0 ? DatabaseThread::ExitWaitMs : 0)) {
        // A database that took rows all through the wait is busy, not gone.
        qor::printLine(stderr,
            m_syslog.writtenAtExit() > 0
                ? QStringLiteral("QorFireServer: the database took %1 system log rows and was still writing when "
                                 "the exit's wait was over")
                      .arg(m_syslog.writtenAtExit())
                : QStringLiteral("QorFireServer: the database does not answer"));
    }
    m_syslog.setDatabase(nullptr);
    // Counted once the database's last answers have settled their rows.
    m_syslog.KeepInJournal();
    const std::size_t left = m_syslog.pendingCount();
    const std::size_t lost = m_syslog.rowsNotKept();
    if (lost > 0) {
        const QString text = QStringLiteral("%1 system log rows could not be kept (%2); %3 stay in the journal for "
                                            "the next start")
                                 .arg(lost)
                                 .arg(m_syslog.notKeptReason())
                                 .arg(left - lost);
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, text);
        qor::printLine(stderr, QStringLiteral("QorFireServer: ") + text);
    } else if (left > 0) {
        qor::printLine(stderr,
            QStringLiteral("QorFireServer: %1 system log rows stay in the journal for the next start").arg(left));
    }
}

CFacpLink* CFireServerCore::CurrentLink() const
{
    if (m_nCurLink < 1 || m_nCurLink > int(m_info.m_arrLinks.size()))
        return nullptr;
    return m_info.m_arrLinks[std::size_t(m_nCurLink - 1)].get();
}

CFacpLink* CFireServerCore::FindLinkByAddress(int address)
{
    for (const auto& link : m_info.m_arrLinks) {
        if (link->m_nAddress == address)
            return link.get();
    }
    return nullptr;
}

void CFireServerCore::SetActiveMaster(int address, bool active)
{
    const auto found = m_mapControllers.find(address);
    if (found != m_mapControllers.end() && found->second.m_bNet)
        found->second.m_bActiveMaster = active;
}

void CFireServerCore::StartStopLink(bool askPassword)
{
    CFacpLink* link = CurrentLink();
    if (!link || !link->m_pDriver)
        return;
    // A link waiting for its device counts as started: the button stops it.
    if (link->m_pDriver->GetLinkState() != LINK_STATE_CLOSED || link->m_bRetryOpen) {
        StopLink(*link);
        return;
    }
    if (askPassword && !View().VerifyPassword())
        return;
    OpenFacpLink(*link, !askPassword);
}

void CFireServerCore::OpenFacpLink(CFacpLink& link, bool automatic)
{
    int panelType = link.m_nPanelType;
    if (panelType == PANEL_TYPE_QOR210_EN2)
        panelType = PANEL_TYPE_QOR210_EN;
    else if (panelType == PANEL_TYPE_QX6 && m_bHasType161)
        panelType = PANEL_TYPE_QX6_161;
    // The result comes later; the driver drops the callback when it is
    // released with its link, so the link outlives every call of it.
    CFacpLink* target = &link;
    link.m_pDriver->OpenLink(quint8(link.m_nPort), quint8(link.m_nAddress), quint8(panelType), OpenLinkParameter,
        [this, target, automatic](qint32 result) { OnOpenLinkResult(*target, result, automatic); });
}

void CFireServerCore::RetryWaitingLinks()
{
    for (const auto& link : m_info.m_arrLinks) {
        if (link->m_bRetryOpen && link->m_pDriver && link->m_pDriver->GetLinkState() == LINK_STATE_CLOSED)
            OpenFacpLink(*link, true);
        else if (link->m_bLearning && !link->m_bClearAsked && link->m_pDriver)
            AskForConditions(*link);
    }
}

bool CFireServerCore::ConditionsKnown(int panel) const
{
    const auto found = m_mapControllers.find(panel);
    return found == m_mapControllers.end() || found->second.m_bConditionsKnown;
}

void CFireServerCore::SetConditionsKnown(int address, bool known)
{
    const bool networked = IsNetworked(address);
    for (auto& [id, info] : m_mapControllers) {
        if (IsBehindLink(id, address, networked))
            info.m_bConditionsKnown = known;
    }
}

QString CFireServerCore::LearningText(int address, bool learned)
{
    return learned
        ? QStringLiteral("%1%2 has told its present conditions").arg(mc_StrFACP).arg(address)
        : QStringLiteral("%1%2 is telling its present conditions; until it has, none of its devices is reported "
                         "normal")
              .arg(mc_StrFACP)
              .arg(address);
}

void CFireServerCore::TellLearning(int address, bool learned)
{
    const QString text = LearningText(address, learned);
    AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt, text);
    CNetMessage notice(MSG_BEAM_INFO);
    notice.AddValue(text);
    SendToLoggedInClients(notice);
}

bool CFireServerCore::AnyLinkLearning() const
{
    return std::any_of(m_info.m_arrLinks.begin(), m_info.m_arrLinks.end(),
        [](const std::unique_ptr<CFacpLink>& link) { return link->m_bLearning; });
}

void CFireServerCore::LearningOver()
{
    if (AnyLinkLearning())
        return;
    for (const auto& [connection, account] : m_mapSessions) {
        if (account && (account->m_bStreamLeftOut || account->m_bStreamHeld))
            ArmDeviceStream(*account);
    }
}

void CFireServerCore::BeginLearning(CFacpLink& link)
{
    link.m_bSilent = false;
    SetConditionsKnown(link.m_nAddress, false);
    if (!link.m_bLearning)
        TellLearning(link.m_nAddress, false);
    link.m_bLearning = true;
    AskForConditions(link);
}

void CFireServerCore::AskForConditions(CFacpLink& link)
{
    link.m_bClearAsked = true;
    // The driver drops the callback when it is released with its link, so
    // the link outlives every call of it. A request the panel did not take
    // is asked again by the timer while the link is learning.
    CFacpLink* target = &link;
    link.m_pDriver->ClearPanel([target](qint32 result) {
        if (result != CMD_RESULT_SUCCESSFUL)
            target->m_bClearAsked = false;
    });
}

void CFireServerCore::StopLink(CFacpLink& link)
{
    if (!View().VerifyPassword())
        return;
    link.m_bRetryOpen = false;
    // Unheard from, the panel's conditions are no longer known.
    link.m_bSilent = false;
    const bool wasLearning = link.m_bLearning;
    link.m_bLearning = false;
    SetConditionsKnown(link.m_nAddress, false);
    if (wasLearning)
        LearningOver();
    const qint32 result = link.m_pDriver->CloseLink(quint8(link.m_nPort));
    if (result == CMD_RESULT_SUCCESSFUL) {
        AddRealTimeLogRow(
            mc_StrFireSystem, mc_StrPrompt, mc_StrSerialPort + QString::number(link.m_nPort) + mc_StrIsClosed);
    } else {
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, mc_StrCanntStopPort + QString::number(link.m_nPort));
    }
    SetActiveMaster(link.m_nAddress, false);
    if (&link == CurrentLink())
        View().SetLinkButtons(m_bLinkRowSelected, false);
    link.m_bStarted = false;
    m_nLinkState = 0;
    SendSystemStatus(link.m_nAddress, SYSEVT_CONNECTION, long(LINK_STATE_BASE + LINK_DISCONNECTED));
    SaveServerInfo();
    FillLinkGrid();
}

void CFireServerCore::OnOpenLinkResult(CFacpLink& link, qint32 result, bool automatic)
{
    switch (result) {
    case CMD_RESULT_SUCCESSFUL: {
        // A link saved as started (every start, every return of its
        // device) changes nothing in the file. A save syncs the disk on the
        // event loop, which a busy disk would hold while the panels report.
        const bool changed = !link.m_bStarted;
        link.m_pDriver->SendPanelCommand(quint8(link.m_nAddress), PANEL_COMMAND_START_SESSION, 0);
        link.m_bStarted = true;
        link.m_bRetryOpen = false;
        SetActiveMaster(link.m_nAddress, true);
        // Another link may have become the current one while this one
        // opened; the buttons show the current link only.
        if (&link == CurrentLink())
            View().SetLinkButtons(m_bLinkRowSelected, true);
        AddRealTimeLogRow(
            mc_StrFireSystem, mc_StrPrompt, mc_StrSerialPort + QString::number(link.m_nPort) + mc_StrIsOpen);
        // Whatever the table holds was not heard on this link: the server
        // may have started afresh, or the panel changed while the link was
        // closed.
        BeginLearning(link);
        if (changed)
            SaveServerInfo();
        FillLinkGrid();
        return;
    }
    case CMD_RESULT_BUSY:
    case CMD_RESULT_PARAM_INVALID:
    case CMD_RESULT_HANDSHAKE_FAILED:
    case CMD_RESULT_COM_ERROR:
    case CMD_RESULT_REPLY_ERROR:
    case CMD_RESULT_REPLY_TIMEOUT:
    case CMD_RESULT_RS232_ERROR:
        // A link saved as started stays started while its device is missing
        // (or its panel silent): no one may have to start it by hand after a
        // reboot. Its tries are told once, not every few seconds.
        if (automatic && link.m_bStarted && result != CMD_RESULT_PARAM_INVALID) {
            if (!link.m_bRetryOpen)
                AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                    mc_StrCanntOpenPort + QString::number(link.m_nPort)
                        + QStringLiteral("; it is tried again every %1 s").arg(LinkRetryTicks / 2));
            link.m_bRetryOpen = true;
        } else {
            AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, mc_StrCanntOpenPort + QString::number(link.m_nPort));
            link.m_bStarted = false;
        }
        link.m_pDriver->CloseLink(quint8(link.m_nPort));
        return;
    default:
        SaveServerInfo();
        FillLinkGrid();
        return;
    }
}

void CFireServerCore::OnTestLink()
{
    CFacpLink* link = CurrentLink();
    if (!link) {
        qor::MessageBox(mc_StrSelectFACPTest, messageTitle(), qor::MB_OK);
        return;
    }
    if (link->m_pDriver)
        link->m_pDriver->SendPanelCommand(quint8(link->m_nAddress), PANEL_COMMAND_LINK_TEST, 0);
}

void CFireServerCore::OnLinkRowSelected(int row)
{
    m_nCurLink = row;
    CFacpLink* link = CurrentLink();
    if (!link)
        return;
    m_bLinkRowSelected = true;
    View().SetLinkButtons(true, link->m_bStarted);
}

void CFireServerCore::ClearLinkSelection()
{
    m_nCurLink = -1;
    m_bLinkRowSelected = false;
    View().SetLinkButtons(false, false);
}

void CFireServerCore::OnFacpDriverEvent(int address, int code, const QString& text, long value)
{
    address &= 0xFF;
    if (code == FACP_EVT_STATE)
        m_mapPanelState[address] = int((value & 0xFF) | 0x100);
    PostFacpEvent(address, code, text);
}

void CFireServerCore::SendSystemStatus(int panel, short type, long value)
{
    SendToLoggedInClients(qor::session::systemStatus(panel, type, value));
}
