/*
 * Serves a non-blocking descriptor with two socket notifiers. The read notifier stays on and
 * drains the descriptor into one received() per wakeup, while the write notifier is on only while
 * bytes wait in m_pending. write() tries to flush at once and closes quietly on an error. A later
 * error found by onWritable() or onReadable() goes through fail(), which closes first and then
 * emits failed().
 */
#include "FdChannel.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qor::facp {

FdChannel::FdChannel(int fd, QObject* parent)
    : QObject(parent)
    , m_fd(fd)
{
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // Starts off because a writable descriptor would wake the loop on every pass while nothing
    // waits to be written; writePending() turns it on only when bytes are left over.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
}

FdChannel::~FdChannel()
{
    close();
}

void FdChannel::close()
{
    // A channel already closed by fail() or by a slot makes this a no-op, including the call from
    // the destructor.
    if (m_fd < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    // Bytes not yet written are dropped with the descriptor.
    m_pending.clear();
}

bool FdChannel::write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return false;
    m_pending.append(bytes);
    if (!writePending()) {
        close();
        return false;
    }
    return true;
}

void FdChannel::onWritable()
{
    if (!writePending())
        fail(m_writeError);
}

bool FdChannel::writePending()
{
    while (m_fd >= 0 && !m_pending.isEmpty()) {
        // A partial write removes only the n bytes taken and loops for the rest.
        const ssize_t n = ::write(m_fd, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is full: the rest stays in m_pending and the write notifier, enabled
        // below, resumes the writing later.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Kept for onWritable() to pass to fail(); write() itself only returns false.
        m_writeError = QStringLiteral("write failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (m_fd >= 0)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
    return true;
}

void FdChannel::onReadable()
{
    QByteArray data;
    char buffer[4096];
    QString failure;
    // Reads until the descriptor is drained, so that all bytes of one wakeup go out in a single
    // received().
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // With zero reads not counted as a hang-up, an empty read is treated like no data yet.
        if (n == 0 && !m_zeroReadIsHangup)
            break;
        failure = n == 0 ? QStringLiteral("the line was hung up")
                         : QStringLiteral("read failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        break;
    }
    // Hand out what came before a failure: those bytes were received.
    QPointer<FdChannel> self(this);
    if (!data.isEmpty())
        emit received(data);
    if (self && !failure.isEmpty() && m_fd >= 0)
        fail(failure);
}

void FdChannel::fail(const QString& reason)
{
    // Closing before the emit means slots see a closed channel, and a second error cannot raise
    // failed() again.
    close();
    emit failed(reason);
}

} // namespace qor::facp
