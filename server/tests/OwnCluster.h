#pragma once

// A PostgreSQL cluster a test stops, starts or freezes, so that no other
// test is disturbed.

#include "DataSource.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace coretest {

// A PostgreSQL cluster of the test's own (scripts/pgcluster.sh), so that
// stopping it disturbs no other test.
class OwnCluster
{
public:
    OwnCluster()
        : m_helper(qEnvironmentVariable("QORFIRE_TEST_PGCLUSTER"))
    {
        if (m_helper.isEmpty())
            return;
        const QStringList made = run({ QStringLiteral("new") }).trimmed().split(QLatin1Char('\t'));
        if (made.size() == 2) {
            m_dir = made[0];
            m_source = coretest::postgresSource(made[1]);
        }
    }
    ~OwnCluster()
    {
        if (!m_dir.isEmpty())
            run({ QStringLiteral("remove"), m_dir });
    }
    bool available() const { return !m_helper.isEmpty(); }
    bool made() const { return !m_dir.isEmpty(); }
    const QString& dir() const { return m_dir; }
    const qor::DataSource& source() const { return m_source; }
    bool stop() { return run({ QStringLiteral("stop"), m_dir }, true).isNull() == false; }
    bool start() { return run({ QStringLiteral("start"), m_dir }, true).isNull() == false; }

private:
    // The helper's output; a null text when it failed.
    QString run(const QStringList& args, bool quiet = false)
    {
        QProcess process;
        process.start(m_helper, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            ADD_FAILURE() << qPrintable(m_helper) << " " << qPrintable(args.join(' ')) << ": "
                          << process.readAllStandardError().constData();
            return QString();
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        return quiet && out.isNull() ? QStringLiteral("") : out;
    }

    QString m_helper;
    QString m_dir;
    qor::DataSource m_source;
};

// The processes of a cluster stopped as a hung host's would be: they keep
// their connections and answer nothing, until thawed.
class FrozenCluster
{
public:
    explicit FrozenCluster(const QString& clusterDir)
    {
        QFile pidFile(clusterDir + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        if (postmaster <= 0)
            return;
        m_pids.push_back(postmaster);
        const QDir proc(QStringLiteral("/proc"));
        for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // "pid (name) state ppid ...": the name may hold blanks.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toInt() == postmaster)
                m_pids.push_back(pid_t(entry.toInt()));
        }
        for (pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
    }
    ~FrozenCluster() { thaw(); }
    bool frozen() const
    {
        std::lock_guard lock(m_mutex);
        return !m_pids.empty();
    }
    void thaw()
    {
        {
            std::lock_guard lock(m_mutex);
            for (pid_t pid : m_pids)
                ::kill(pid, SIGCONT);
            m_pids.clear();
            m_thawed.notify_all();
        }
        if (m_watchdog.joinable())
            m_watchdog.join();
    }
    // Thaws the cluster after `limit` unless the test did before, so that a
    // test whose own thread waits on the cluster fails instead of hanging;
    // overran() then tells.
    void thawAfter(std::chrono::milliseconds limit)
    {
        m_watchdog = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (m_thawed.wait_for(lock, limit, [this] { return m_pids.empty(); }))
                return;
            m_overran = true;
            for (pid_t pid : m_pids)
                ::kill(pid, SIGCONT);
            m_pids.clear();
        });
    }
    bool overran() const
    {
        std::lock_guard lock(m_mutex);
        return m_overran;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_thawed;
    std::thread m_watchdog;
    std::vector<pid_t> m_pids;
    bool m_overran = false;
};

} // namespace coretest
