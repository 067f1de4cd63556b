#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <unistd.h>
#include <utility>

namespace qortest {

namespace {

// Runs the event loop for a few milliseconds, never past the deadline: what
// comes is handled as it comes, and the thread sleeps while nothing does (a
// loop that only polls would take a core from the programs a test starts).
void runSlice(const QDeadlineTimer& deadline)
{
    QEventLoop loop;
    const qint64 left = deadline.remainingTime();
    QTimer::singleShot(left < 0 ? 5 : std::clamp<qint64>(left, 1, 5), &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        runSlice(deadline);
    }
    return true;
}

void spinFor(std::chrono::milliseconds time)
{
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired())
        runSlice(deadline);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

#ifndef QORFIRE_BIN_DIR_FALLBACK
#define QORFIRE_BIN_DIR_FALLBACK ""
#endif

QString binDir()
{
    const QByteArray env = qgetenv("QORFIRE_BIN_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(QORFIRE_BIN_DIR_FALLBACK);
}

QString sourceDir()
{
    return QStringLiteral(QORFIRE_SOURCE_DIR_FALLBACK);
}

namespace {

// The ports the system hands out to outgoing connections (and to a listen on
// port 0); the Linux default when the file cannot be read.
std::pair<int, int> ephemeralPorts()
{
    const QList<QByteArray> bounds
        = readFile(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range")).simplified().split(' ');
    bool lowOk = false;
    bool highOk = false;
    const int low = bounds.value(0).toInt(&lowOk);
    const int high = bounds.value(1).toInt(&highOk);
    if (!lowOk || !highOk || low > high)
        return { 32768, 60999 };
    return { low, high };
}

} // namespace

quint16 freePort()
{
    // A port of the ephemeral range could be taken by any outgoing
    // connection between the choice and the program's listen: the port is
    // chosen outside it, among those no program binds without asking.
    const auto [low, high] = ephemeralPorts();
    constexpr int first = 1024;
    constexpr int last = 65535;
    const int below = std::max(0, low - first);
    const int above = std::max(0, last - high);
    if (below + above == 0)
        return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int pick = int(QRandomGenerator::global()->bounded(below + above));
        const int port = pick < below ? first + pick : high + 1 + (pick - below);
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, quint16(port)))
            return quint16(port);
    }
    return 0;
}

bool endsWithoutWaitingOn(const QString& fifo, const std::function<void()>& work, std::chrono::milliseconds limit)
{
    auto running = std::async(std::launch::async, work);
    if (running.wait_for(limit) == std::future_status::ready) {
        running.get();
        return true;
    }
    // A reader waits for a writer and a writer for a reader: both are
    // given, the read end held until the work is over so that no write of
    // it meets a pipe nobody reads.
    const QByteArray name = QFile::encodeName(fifo);
    const int readEnd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int writeEnd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    if (readEnd >= 0)
        ::close(readEnd);
    running.get();
    return false;
}

} // namespace qortest
