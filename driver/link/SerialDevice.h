#pragma once

#include <QString>

namespace qor::facp {

// The serial devices of the panel links.
class SerialDevice
{
public:
    // Device of serial port n: the path in the environment variable
    // QORFIRE_COM<n>, else /dev/ttyS<n-1>.
    static QString pathOfPort(int port);

    // Opens a terminal device for the link: non-blocking, not the
    // controlling terminal, raw 8N1 at 9600 baud, receiver on, modem lines
    // ignored, input flushed. Gives the descriptor, or -1 with the reason in
    // `error` when the device cannot be opened or is no terminal.
    static int open(const QString& path, QString* error);

    // Puts a terminal into the raw mode of the link.
    static bool makeRaw(int fd, QString* error);
};

} // namespace qor::facp
