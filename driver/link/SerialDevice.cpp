/*
 * Finds the device path of a numbered serial port and opens it as a raw 9600-baud terminal for a
 * panel link. open() calls makeRaw() and closes the descriptor itself when configuring fails, so a
 * caller gets either a configured descriptor or -1 with a reason.
 */
#include "SerialDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qor::facp {

namespace {
QString errnoText()
{
    // Reads errno at the moment of the call, so it must run right after the failing system call,
    // before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

QString SerialDevice::pathOfPort(int port)
{
    const QByteArray name = QByteArrayLiteral("QORFIRE_COM") + QByteArray::number(port);
    const QByteArray env = qgetenv(name.constData());
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // Port numbers count from 1 and device names from 0, so port 1 gives /dev/ttyS0 unless
    // QORFIRE_COM1 is set and not empty.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

bool SerialDevice::makeRaw(int fd, QString* error)
{
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        if (error)
            *error = QStringLiteral("not a serial device: %1").arg(errnoText());
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // One stop bit, no parity and no hardware flow control; cfmakeraw has already chosen 8-bit
    // characters, so the line ends up 8N1.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A read of 0 bytes then means the line hung up, never "no data yet".
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        if (error)
            *error = QStringLiteral("cannot configure the line: %1").arg(errnoText());
        return false;
    }
    return true;
}

int SerialDevice::open(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, errnoText());
        return -1;
    }
    if (!makeRaw(fd, error)) {
        ::close(fd);
        return -1;
    }
    // Whatever a panel sent before this open belongs to no request of ours.
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

} // namespace qor::facp
