#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {

namespace {

QString notRegularText(const QString& path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

QString errnoText(const QString& path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

RegularFileRead readRegularFile(const QString& path, QByteArray& data, QString* error)
{
    data.clear();
    // Without O_NONBLOCK the open of a FIFO itself waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR)
            return RegularFileRead::Missing;
        if (error)
            *error = errnoText(path, why);
        return RegularFileRead::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegularText(path);
        return RegularFileRead::Refused;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = errnoText(path, EIO);
        return RegularFileRead::Refused;
    }
    data = file.readAll();
    return RegularFileRead::Read;
}

bool isRegularFileOrMissing(const QString& path, QString* error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    if (S_ISREG(st.st_mode))
        return true;
    if (error)
        *error = notRegularText(path);
    return false;
}

} // namespace qor
