#pragma once

// The figures every benchmark prints and the clock and options they share;
// nothing here needs the server, so the client and designer benchmarks use
// it too.

#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Nanoseconds since the program started.
inline qint64 nowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

// The number given as --name N (or --name=N) on the command line, else
// fallback.
inline int intOption(const char* name, int fallback)
{
    bool ok = false;
    const int value = qor::optionValue(QCoreApplication::arguments(), QString::fromLatin1(name)).toInt(&ok);
    return ok ? value : fallback;
}

// A count or time that only means something above zero: the option when it
// is one, else the fallback.
inline int positiveOption(const char* name, int fallback)
{
    const int value = intOption(name, fallback);
    return value > 0 ? value : fallback;
}

// The machine's load average, for reading the figures that follow.
inline void printLoadAverage(const char* what)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    const QByteArray load = file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : "?";
    std::printf("%s: load average %s\n", what, load.constData());
    std::fflush(stdout);
}

// A line of /proc/PID/status in megabytes (VmRSS, VmHWM), of this process
// when pid is 0; -1 when it cannot be read.
inline double statusMegabytes(const char* field, qint64 pid = 0)
{
    QFile file(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct Stats {
    double median = 0, p95 = 0, p99 = 0, max = 0, min = 0;
};

// Milliseconds of the nanosecond samples.
inline Stats statsMs(std::vector<qint64> samples)
{
    Stats s;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        const std::size_t i = std::min(samples.size() - 1, std::size_t(q * double(samples.size() - 1) + 0.5));
        return double(samples[i]) / 1e6;
    };
    s.min = double(samples.front()) / 1e6;
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = double(samples.back()) / 1e6;
    return s;
}

inline void figure(const char* what, double value, const char* unit, const char* target = nullptr)
{
    if (target)
        std::printf("%-48s %12.3f %-8s (target %s)\n", what, value, unit, target);
    else
        std::printf("%-48s %12.3f %s\n", what, value, unit);
    std::fflush(stdout);
}

// Times `runs` calls of work after `warmup` untimed ones (to fill caches):
// the first timed run, the median and the slowest, in milliseconds.
struct Timing {
    double first = 0, median = 0, slowest = 0;
};

inline Timing timeRuns(const std::function<void()>& work, int runs, int warmup = 0)
{
    for (int i = 0; i < warmup; ++i)
        work();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Timing f;
    if (ms.empty())
        return f;
    f.first = ms.front();
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.slowest = ms.back();
    return f;
}

} // namespace bench
