#pragma once

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QByteArray>
#include <QHostAddress>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace qortest {

// The whole messages in a stream of received bytes.
inline std::vector<CNetMessage> decodeAll(const QByteArray& bytes)
{
    MessageDecoder decoder;
    decoder.Append(bytes);
    std::vector<CNetMessage> out;
    CNetMessage m;
    while (decoder.Next(m) == MessageDecoder::Result::Message)
        out.push_back(m);
    return out;
}

// A blocking socket from the address that has connected and sent the
// bytes when this returns; -1 on failure.
inline int rawConnect(int port, const QHostAddress& from, const QByteArray& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from.toIPv4Address());
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0
        || (!bytes.isEmpty() && ::send(fd, bytes.constData(), std::size_t(bytes.size()), 0) != bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace qortest
