#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qortest {

// A peer that takes nothing the server sends it until the test says so: a
// plain socket with a small receive buffer and no event loop behind it, so
// what the server writes piles up on the server's side.
class StalledPeer
{
public:
    // Connects to the loopback address at port, from `from` (another
    // address of 127.0.0.0/8) when given.
    explicit StalledPeer(quint16 port, const QHostAddress& from = {})
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        // Before the connect, so the window the peer offers stays small.
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (!from.isNull()) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from.toIPv4Address());
            ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~StalledPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StalledPeer(const StalledPeer&) = delete;
    StalledPeer& operator=(const StalledPeer&) = delete;

    bool connected() const { return m_connected; }

    // Sends all of bytes (the server reads them as the test's event loop
    // runs; a large block may need the loop to run in between).
    qint64 send(const QByteArray& bytes)
    {
        const ssize_t n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        return n < 0 ? -1 : qint64(n);
    }

    // Takes what has arrived by now; the bytes taken.
    qint64 drain()
    {
        qint64 total = 0;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                return total;
            }
            total += n;
        }
    }

    // The server closed or cut the connection (what it sent before is
    // taken on the way).
    bool ended()
    {
        drain();
        return m_ended;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_ended = false;
};

} // namespace qortest
