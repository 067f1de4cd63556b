#include "RegularFile.h"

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

int openFlags(QIODevice::OpenMode mode)
{
    // Without O_NONBLOCK the open of a FIFO itself waits for a peer; it
    // changes nothing for a regular file.
    int flags = O_NONBLOCK | O_CLOEXEC;
    if (!(mode & QIODevice::WriteOnly))
        return flags | O_RDONLY;
    flags |= ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | O_CREAT;
    return (mode & QIODevice::Append) ? flags | O_APPEND : flags;
}

} // namespace

RegularFileRead openRegularFile(
    const QString& path, QFile& file, QIODevice::OpenMode mode, QString* error, LinkRule links)
{
    file.close();
    const int flags = openFlags(mode) | (links == LinkRule::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0) {
        const int why = errno;
        if (why == ELOOP && links == LinkRule::Refuse) {
            if (error)
                *error = notRegularText(path);
            return RegularFileRead::Refused;
        }
        // A writer makes a missing file: for it a missing folder is an error.
        if ((why == ENOENT || why == ENOTDIR) && !(mode & QIODevice::WriteOnly))
            return RegularFileRead::Missing;
        if (error) {
            // A FIFO without a reader refuses a writer (ENXIO), a folder
            // any writer.
            *error = why == ENXIO || why == EISDIR ? notRegularText(path) : errnoText(path, why);
        }
        return RegularFileRead::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegularText(path);
        return RegularFileRead::Refused;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = errnoText(path, EIO);
        return RegularFileRead::Refused;
    }
    return RegularFileRead::Read;
}

RegularFileRead readRegularFile(const QString& path, QByteArray& data, QString* error)
{
    data.clear();
    QFile file;
    const RegularFileRead opened = openRegularFile(path, file, QIODevice::ReadOnly, error);
    if (opened == RegularFileRead::Read)
        data = file.readAll();
    return opened;
}

} // namespace qor
