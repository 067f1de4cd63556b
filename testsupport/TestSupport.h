#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace qortest {

// Runs the event loop until pred() holds or the time runs out; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop for the given time.
void spinFor(std::chrono::milliseconds time);

// Writes bytes to a file, creating its folders.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A TCP port that nobody uses just now on any address, for a program a test
// starts with a port of its own (the programs listen on every address, so a
// port another test's connection holds on some other loopback address is no
// use to them). It lies outside the system's ephemeral range
// (/proc/sys/net/ipv4/ip_local_port_range), so no outgoing connection can
// take it before the program listens; 0 when none was found.
quint16 freePort();

// Runs work on a thread of its own and gives it `limit` to end. A FIFO at
// fifo is what a reader of files must not wait on: when work has not ended
// in time, the FIFO's ends are opened for it until it does, so that the
// test can report the wait. True when work ended in time.
bool endsWithoutWaitingOn(
    const QString& fifo, const std::function<void()>& work, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Folder of the built programs and of the sources.
QString binDir();
QString sourceDir();

} // namespace qortest
