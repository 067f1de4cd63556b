/*
 * Opens a pseudo-terminal pair, puts the slave in raw mode and publishes its path through a
 * symbolic link, so that a program expecting a serial device can open the link while the master is
 * served through an FdChannel. open first closes any earlier pair, then builds the new one step by
 * step, closing every descriptor made so far when a step fails. The members are set only after
 * every step has succeeded, so a failed open leaves the object closed. close takes things down in
 * order: the link, then the channel, then the slave descriptor.
 */
#include "PseudoTerminal.h"

#include "FdChannel.h"
#include "SerialDevice.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qor::facp {

namespace {
QString errnoText()
{
    // strerror reads errno as it stands at the call, so a caller that must close descriptors first
    // saves this text before closing them.
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

PseudoTerminal::PseudoTerminal() = default;

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(const QString& linkPath, QString* error)
{
    // Closing first lets open be called again on a live object; the old link is removed before a
    // new one can take its place.
    close();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Checked before anything is created, so refusing a regular file at the path costs no
    // descriptors.
    const QFileInfo existing(linkPath);
    if (existing.exists() && !existing.isSymLink())
        return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath));

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return fail(QStringLiteral("posix_openpt: %1").arg(errnoText()));
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        const QString text = errnoText();
        ::close(master);
        return fail(QStringLiteral("cannot unlock the pseudo-terminal: %1").arg(text));
    }
    char name[256] = {};
    // ptsname_r writes into the local buffer rather than a shared static one; the zeroed buffer
    // keeps the name terminated.
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return fail(QStringLiteral("ptsname: %1").arg(errnoText()));
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QString configureError;
    if (slave < 0 || !SerialDevice::makeRaw(slave, &configureError)) {
        // errno is used only when the open itself failed; when makeRaw failed, its own message is
        // reported instead.
        const QString text = slave < 0 ? errnoText() : configureError;
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return fail(QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(name), text));
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    const QByteArray link = QFile::encodeName(linkPath);
    // Anything other than a symbolic link was refused above, so unlink here can only remove an old
    // link.
    if (existing.isSymLink())
        ::unlink(link.constData());
    if (::symlink(name, link.constData()) != 0) {
        const QString text = errnoText();
        ::close(slave);
        ::close(master);
        return fail(QStringLiteral("cannot link %1 to %2: %3").arg(linkPath, QString::fromLocal8Bit(name), text));
    }
    m_slaveFd = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    m_linkPath = linkPath;
    m_channel = std::make_unique<FdChannel>(master);
    return true;
}

void PseudoTerminal::close()
{
    if (!m_linkPath.isEmpty()) {
        // The link is removed only while it still points at this slave, so a link that something
        // else has since pointed elsewhere is left in place.
        if (QFileInfo(m_linkPath).symLinkTarget() == m_slavePath)
            ::unlink(QFile::encodeName(m_linkPath).constData());
        m_linkPath.clear();
    }
    m_channel.reset();
    if (m_slaveFd >= 0) {
        ::close(m_slaveFd);
        m_slaveFd = -1;
    }
    m_slavePath.clear();
}

} // namespace qor::facp
