/*
 * Routes SIGINT, SIGTERM and SIGHUP through one socket pair shared by the whole process. The
 * signal handler writes a byte to the pair, and a notifier on the reading end calls the callback
 * from the event loop.
 */
#include "EndSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace qor {

namespace {

// Made on the first call and kept for the life of the process, so later calls reuse it.
int g_signalPipe[2] = { -1, -1 };

void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

QSocketNotifier* catchEndSignals(QObject* parent, std::function<void()> onSignal)
{
    // A signal handler may only write a byte; the event loop does the rest.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return nullptr;
    struct sigaction action {
    };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(sig, &action, nullptr);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [onSignal = std::move(onSignal)] {
        char byte = 0;
        // Reading the byte empties the socket, so the notifier does not fire again for the same
        // signal.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (onSignal)
            onSignal();
    });
    return notifier;
}

} // namespace qor
