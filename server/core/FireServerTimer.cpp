// The 500 ms timer's work: project files, device streams and query rows
// for the logged-in clients, the link status text, pings, the system-log
// writing and the online minutes; and the file-sync request that fills a
// client's list of project files.
#include "CFireServerCore.h"

#include "AccountRules.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "MessageIds.h"
#include "RegularFile.h"
#include "ServerLanguage.h"
#include "SessionMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <vector>

#include <sys/stat.h>

using namespace qor::proto;

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Length of "@" and a time text at the end of a file-list entry.
constexpr qsizetype EntryTimeTail = 20;
constexpr qsizetype TimeTextLength = 19;
constexpr unsigned TickCounterLimit = 8000000;

// Size and last-write time of the file that is open, not of whatever its
// path names by now: a project issued again meanwhile replaces the path.
bool openFileState(const QFile& file, qint64& size, QDateTime& time)
{
    struct stat st;
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return false;
    size = qint64(st.st_size);
    time = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return true;
}

// The name a file travels under: its name in the folder, in lower case.
QString wireName(const QString& path)
{
    return QFileInfo(path).fileName().toLower();
}

} // namespace

QMap<QString, QString> CFireServerCore::ParseClientFileList(const QString& list)
{
    QMap<QString, QString> table;
    QStringList entries = list.split(QLatin1Char('#'));
    // What follows the last "#" is no whole entry.
    entries.removeLast();
    for (const QString& entry : entries) {
        // Too short to hold a time: nothing to compare it with.
        if (entry.size() < EntryTimeTail)
            continue;
        table.insert(entry.left(entry.size() - EntryTimeTail).toLower(), entry.right(TimeTextLength));
    }
    return table;
}

long CFireServerCore::DownloadKilobytes(const CUserAccount& account)
{
    // A file that could not be read is still due: the download never
    // reads as complete until the client asks again.
    if (account.m_pendingFiles.isEmpty())
        return account.m_bDownloadIncomplete ? 1 : 0;
    // Rounded up, so a last file of less than a kilobyte never reads as a
    // finished download.
    const qint64 kilobytes = (std::max<qint64>(account.m_nBytesLeft, 0) + 1023) >> 10;
    return long(std::max<qint64>(kilobytes, 1));
}

void CFireServerCore::OnFileSyncRequest(int id, const CNetMessage& message)
{
    CUserAccount::FileSyncRequest request;
    message.GetValue(0, request.resetDownload);
    message.GetValue(1, request.resetAgain);
    message.GetValue(2, request.list);
    CUserAccount* account = FindSession(id);
    if (!account)
        return;
    // A client that asks again and again must not keep starting its files
    // and stream over, each time listing the folder: a request that comes
    // sooner than MinFileSyncIntervalMs after the last one waits for the
    // timer (only the newest waits).
    if (account->m_nFileSyncMs >= 0 && NowMs() - account->m_nFileSyncMs < MinFileSyncIntervalMs) {
        account->m_waitingFileSync = std::move(request);
        return;
    }
    ApplyFileSync(id, *account, request);
}

void CFireServerCore::ApplyFileSyncsDue()
{
    const qint64 now = NowMs();
    std::vector<int> due;
    for (const auto& [id, account] : m_mapSessions) {
        if (account->m_waitingFileSync && now - account->m_nFileSyncMs >= MinFileSyncIntervalMs)
            due.push_back(id);
    }
    for (int id : due) {
        // An earlier one's sends may have ended this login.
        if (CUserAccount* account = FindSession(id); account && account->m_waitingFileSync) {
            const CUserAccount::FileSyncRequest request = std::move(*account->m_waitingFileSync);
            account->m_waitingFileSync.reset();
            ApplyFileSync(id, *account, request);
        }
    }
}

void CFireServerCore::ApplyFileSync(int id, CUserAccount& target, const CUserAccount::FileSyncRequest& request)
{
    CUserAccount* const account = &target;
    account->m_nFileSyncMs = NowMs();
    account->m_waitingFileSync.reset();
    // Its work starts over behind the others' whole files and streams.
    if (m_nServeTurn == id)
        m_nServeTurn = id + 1;
    const bool resetDownload = request.resetDownload != 0;
    const bool resetAgain = request.resetAgain != 0;
    const QMap<QString, QString> clientFiles = ParseClientFileList(request.list);
    if (resetDownload)
        account->m_tmLastDownload = CUserAccount::DefaultDownloadTime();
    // The files start again from the new list; a file half sent is closed
    // (the client drops its part when the next file begins).
    if (account->m_pFile) {
        account->m_pFile->close();
        account->m_pFile.reset();
    }
    account->m_nFileOffset = 0;
    account->m_nBytesLeft = 0;
    account->m_pendingFiles.clear();
    account->m_bDownloadIncomplete = false;
    PrepareFileSync(m_strProjectFolder, *account, clientFiles);
    if (!IsLoggedIn(id))
        return;
    if (!SendDownloadProgress(id, *account))
        return;
    if (resetAgain)
        account->m_tmLastDownload = CUserAccount::DefaultDownloadTime();
    ArmDeviceStream(*account);
}

void CFireServerCore::PrepareFileSync(
    const QString& folder, CUserAccount& account, const QMap<QString, QString>& clientFiles)
{
    // Only the folder's own files: a link could name any file the server
    // may read, or a pipe whose open would hold the server.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    QSet<QString> names;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        const QString name = entry.fileName().toLower();
        if (name == QLatin1String("thumbs.db"))
            continue;
        // Clients store files under their lower-case names, so two names
        // that differ only in letter case would overwrite each other there.
        if (names.contains(name)) {
            AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("Project file %1 is not sent: another file has the same name "
                               "apart from letter case")
                    .arg(entry.fileName()));
            continue;
        }
        names.insert(name);
        const auto held = clientFiles.find(name);
        if (held != clientFiles.end() && *held == entry.lastModified().toString(TimeFormat))
            continue;
        account.m_nBytesLeft += entry.size();
        // The real name: the file is opened by it; only the wire name is
        // lower case.
        account.m_pendingFiles.append(entry.absoluteFilePath());
    }
    if (!account.m_pendingFiles.isEmpty())
        return;
    const int id = account.m_nConnectionId;
    if (!IsLoggedIn(id) || FindSession(id) != &account)
        return;
    if (SendToClient(id, qor::session::systemStatus(0, SYSEVT_DOWNLOAD, 0)))
        SendPanelStates(id);
}

bool CFireServerCore::SendPanelStates(int connectionId)
{
    for (const auto& [panel, state] : m_mapPanelState) {
        if (!SendToClient(connectionId, qor::session::systemStatus(panel, SYSEVT_PANEL, state)))
            return false;
    }
    return true;
}

bool CFireServerCore::SendDownloadProgress(int connectionId, const CUserAccount& account)
{
    return SendToClient(connectionId,
        qor::session::systemStatus(m_info.m_defaultLink.m_nAddress, SYSEVT_DOWNLOAD, DownloadKilobytes(account)));
}

void CFireServerCore::OnTimer()
{
    ++m_nTick;

    ApplyFileSyncsDue();

    // A send can fail and end a login (and so change the table) in the
    // middle of the walk: walk a copy of the ids and look each one up. The
    // walk starts at the login whose turn it is, so that one file or one
    // stream goes whole before the next login's, and none is held back
    // for ever by another that keeps asking for its files again.
    std::vector<int> ids;
    ids.reserve(m_mapSessions.size());
    for (const auto& entry : m_mapSessions)
        ids.push_back(entry.first);
    std::rotate(ids.begin(), std::lower_bound(ids.begin(), ids.end(), m_nServeTurn), ids.end());
    for (int id : ids) {
        CUserAccount* account = FindSession(id);
        if (!account)
            continue;
        if (!account->m_pendingFiles.isEmpty()) {
            const qsizetype pending = account->m_pendingFiles.size();
            if (ServeFileStep(id, *account)) {
                // A file ended (or was dropped, or the login ended): the
                // next login's turn.
                const bool fileDone = FindSession(id) != account || account->m_pendingFiles.size() < pending;
                m_nServeTurn = fileDone ? id + 1 : id;
                break;
            }
        }
        if (account->m_bStreaming) {
            ServeDeviceStream(id, *account);
            const bool streamDone = FindSession(id) != account || !account->m_bStreaming;
            m_nServeTurn = streamDone ? id + 1 : id;
            break;
        }
        SendQueryRows(id, *account);
    }

    if (m_nTick % 4 == 0) {
        if (m_nLinkState == LINK_OK) {
            View().SetStatusText(QStringLiteral("Active"));
            View().TrayAnimateIcon();
        } else if (m_nLinkState == LINK_NO_REPLY) {
            View().SetStatusText(QStringLiteral("Inactive"));
        } else {
            View().SetStatusText(QStringLiteral("Stop"));
        }
    }
    if (m_nTick % 6 == 0)
        PingAllClients();
    // The rows go to the database's thread; a database that is gone or
    // hung holds them there, in order, never this tick.
    if (m_nTick % 2 == 0)
        m_syslog.WritePending();
    m_syslog.SyncJournal();
    if (m_pDatabase)
        m_pDatabase->Watch();
    if (m_nTick % LinkRetryTicks == 0)
        RetryWaitingLinks();
    if (m_nTick % 120 == 0) {
        for (const auto& account : m_info.m_arrUsers) {
            if (account->m_bOnline)
                ++account->m_nOnlineMinutes;
        }
        if (m_nTick > TickCounterLimit)
            m_nTick = 0;
        FillClientGrid();
    }
}

bool CFireServerCore::ServeFileStep(int id, CUserAccount& account)
{
    if (!account.m_pFile) {
        auto file = std::make_unique<QFile>();
        QString error;
        // Checked on the descriptor that is read: a link or a pipe put in
        // the file's place since the listing is refused, never waited on.
        switch (qor::openRegularFile(account.m_pendingFiles.first(), *file, QIODevice::ReadOnly, &error,
            qor::LinkRule::Refuse)) {
        case qor::RegularFileRead::Read:
            break;
        case qor::RegularFileRead::Missing:
            // Perhaps only for the moment (being copied in): tried again on
            // the next tick, while the account's stream and rows go on.
            return false;
        case qor::RegularFileRead::Refused:
            DropPendingFile(account, QStringLiteral("is refused (%1)").arg(error));
            SendDownloadProgress(id, account);
            return true;
        }
        if (!openFileState(*file, account.m_nFileSize, account.m_tmFileTime))
            return false;
        account.m_pFile = std::move(file);
        account.m_nFileOffset = 0;
        SendToClient(id, qor::session::fileTransfer(wireName(account.m_pendingFiles.first()), FILE_BEGIN));
        return true;
    }

    // A client on a slow line gets its next blocks once it has taken most
    // of the last ones: the file must not pile up in the server's memory,
    // nor the client be dropped for not keeping up.
    if (GetUnsentBytes(id) > FileBlockSize * FileBlocksPerTick)
        return true;
    const QString path = account.m_pendingFiles.first();
    const QString name = wireName(path);
    const qint64 size = account.m_nFileSize;
    for (int block = 0; block < FileBlocksPerTick && account.m_nFileOffset < size; ++block) {
        // A failed send ends the login and closes the file: look it up again
        // before every block.
        if (!account.m_pFile)
            return true;
        if (!account.m_pFile->seek(account.m_nFileOffset)) {
            DropPendingFile(account, QStringLiteral("cannot be positioned"));
            SendDownloadProgress(id, account);
            return true;
        }
        const QByteArray bytes = account.m_pFile->read(std::min(FileBlockSize, size - account.m_nFileOffset));
        if (bytes.isEmpty()) {
            // A read error, or the file shrank under us: sending on would
            // leave the client with a corrupt file.
            DropPendingFile(account, QStringLiteral("cannot be read"));
            SendDownloadProgress(id, account);
            return true;
        }
        CNetMessage data(MSG_FILE_TRANSFER);
        data.AddValue(name);
        data.AddValue(FILE_DATA);
        data.AddValue(long(bytes.size()));
        data.AddValue(bytes);
        if (!SendToClient(id, data))
            return true;
        account.m_nFileOffset += bytes.size();
        account.m_nBytesLeft = std::max<qint64>(account.m_nBytesLeft - bytes.size(), 0);
    }

    if (account.m_nFileOffset >= size) {
        // Written over in place while it went out: what the client holds
        // may be part old, part new. It goes again from its start.
        qint64 sizeNow = -1;
        QDateTime timeNow;
        if (!openFileState(*account.m_pFile, sizeNow, timeNow) || sizeNow != size || timeNow != account.m_tmFileTime) {
            account.m_pFile->close();
            account.m_pFile.reset();
            account.m_nFileOffset = 0;
            account.m_nBytesLeft += std::max<qint64>(sizeNow, size);
            AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("Project file %1 changed while it was sent to %2; it is sent again")
                    .arg(path, account.m_strName));
            SendDownloadProgress(id, account);
            return true;
        }
        const QString time = account.m_tmFileTime.toString(TimeFormat);
        account.m_pFile->close();
        account.m_pFile.reset();
        account.m_nFileOffset = 0;
        account.m_pendingFiles.removeFirst();
        if (account.m_pendingFiles.isEmpty())
            account.m_nBytesLeft = 0;
        account.m_tmLastDownload = QDateTime::currentDateTime();
        CNetMessage end = qor::session::fileTransfer(name, FILE_END);
        end.AddValue(time);
        if (!SendToClient(id, end) || !SendPanelStates(id))
            return true;
    }
    SendDownloadProgress(id, account);
    return true;
}

void CFireServerCore::DropPendingFile(CUserAccount& account, const QString& reason)
{
    if (account.m_pendingFiles.isEmpty())
        return;
    const QString path = account.m_pendingFiles.takeFirst();
    account.m_bDownloadIncomplete = true;
    qint64 remaining = QFileInfo(path).size();
    if (account.m_pFile) {
        remaining = account.m_nFileSize - account.m_nFileOffset;
        account.m_pFile->close();
        account.m_pFile.reset();
    }
    account.m_nFileOffset = 0;
    account.m_nBytesLeft = account.m_pendingFiles.isEmpty()
        ? 0
        : std::max<qint64>(account.m_nBytesLeft - std::max<qint64>(remaining, 0), 0);
    AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
        QStringLiteral("Project file %1 %2; it is not sent to %3 before the client asks for its files again")
            .arg(path, reason, account.m_strName));
}

void CFireServerCore::ServeDeviceStream(int id, CUserAccount& account)
{
    // Every record goes out, normal ones too, to every kind of client: a
    // client that logs in again may still hold an alarm that ended while it
    // was away, and only the normal state ends it there. So a normal record
    // goes out only when the panel has told its conditions: before that
    // (a server started afresh, a link that answers again) it would end
    // alarms that stand; the panel's re-report reaches the clients live,
    // and the stream goes again once the learning is over, for what it left
    // out. The group isolations follow the records, so that "0 left" still
    // means the client has everything; while a link is learning that end
    // waits (see m_bStreamHeld).
    // The stream keeps the key of its next record, so records added or
    // removed meanwhile never make it skip or repeat one.
    int examined = 0;
    if (!account.m_bStreamingGroups) {
        auto it = m_mapDevices.lower_bound(account.m_streamNextKey);
        for (; examined < DevicesPerTick && it != m_mapDevices.end(); ++examined, ++it) {
            const CDeviceStatus& device = it->second;
            if (device.m_wStatus == 0 && !ConditionsKnown(device.m_nController)) {
                account.m_bStreamLeftOut = true;
                continue;
            }
            // A failed send ended the login, and with it the stream.
            if (!SendToClient(
                    id, qor::session::deviceState(device, ClientDeviceId(it->first.DeviceId(), device.m_nController))))
                return;
        }
        if (it == m_mapDevices.end()) {
            account.m_bStreamingGroups = true;
            account.m_streamNextKey.Clear();
        } else {
            account.m_streamNextKey = it->first;
        }
    }
    auto group = account.m_bStreamingGroups ? m_mapGroupIsolations.lower_bound(account.m_streamNextKey)
                                            : m_mapGroupIsolations.begin();
    if (account.m_bStreamingGroups) {
        for (; examined < DevicesPerTick && group != m_mapGroupIsolations.end(); ++examined, ++group) {
            if (!SendToClient(id,
                    qor::session::groupEvent(
                        group->second.panel, group->first.DeviceId(), group->second.code, group->second.time)))
                return;
        }
        if (group == m_mapGroupIsolations.end()) {
            account.m_bStreaming = false;
            account.m_bStreamingGroups = false;
            account.m_streamNextKey.Clear();
            account.m_bStreamHeld = AnyLinkLearning();
        } else {
            account.m_streamNextKey = group->first;
        }
    }
    // Counted, not decremented: records that came or went meanwhile never
    // make the count reach 0 before the stream does. A held end counts the
    // table, which goes again once the learning is over.
    std::size_t left = 0;
    if (account.m_bStreamHeld) {
        left = std::max<std::size_t>(m_mapDevices.size() + m_mapGroupIsolations.size(), 1);
    } else if (account.m_bStreaming) {
        left = static_cast<std::size_t>(std::distance(group, m_mapGroupIsolations.end()));
        if (!account.m_bStreamingGroups)
            left += static_cast<std::size_t>(
                std::distance(m_mapDevices.lower_bound(account.m_streamNextKey), m_mapDevices.end()));
    }
    account.m_nDevicesLeft = static_cast<int>(left);
    SendToClient(
        id, qor::session::systemStatus(m_info.m_defaultLink.m_nAddress, SYSEVT_DEVICE_COUNT, account.m_nDevicesLeft));
}

void CFireServerCore::SendQueryRows(int id, CUserAccount& account)
{
    for (int sent = 0; sent < QueryRowsPerTick && !account.m_queryRows.empty(); ++sent) {
        // A row whose send failed stays for the account's next login.
        if (!SendToClient(id, qor::session::syslogRow(account.m_queryRows.front())))
            return;
        account.m_queryRows.pop_front();
    }
}
