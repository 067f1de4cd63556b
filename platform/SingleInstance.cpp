#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace qor {

namespace {

// A request line is short; anything longer is not one of ours.
constexpr qsizetype MaxRequestBytes = 64;

QString defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString lockPath(const QString& name, const QString& folder)
{
    return QDir(folder.isEmpty() ? defaultFolder() : folder).filePath(name + QStringLiteral(".lock"));
}

} // namespace

qint64 runningInstance(const QString& name, const QString& folder)
{
    qint64 pid = 0;
    QString host, application;
    if (!QLockFile(lockPath(name, folder)).getLockInfo(&pid, &host, &application) || pid <= 0)
        return 0;
    // The runtime folder is this machine's own; a process of another user
    // that holds it (EPERM) is alive all the same.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM ? pid : 0;
}

bool localServerExists(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    // Connecting to a local socket finishes inside connectToServer unless the
    // server's backlog is full, which still means a server is there.
    const bool exists
        = socket.state() == QLocalSocket::ConnectedState || socket.state() == QLocalSocket::ConnectingState;
    socket.abort();
    return exists;
}

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_folder(folder.isEmpty() ? defaultFolder() : folder)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(socketPath());
    }
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".sock"));
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath(m_name, m_folder));
    // Only a dead holder makes a lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        m_request = new QLocalSocket(this);
        m_request->connectToServer(socketPath());
        // When the running instance is still starting and not listening yet,
        // the request is lost; this start ends all the same.
        if (m_request->state() != QLocalSocket::UnconnectedState) {
            m_request->write(ShowRequest);
            m_request->flush();
            m_request->disconnectFromServer();
        }
        return false;
    }
    // The lock is ours, so a socket file left behind is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(socketPath())) {
        // Without the server later starts cannot reach this one, but the lock
        // still keeps them from running a second time.
        qWarning("Cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_server->errorString()));
    }
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->peek(MaxRequestBytes);
            if (request.startsWith(ShowRequest)) {
                socket->readAll();
                socket->disconnectFromServer();
                emit showRequested();
            } else if (request.size() >= MaxRequestBytes || request.contains('\n')) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
}

} // namespace qor
