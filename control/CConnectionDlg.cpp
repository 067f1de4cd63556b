#include "CConnectionDlg.h"

#include "ControlGlobals.h"
#include "FireApiCodes.h"
#include "IFireEventTarget.h"
#include "IQorFireApiCtl.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PlainFileName.h"
#include "TextCut.h"
#include "UsbPrinter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor::proto;
namespace api = qor::fireapi;

// The host reads the public names; the server sends the protocol's.
static_assert(api::EVENT_CONNECTION == SYSEVT_CONNECTION && api::EVENT_PANEL == SYSEVT_PANEL
    && api::EVENT_DOWNLOAD == SYSEVT_DOWNLOAD && api::EVENT_DEVICE_COUNT == SYSEVT_DEVICE_COUNT);
static_assert(api::PANEL_LINK_STOPPED == LINK_STATE_BASE + LINK_DISCONNECTED
    && api::PANEL_LINK_NO_REPLY == LINK_STATE_BASE + LINK_NO_REPLY && api::PANEL_LINK_OK == LINK_STATE_BASE + LINK_OK);
static_assert(api::DEVICE_STATUS_FIRE == DEVICE_STATUS_FIRE && api::DEVICE_STATUS_STARTED == DEVICE_STATUS_STARTED
    && api::DEVICE_STATUS_ACTION == DEVICE_STATUS_ACTION && api::DEVICE_STATUS_FAULT == DEVICE_STATUS_FAULT
    && api::DEVICE_STATUS_ISOLATED == DEVICE_STATUS_ISOLATED && api::DEVICE_STATUS_RELEASED == DEVICE_STATUS_RELEASED);
static_assert(api::DEVICE_START == DEVICE_STATE_START && api::DEVICE_STOP == DEVICE_STATE_STOP
    && api::DEVICE_ISOLATE == DEVICE_STATE_ISOLATE && api::DEVICE_RELEASE == DEVICE_STATE_RELEASE);
static_assert(api::VALUE_BYTES_LIMIT == MAX_VALUE_BYTES && api::MESSAGE_BYTES_LIMIT == MAX_MESSAGE_BYTES);
static_assert(api::DEFAULT_SERVER_PORT == SERVER_PORT);

namespace {

// Downloads in progress are written as ".qordl-<random>.part" beside their
// final place; the file list never names them.
const QLatin1String DownloadPrefix(".qordl-");
const QLatin1String DownloadSuffix(".part");

// Every box of the connection stands on its timer or its receive path, which
// nothing may hold: the box does not wait, and what arrives after it (a fire)
// is raised while it stands.
void showText(const QString& text)
{
    qor::MessageBox(text, qor::fireapi::messageTitle(), qor::MB_OK | qor::MB_MODELESS);
}

bool isDownloadTempName(const QString& name)
{
    return name.startsWith(DownloadPrefix) && name.endsWith(DownloadSuffix);
}

} // namespace

// Counts the callbacks running on the object, so that Dispose from inside
// one of them waits until the outermost has returned.
class CConnectionDlg::CallbackScope
{
public:
    explicit CallbackScope(CConnectionDlg* dlg)
        : m_dlg(dlg)
    {
        ++m_dlg->m_nCallbackDepth;
    }
    ~CallbackScope()
    {
        if (--m_dlg->m_nCallbackDepth == 0 && m_dlg->m_bDisposePending) {
            // The object may be the sender of the signal being handled (its
            // timer): delete it from the event loop. The application owns it
            // until then.
            m_dlg->setParent(QCoreApplication::instance());
            m_dlg->deleteLater();
        }
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    CConnectionDlg* m_dlg;
};

CConnectionDlg::CConnectionDlg(IFireEventTarget* target)
    : m_pEventTarget(target)
{
    m_timer.setInterval(TIMER_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &CConnectionDlg::OnTimer);
}

CConnectionDlg::~CConnectionDlg()
{
    m_timer.stop();
    m_bAutoConnect = false;
    CloseConnection();
    AbandonDownload();
}

bool CConnectionDlg::StartConnection(const QString& server, int port, QObject* parent)
{
    (void)parent; // the window has no parent
    m_strServer = server;
    m_nPort = port;
    m_timer.start();
    return true;
}

void CConnectionDlg::DestroyWindow()
{
    m_bLoggedIn = false;
    m_timer.stop();
    m_bAutoConnect = false;
    CloseConnection();
    AbandonDownload();
}

void CConnectionDlg::Dispose()
{
    DestroyWindow();
    if (m_nCallbackDepth > 0) {
        m_bDisposePending = true;
        return;
    }
    delete this;
}

void CConnectionDlg::SetTimerEnabled(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void CConnectionDlg::SetAutoConnect(bool on)
{
    if (on) {
        // A host that asks again (after a refused login, or while the
        // attempts pause after failing) gets an attempt on the next tick,
        // whatever the pause was.
        m_nTickCount = 0;
        m_nRetryTick = 1;
    }
    m_bAutoConnect = on;
}

void CConnectionDlg::OnTimer()
{
    CallbackScope scope(this);
    try {
        // The count stops at the limit; an attempt is due whenever it has
        // reached the retry tick, so it never misses its turn.
        if (m_nTickCount < TICK_COUNT_LIMIT)
            ++m_nTickCount;
        if (!m_bAutoConnect)
            return;
        Ping();
        if (IsConnected()) {
            // The pause counts from the end of the connection.
            m_nTickCount = 0;
        } else if (!IsConnecting() && m_nTickCount >= m_nRetryTick) {
            if (!OpenConnection(m_strServer, SERVER_PORT))
                ConnectAttemptFailed();
        }
    } catch (const std::exception&) {
        showText(QStringLiteral("On Timer Error"));
    }
}

void CConnectionDlg::OnServerConnect(bool connected)
{
    CallbackScope scope(this);
    m_bLoggedIn = false;
    if (connected)
        SendLogin();
    else
        ConnectAttemptFailed();
}

void CConnectionDlg::ConnectAttemptFailed()
{
    PauseLonger();
    RaiseConnectionCode(api::CONN_CONNECT_FAILED);
}

void CConnectionDlg::PauseLonger()
{
    m_nTickCount = 0;
    m_nRetryTick = m_nRetryTick < MAX_RETRY_TICK ? m_nRetryTick + 1 : MAX_RETRY_TICK;
}

CNetMessage CConnectionDlg::LoginMessage(const QString& user, const QString& password, const QString& kind)
{
    CNetMessage login(MSG_LOGIN);
    login.AddValue(user);
    login.AddValue(password);
    login.AddValue(kind);
    login.AddValue(qor::cutToBuffer(QSysInfo::machineHostName(), COMPUTER_NAME_SIZE));
    return login;
}

void CConnectionDlg::SendLogin()
{
    Send(LoginMessage(m_strUser, m_strPassword, m_strClientKind));
}

void CConnectionDlg::RaiseConnectionCode(long code)
{
    if (m_pEventTarget)
        m_pEventTarget->FireSystemEvent(CSystemEventInfo { 1, api::EVENT_CONNECTION, code });
}

void CConnectionDlg::OnServerDisconnect(int reason)
{
    CallbackScope scope(this);
    m_bLoggedIn = false;
    // A file cut off by the lost connection is not left behind half written.
    AbandonDownload();
    RaiseConnectionCode(reason >= 0 && reason <= 4 ? reason + 1 : long(api::CONN_OTHER_REASON));
}

void CConnectionDlg::OnServerMessage(const CNetMessage& msg)
{
    CallbackScope scope(this);
    try {
        IFireEventTarget* target = m_pEventTarget;
        switch (msg.GetId()) {
        case MSG_LOGIN_REPLY: {
            QString result;
            msg.GetValue(0, result);
            if (result == QLatin1String(LOGIN_CONNECTED)) {
                m_bLoggedIn = true;
                // A connection lost from here is tried again on the next
                // tick.
                m_nRetryTick = 1;
                m_strRefusalReason.clear();
                RaiseConnectionCode(api::CONN_CONNECTED);
                if (m_strClientKind != QLatin1String("QorClient")) {
                    QString list;
                    BuildClientFileList(qor::fireapi::clientProjectFolder(), QStringLiteral("*.*"), list);
                    // A list over the wire's limit for one value would end
                    // the connection at every login, and the project would
                    // never come: an empty list asks for every file.
                    if (list.toUtf8().size() > MAX_VALUE_BYTES) {
                        list.clear();
                        showText(QStringLiteral("The client project folder holds too many files to list them to "
                                                "the server: the whole project is downloaded again."));
                    }
                    CNetMessage sync(MSG_FILE_SYNC_REQUEST);
                    sync.AddValue(int(1));
                    sync.AddValue(int(1));
                    sync.AddValue(list);
                    Send(sync);
                }
            } else if (result == QLatin1String(LOGIN_REFUSED)) {
                m_bLoggedIn = false;
                // The host asks for the reason when it is told of the
                // refusal, and tells its user (on standard error when
                // nobody sees its box).
                m_strRefusalReason.clear();
                msg.GetValue(1, m_strRefusalReason);
                // An older server sends no kind: its refusals count as about
                // the credentials, as they always did.
                int kind = LOGIN_REFUSAL_CREDENTIALS;
                msg.GetValue(2, kind);
                if (kind == LOGIN_REFUSAL_MOMENT) {
                    // Busy, an account still online: the same login may
                    // be taken later, and nobody need type it again. The
                    // control goes on trying, each such refusal pausing
                    // it a second longer, as a failed attempt does.
                    PauseLonger();
                    RaiseConnectionCode(api::CONN_LOGIN_REFUSED_FOR_NOW);
                } else {
                    // Off before the event: a host that asks to connect
                    // again from its handler keeps its request.
                    m_bAutoConnect = false;
                    RaiseConnectionCode(api::CONN_LOGIN_REFUSED);
                }
            }
            break;
        }
        case MSG_FILE_TRANSFER:
            HandleFileTransfer(msg);
            break;
        case MSG_TEXT: {
            QString text;
            msg.GetValue(0, text);
            showText(text);
            break;
        }
        case MSG_DEVICE_STATE: {
            CDeviceEventInfo info;
            msg.GetValue(0, info.nControllerId);
            msg.GetValue(1, info.strDeviceId);
            msg.GetValue(2, info.strDescription);
            msg.GetValue(3, info.nStatus);
            msg.GetValue(4, info.strDeviceTypeName);
            msg.GetValue(5, info.strZoneDescription);
            msg.GetValue(6, info.strDeviceLoopCode);
            msg.GetValue(7, info.nDevProperty);
            if (target)
                target->FireDeviceEvent(info);
            break;
        }
        case MSG_SYSTEM_STATUS: {
            CSystemEventInfo info;
            msg.GetValue(0, info.nControllerId);
            msg.GetValue(1, info.nEventType);
            msg.GetValue(2, info.lValue);
            if (target)
                target->FireSystemEvent(info);
            break;
        }
        case MSG_COMMAND_RESULT: {
            short id = 0;
            QString text;
            long result = 0;
            msg.GetValue(0, id);
            msg.GetValue(1, text);
            msg.GetValue(2, result);
            if (target)
                target->FireCommandEvent(id, text, result);
            break;
        }
        case MSG_SYSLOG_ROW: {
            QString user, action, content, controller, atime;
            msg.GetValue(0, user);
            msg.GetValue(1, action);
            msg.GetValue(2, content);
            msg.GetValue(3, controller);
            msg.GetValue(4, atime);
            if (target)
                target->FireSyslogEvent(user, action, content, controller, atime);
            break;
        }
        case MSG_BEAM_INFO: {
            QString content;
            msg.GetValue(0, content);
            if (target)
                target->FireBeamInformationEvent(content);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
        showText(QStringLiteral("On DataFile"));
    }
}

void CConnectionDlg::HandleFileTransfer(const CNetMessage& msg)
{
    QString name, kind;
    msg.GetValue(0, name);
    msg.GetValue(1, kind);
    if (kind == QLatin1String(FILE_BEGIN)) {
        if (!qor::IsPlainFileName(name))
            return;
        AbandonDownload();
        m_hDownloadFile = CreateDownloadFile(QDir(qor::fireapi::clientProjectFolder()).filePath(name));
        if (m_hDownloadFile)
            m_strDownloadName = name;
        return;
    }
    const bool current = m_hDownloadFile && name == m_strDownloadName;
    if (kind == QLatin1String(FILE_DATA) && current) {
        long count = 0;
        msg.GetValue(2, count);
        QByteArray block;
        msg.GetValue(3, block);
        // Never more than the block holds, whatever the count says.
        const qint64 n = std::clamp<qint64>(count, 0, block.size());
        if (n > 0
            && (!m_hDownloadFile->seek(m_hDownloadFile->size()) || m_hDownloadFile->write(block.constData(), n) != n
                || !m_hDownloadFile->flush())) {
            // A file that lost a block is worthless: drop it.
            AbandonDownload();
        }
        return;
    }
    if (kind == QLatin1String(FILE_END) && current) {
        QString timeText;
        msg.GetValue(2, timeText);
        FinishDownload(timeText);
        return;
    }
    AbandonDownload();
}

std::unique_ptr<QFile> CConnectionDlg::CreateDownloadFile(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    const QString error = CreateDirectories(path.contains(QLatin1Char('/')) ? folder : QString());
    if (!error.isEmpty()) {
        showText(error);
        return nullptr;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString temp = QDir(folder).filePath(
            DownloadPrefix + QString::number(QRandomGenerator::global()->generate64(), 16) + DownloadSuffix);
        auto file = std::make_unique<QFile>(temp);
        errno = 0;
        // NewOnly: never takes over a file that is already there.
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const int error = errno != 0 ? errno : EIO;
            if (error == EEXIST)
                continue;
            showText(GetLastErrorText(error));
            return nullptr;
        }
        return file;
    }
    showText(GetLastErrorText(EEXIST));
    return nullptr;
}

void CConnectionDlg::AbandonDownload()
{
    if (m_hDownloadFile) {
        const QString temp = m_hDownloadFile->fileName();
        m_hDownloadFile->close();
        m_hDownloadFile.reset();
        QFile::remove(temp);
    }
    m_strDownloadName.clear();
}

void CConnectionDlg::FinishDownload(const QString& timeText)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const QByteArray text = timeText.toLatin1();
    const bool parsed
        = std::sscanf(text.constData(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) == 6;
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    m_hDownloadFile->flush();
    if (parsed && time.isValid()) {
        m_hDownloadFile->setFileTime(time, QFileDevice::FileModificationTime);
        m_hDownloadFile->setFileTime(time, QFileDevice::FileAccessTime);
    }
    const QString temp = m_hDownloadFile->fileName();
    const QString target = QDir(QFileInfo(temp).path()).filePath(m_strDownloadName);
    m_hDownloadFile->close();
    m_hDownloadFile.reset();
    m_strDownloadName.clear();
    std::error_code ec;
    // Replaces an older copy in one step: a reader sees the old file or the
    // new one, never a part.
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        QFile::remove(temp);
        showText(GetLastErrorText(ec.value()));
    }
}

QString CConnectionDlg::CreateDirectories(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("Can't create NULL Directory");
    if (DirectoryExists(folder))
        return {};
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
    if (ec)
        return GetLastErrorText(ec.value());
    if (!DirectoryExists(folder))
        return GetLastErrorText(ENOTDIR);
    return {};
}

bool CConnectionDlg::DirectoryExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

QString CConnectionDlg::GetLastErrorText(int errorCode)
{
    return QStringLiteral("ErrorCode:%1(%2) ErrorMsg:%3")
        .arg(errorCode)
        .arg(QString::number(static_cast<unsigned>(errorCode), 16).toUpper())
        .arg(QString::fromLocal8Bit(std::strerror(errorCode)));
}

void CConnectionDlg::BuildClientFileList(const QString& folder, const QString& pattern, QString& out)
{
    // "*.*" names every file, as it does on the server's side.
    const QString filter = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    const QFileInfoList entries
        = QDir(folder).entryInfoList({ filter }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (isDownloadTempName(entry.fileName()))
            continue;
        out += entry.fileName().toLower();
        out += QLatin1Char('@');
        out += entry.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        out += QLatin1Char('#');
    }
}

int CConnectionDlg::FindUsbPrinter(int n)
{
    QString path;
    switch (qor::lookUpUsbPrinter(n, &path)) {
    case qor::UsbPrinterLookup::NotFound:
        return PRINTER_NOT_FOUND;
    case qor::UsbPrinterLookup::NotADevice:
        return PRINTER_NOT_A_DEVICE;
    case qor::UsbPrinterLookup::Found:
        break;
    }
    m_szPrinterPath = qor::cutToBuffer(path, PRINTER_PATH_SIZE);
    return PRINTER_FOUND;
}

int CConnectionDlg::FindFirstUsbPrinter()
{
    for (int n = 0; n < MAX_PRINTERS; ++n)
        if (FindUsbPrinter(n) == PRINTER_FOUND)
            return 0;
    return 1;
}

bool CConnectionDlg::PrintText(const QString& text)
{
    if (FindFirstUsbPrinter() != 0)
        return false;
    const int fd
        = ::open(QFile::encodeName(m_szPrinterPath).constData(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Carriage return, printer reset (ESC @), line feed; twice.
    static const char lineEnd[] = { '\r', '\x1b', '@', '\n' };
    QByteArray bytes = text.toUtf8();
    bytes.append(lineEnd, sizeof lineEnd);
    bytes.append(lineEnd, sizeof lineEnd);
    // A printer that is off or out of paper must not hold the host: the
    // whole write gets at most PRINT_TIME_LIMIT_MS.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + PRINT_TIME_LIMIT_MS;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            break;
        pollfd pfd { fd, POLLOUT, 0 };
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0)
            break;
    }
    ::close(fd);
    return written == bytes.size();
}
