#include "CSyslogRS.h"
#include "CoreDatabase.h"
#include "MessageIds.h"
#include "SessionTestSupport.h"
#include "TestSupport.h"
#include "TickCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor::proto;
using namespace sessiontest;

namespace {

// A file whose reads, or whose positioning, fail: a disk error while a
// project file is being sent.
class BrokenFile : public QFile
{
public:
    enum class Fault { Read, Seek };
    BrokenFile(const QString& path, Fault fault)
        : QFile(path)
        , m_fault(fault)
    {
    }
    bool seek(qint64 pos) override { return m_fault == Fault::Seek ? false : QFile::seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return m_fault == Fault::Read ? -1 : QFile::readData(data, maxSize);
    }

private:
    Fault m_fault;
};

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// One line per message, short enough to compare whole ticks.
QStringList summary(const std::vector<CNetMessage>& messages)
{
    QStringList out;
    for (const CNetMessage& m : messages) {
        QString a, b;
        switch (m.GetId()) {
        case MSG_FILE_TRANSFER: {
            m.GetValue(0, a);
            m.GetValue(1, b);
            QString line = b + QLatin1Char(' ') + a;
            if (b == QLatin1String(FILE_DATA)) {
                long count = 0;
                m.GetValue(2, count);
                line += QStringLiteral(" %1").arg(count);
            }
            out << line;
            break;
        }
        case MSG_SYSTEM_STATUS: {
            short panel = 0, type = 0;
            long value = 0;
            m.GetValue(0, panel);
            m.GetValue(1, type);
            m.GetValue(2, value);
            out << QStringLiteral("status %1/%2/%3").arg(panel).arg(type).arg(value);
            break;
        }
        case MSG_DEVICE_STATE:
            m.GetValue(1, a);
            out << QStringLiteral("device ") + a;
            break;
        case MSG_SYSLOG_ROW:
            m.GetValue(2, a);
            out << QStringLiteral("row ") + a;
            break;
        default:
            out << QStringLiteral("message %1").arg(m.GetId());
            break;
        }
    }
    return out;
}

QByteArray dataOf(const std::vector<CNetMessage>& messages)
{
    QByteArray bytes;
    for (const CNetMessage& m : messages) {
        QString kind;
        m.GetValue(1, kind);
        if (m.GetId() == MSG_FILE_TRANSFER && kind == QLatin1String(FILE_DATA)) {
            QByteArray block;
            m.GetValue(3, block);
            bytes += block;
        }
    }
    return bytes;
}

class Timer : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        addAccount(QStringLiteral("mon"), QStringLiteral("pw"), QStringLiteral("Local"), 1);
        addAccount(QStringLiteral("api"), QStringLiteral("pw"), QStringLiteral("QorAPI"), 1);
        addAccount(QStringLiteral("rem"), QStringLiteral("pw"), QStringLiteral("Remote"), 0);
        core->m_mapPanelState[3] = 0x105;
        core->SetClock([this] { return qor::monotonicMs() + clockOffsetMs; });
    }

    // The core's clock runs this far ahead of the real one.
    qint64 clockOffsetMs = 0;

    QString projectFile(const QString& name) const { return QDir(core->m_strProjectFolder).filePath(name); }

    void writeProjectFile(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(qortest::writeFile(projectFile(name), bytes));
    }

    QString timeOf(const QString& name) const
    {
        return QFileInfo(projectFile(name)).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    static CNetMessage fileSyncRequest(const QString& list = QString())
    {
        CNetMessage m(MSG_FILE_SYNC_REQUEST);
        m.AddValue(1);
        m.AddValue(1);
        m.AddValue(list);
        return m;
    }

    // A request carried out at once: the last one is long enough ago.
    std::vector<CNetMessage> requestFiles(TestClient& client, const QString& list = QString())
    {
        clockOffsetMs += CFireServerCore::MinFileSyncIntervalMs;
        client.send(fileSyncRequest(list));
        EXPECT_TRUE(client.sync());
        return client.take();
    }

    std::vector<CNetMessage> tick(TestClient& client)
    {
        core->OnTimer();
        EXPECT_TRUE(client.sync());
        return client.take();
    }

    void addDevices(int count, int everyNth)
    {
        for (int i = 0; i < count; ++i) {
            CDeviceStatus device;
            device.m_nController = 3;
            const QString id = QStringLiteral("%1%2")
                                   .arg(i / 100 + 1, 3, 10, QLatin1Char('0'))
                                   .arg(i % 100 * 100 + 1, 5, 10, QLatin1Char('0'));
            device.m_wStatus = (i % everyNth == 0) ? DEVICE_STATUS_FIRE : DEVICE_STATUS_NORMAL;
            core->m_mapDevices[DeviceKey(id, 3)] = device;
        }
    }

    CUserAccount* account(const char* name) const { return core->m_info.FindUser(QString::fromUtf8(name)); }
};

TEST_F(Timer, FilesAreSentInBlocksOfTenPerTick)
{
    const struct {
        qint64 size;
        std::vector<QStringList> ticks; // after the request
    } cases[] = {
        { 0, { { "FileBegin f.bin" }, { "FileEnd f.bin", "status 3/2/261", "status 1/3/0" } } },
        { 409600,
            { { "FileBegin f.bin" },
                QStringList(10, "FileData f.bin 40960")
                    + QStringList { "FileEnd f.bin", "status 3/2/261", "status 1/3/0" } } },
        { 409601,
            { { "FileBegin f.bin" }, QStringList(10, "FileData f.bin 40960") + QStringList { "status 1/3/1" },
                { "FileData f.bin 1", "FileEnd f.bin", "status 3/2/261", "status 1/3/0" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = pattern(c.size);
        writeProjectFile(QStringLiteral("F.bin"), bytes);
        auto client = loggedInClient("mon", "pw");
        // Announced in whole kilobytes rounded up: never 0 while a file is due.
        EXPECT_EQ(summary(requestFiles(*client)),
            QStringList { QStringLiteral("status 1/3/%1").arg(std::max<qint64>((c.size + 1023) >> 10, 1)) });
        std::vector<CNetMessage> all;
        for (const QStringList& expected : c.ticks) {
            auto messages = tick(*client);
            EXPECT_EQ(summary(messages), expected);
            all.insert(all.end(), messages.begin(), messages.end());
        }
        EXPECT_EQ(dataOf(all), bytes);
        // The end carries the server file's time.
        for (const CNetMessage& m : all) {
            QString kind, time;
            m.GetValue(1, kind);
            m.GetValue(2, time);
            if (kind == QLatin1String(FILE_END)) {
                EXPECT_EQ(time, timeOf(QStringLiteral("F.bin")));
            }
        }
        EXPECT_TRUE(account("mon")->m_pendingFiles.isEmpty());
        EXPECT_GT(account("mon")->m_tmLastDownload, CUserAccount::DefaultDownloadTime());
        // The stream of the (empty) table follows the files, and ends.
        EXPECT_EQ(summary(tick(*client)), QStringList { "status 1/4/0" });
        EXPECT_TRUE(summary(tick(*client)).isEmpty());
        client.reset();
        ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
        QFile::remove(projectFile(QStringLiteral("F.bin")));
    }
}

TEST_F(Timer, ASmallConfigFileIsAnnouncedAsOneKilobyte)
{
    writeProjectFile(QStringLiteral("config.xml"), QByteArray(900, 'x'));
    auto client = loggedInClient("mon", "pw");
    EXPECT_EQ(summary(requestFiles(*client)), QStringList { "status 1/3/1" });
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin config.xml" });
    EXPECT_EQ(summary(tick(*client)),
        (QStringList { "FileData config.xml 900", "FileEnd config.xml", "status 3/2/261", "status 1/3/0" }));
}

TEST_F(Timer, DownloadKilobytesRoundUpAndReachZeroOnlyWhenNothingIsPending)
{
    CUserAccount account;
    EXPECT_EQ(CFireServerCore::DownloadKilobytes(account), 0);
    account.m_pendingFiles << QStringLiteral("x");
    const struct {
        qint64 bytes;
        long kilobytes;
    } cases[] = { { 0, 1 }, { 1, 1 }, { 900, 1 }, { 1024, 1 }, { 1025, 2 }, { 409601, 401 }, { -5, 1 } };
    for (const auto& c : cases) {
        account.m_nBytesLeft = c.bytes;
        EXPECT_EQ(CFireServerCore::DownloadKilobytes(account), c.kilobytes) << c.bytes;
    }
}

TEST_F(Timer, AClientThatHoldsEveryFileGetsCompletionPanelStatesAndTheStream)
{
    writeProjectFile(QStringLiteral("config.xml"), "<project/>");
    writeProjectFile(QStringLiteral("Zone1.bmp"), "BM");
    writeProjectFile(QStringLiteral("Thumbs.db"), "never sent");
    addDevices(3, 1);
    auto client = loggedInClient("mon", "pw");
    // The client's list: names in another case count as the same file; the
    // short entry and the unterminated tail are passed over.
    const QString list = QStringLiteral("CONFIG.XML@") + timeOf("config.xml") + QStringLiteral("#zone1.bmp@")
        + timeOf("Zone1.bmp") + QStringLiteral("#short#other.bmp@2000-01-01 00:00:00");
    EXPECT_EQ(summary(requestFiles(*client, list)), (QStringList { "status 0/3/0", "status 3/2/261", "status 1/3/0" }));
    EXPECT_EQ(summary(tick(*client)),
        (QStringList { "device 00100001", "device 00100101", "device 00100201", "status 1/4/0" }));
    EXPECT_EQ(account("mon")->m_tmLastDownload, CUserAccount::DefaultDownloadTime());
}

TEST_F(Timer, OnlyNewAndChangedFilesAreSentUnderLowerCaseNames)
{
    writeProjectFile(QStringLiteral("config.xml"), "<project/>");
    writeProjectFile(QStringLiteral("Zone1.BMP"), "BM-zone");
    writeProjectFile(QStringLiteral("zone1.bmp"), "BM-other");
    auto client = loggedInClient("mon", "pw");
    const QString list = QStringLiteral("config.xml@") + timeOf("config.xml") + QStringLiteral("#");
    EXPECT_EQ(summary(requestFiles(*client, list)), QStringList { "status 1/3/1" });
    // The first of the two names that differ only in case is sent, by its
    // real name; the other is reported.
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin zone1.bmp" });
    const auto messages = tick(*client);
    EXPECT_EQ(summary(messages),
        (QStringList { "FileData zone1.bmp 7", "FileEnd zone1.bmp", "status 3/2/261", "status 1/3/0" }));
    EXPECT_EQ(dataOf(messages), QByteArray("BM-zone"));
    bool reported = false;
    for (const GridRow& row : core->RealTimeLogRows())
        reported |= row.cells.value(2) == QStringLiteral("Error") && row.cells.value(3).contains("zone1.bmp");
    EXPECT_TRUE(reported);
}

TEST_F(Timer, AFileThatCannotBeReadOrPositionedLeavesTheDownloadIncompleteUntilTheNextSync)
{
    for (BrokenFile::Fault fault : { BrokenFile::Fault::Read, BrokenFile::Fault::Seek }) {
        SCOPED_TRACE(int(fault));
        writeProjectFile(QStringLiteral("a.bin"), pattern(100000));
        writeProjectFile(QStringLiteral("b.bin"), pattern(1000));
        auto client = loggedInClient("mon", "pw");
        EXPECT_EQ(summary(requestFiles(*client)), QStringList { "status 1/3/99" });
        EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin a.bin" });
        CUserAccount* mon = account("mon");
        auto broken = std::make_unique<BrokenFile>(projectFile("a.bin"), fault);
        ASSERT_TRUE(broken->open(QIODevice::ReadOnly));
        mon->m_pFile = std::move(broken);
        // No block of the broken file goes out; what is left is b.bin.
        EXPECT_EQ(summary(tick(*client)), QStringList { "status 1/3/1" });
        EXPECT_EQ(mon->m_pendingFiles.size(), 1);
        EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin b.bin" });
        // b.bin went through whole, a.bin did not: no "complete" notice.
        EXPECT_EQ(summary(tick(*client)),
            (QStringList { "FileData b.bin 1000", "FileEnd b.bin", "status 3/2/261", "status 1/3/1" }));
        // The stream of the (empty) table follows the files, and ends.
        EXPECT_EQ(summary(tick(*client)), QStringList { "status 1/4/0" });
        EXPECT_TRUE(summary(tick(*client)).isEmpty());
        // The client's next sync brings a.bin again, whole.
        const QString list = QStringLiteral("b.bin@") + timeOf("b.bin") + QStringLiteral("#");
        EXPECT_EQ(summary(requestFiles(*client, list)), QStringList { "status 1/3/98" });
        EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin a.bin" });
        const auto again = tick(*client);
        EXPECT_EQ(summary(again),
            (QStringList { "FileData a.bin 40960", "FileData a.bin 40960", "FileData a.bin 18080", "FileEnd a.bin",
                "status 3/2/261", "status 1/3/0" }));
        EXPECT_EQ(dataOf(again), pattern(100000));
        client.reset();
        ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
    }
}

TEST_F(Timer, AFileIssuedAgainDuringItsTransferGoesOutAsTheVersionThatWasOpened)
{
    writeProjectFile(QStringLiteral("a.bin"), pattern(50000));
    const QString oldTime = timeOf("a.bin");
    auto client = loggedInClient("mon", "pw");
    EXPECT_EQ(summary(requestFiles(*client)), QStringList { "status 1/3/49" });
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin a.bin" });

    // The designer issues the project again: a new file takes the name,
    // with other bytes, another size and a later time.
    const QString fresh = projectFile(QStringLiteral("a.bin.new"));
    ASSERT_TRUE(qortest::writeFile(fresh, QByteArray(70000, 'n')));
    {
        QFile f(fresh);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(::rename(qPrintable(fresh), qPrintable(projectFile(QStringLiteral("a.bin")))) == 0);
    ASSERT_NE(timeOf("a.bin"), oldTime);

    const auto messages = tick(*client);
    EXPECT_EQ(summary(messages),
        (QStringList {
            "FileData a.bin 40960", "FileData a.bin 9040", "FileEnd a.bin", "status 3/2/261", "status 1/3/0" }));
    EXPECT_EQ(dataOf(messages), pattern(50000)) << "every byte from the file that was opened";
    for (const CNetMessage& m : messages) {
        QString kind, time;
        m.GetValue(1, kind);
        m.GetValue(2, time);
        if (kind == QLatin1String(FILE_END)) {
            EXPECT_EQ(time, oldTime) << "stamped with the time of the bytes sent";
        }
    }
    // The client holds the old time, so its next sync fetches the new file.
    const QString list = QStringLiteral("a.bin@") + oldTime + QStringLiteral("#");
    EXPECT_EQ(summary(requestFiles(*client, list)), QStringList { "status 1/3/69" });
}

TEST_F(Timer, AFileWrittenOverWhileItGoesOutIsSentAgainFromItsStart)
{
    writeProjectFile(QStringLiteral("a.bin"), pattern(409601));
    auto client = loggedInClient("mon", "pw");
    requestFiles(*client);
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin a.bin" });
    EXPECT_EQ(summary(tick(*client)), QStringList(10, "FileData a.bin 40960") + QStringList { "status 1/3/1" });

    // Written over in place, same size, a later time.
    {
        QFile f(projectFile(QStringLiteral("a.bin")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.write(QByteArray(409601, 'w')) == 409601);
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    const auto changed = tick(*client);
    EXPECT_EQ(summary(changed), (QStringList { "FileData a.bin 1", "status 1/3/401" }))
        << "no end notice for mixed bytes";
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin a.bin" });
    const auto first = tick(*client);
    const auto last = tick(*client);
    EXPECT_EQ(summary(last), (QStringList { "FileData a.bin 1", "FileEnd a.bin", "status 3/2/261", "status 1/3/0" }));
    EXPECT_EQ(dataOf(first) + dataOf(last), QByteArray(409601, 'w'));
}

TEST_F(Timer, AFileThatCannotBeOpenedIsTriedAgainWhileTheStreamGoesOn)
{
    writeProjectFile(QStringLiteral("gone.bin"), pattern(10));
    addDevices(60, 1);
    auto client = loggedInClient("mon", "pw");
    EXPECT_EQ(summary(requestFiles(*client)), QStringList { "status 1/3/1" });
    ASSERT_TRUE(QFile::remove(projectFile("gone.bin")));
    auto first = summary(tick(*client));
    EXPECT_EQ(first.size(), 51);
    EXPECT_EQ(first.last(), QStringLiteral("status 1/4/10"));
    EXPECT_EQ(summary(tick(*client)).last(), QStringLiteral("status 1/4/0"));
    EXPECT_TRUE(summary(tick(*client)).isEmpty());
    EXPECT_EQ(CFireServerCore::DownloadKilobytes(*account("mon")), 1) << "the download is not complete";
    writeProjectFile(QStringLiteral("gone.bin"), pattern(10));
    EXPECT_EQ(summary(tick(*client)), QStringList { "FileBegin gone.bin" });
}

// Only the folder's own regular files go out: a link to a readable file
// elsewhere is never served, and one to a pipe, or a file that becomes such
// a link after the listing, is refused without the server waiting on it.
TEST_F(Timer, LinksInTheProjectFolderAreNeverFollowed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString secret = outside.filePath(QStringLiteral("secret.txt"));
    const QString pipe = outside.filePath(QStringLiteral("pipe"));
    ASSERT_TRUE(qortest::writeFile(secret, QByteArray(5000, 's')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(secret, projectFile(QStringLiteral("secret.txt"))));
    ASSERT_TRUE(QFile::link(pipe, projectFile(QStringLiteral("pipe.bin"))));
    writeProjectFile(QStringLiteral("a.bin"), pattern(10));
    writeProjectFile(QStringLiteral("b.bin"), pattern(20));

    auto client = loggedInClient("rem", "pw");
    EXPECT_EQ(summary(requestFiles(*client)), QStringList { "status 1/3/1" }) << "30 bytes: the two plain files";
    // a.bin is replaced by a link to the pipe before its turn.
    ASSERT_TRUE(QFile::remove(projectFile(QStringLiteral("a.bin"))));
    ASSERT_TRUE(QFile::link(pipe, projectFile(QStringLiteral("a.bin"))));

    std::atomic<bool> done { false };
    // Were the open to wait for a writer, this gives it one, so the test
    // can tell instead of hanging.
    std::thread writer([&] {
        for (int i = 0; i < 300 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i >= 100) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    });
    QElapsedTimer waited;
    waited.start();
    core->OnTimer();
    const qint64 tickMs = waited.elapsed();
    done = true;
    writer.join();
    EXPECT_LT(tickMs, 1000) << "the tick waited on the pipe";
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(summary(client->take()), QStringList { "status 1/3/1" }) << "a.bin dropped, b.bin left";
    std::vector<CNetMessage> rest;
    for (int i = 0; i < 3; ++i) {
        const auto messages = tick(*client);
        rest.insert(rest.end(), messages.begin(), messages.end());
    }
    EXPECT_EQ(summary(rest),
        (QStringList { "FileBegin b.bin", "FileData b.bin 20", "FileEnd b.bin", "status 3/2/261", "status 1/3/1",
            "status 1/4/0" }));
    bool reported = false;
    for (const GridRow& row : core->RealTimeLogRows())
        reported |= row.cells.value(2) == QStringLiteral("Error") && row.cells.value(3).contains("a.bin");
    EXPECT_TRUE(reported);
}

// A client that asks for its project files every two seconds holds nobody
// back: its requests are carried out at most every few seconds, and the
// others get their files and streams in turn meanwhile.
TEST_F(Timer, AClientThatKeepsAskingForItsFilesHoldsNoOneBack)
{
    writeProjectFile(QStringLiteral("a.bin"), pattern(100000));
    writeProjectFile(QStringLiteral("b.bin"), pattern(50000));
    addDevices(200, 1);
    // The first login: first in the table.
    auto pest = loggedInClient("rem", "pw");
    auto mon = loggedInClient("mon", "pw");
    pest->send(fileSyncRequest());
    mon->send(fileSyncRequest());
    ASSERT_TRUE(pest->sync());
    ASSERT_TRUE(mon->sync());
    QStringList got;
    int ticks = 0;
    for (; ticks < 120 && !got.contains(QStringLiteral("status 1/4/0")); ++ticks) {
        clockOffsetMs += 500;
        if (ticks % 4 == 3)
            pest->send(fileSyncRequest());
        core->OnTimer();
        ASSERT_TRUE(pest->sync());
        ASSERT_TRUE(mon->sync());
        pest->take();
        got += summary(mon->take());
    }
    EXPECT_LT(ticks, 40) << "20 seconds";
    EXPECT_TRUE(got.contains(QStringLiteral("FileEnd a.bin")));
    EXPECT_TRUE(got.contains(QStringLiteral("FileEnd b.bin")));
    EXPECT_EQ(got.filter(QStringLiteral("device ")).size(), 200);
}

TEST_F(Timer, FilesGoToOneClientAtATimeAndOthersGetTheirRowsOnTheWay)
{
    writeProjectFile(QStringLiteral("f.bin"), pattern(10));
    auto rem = loggedInClient("rem", "pw");
    auto mon = loggedInClient("mon", "pw");
    // The streams of their logins end first, one a tick: the table is empty.
    for (int i = 0; i < 2; ++i)
        core->OnTimer();
    ASSERT_TRUE(rem->sync());
    ASSERT_TRUE(mon->sync());
    EXPECT_EQ(summary(rem->take()), QStringList { "status 1/4/0" });
    EXPECT_EQ(summary(mon->take()), QStringList { "status 1/4/0" });
    account("rem")->m_queryRows.push_back(CSyslogItem { "3", "FireSystem", "fire", "row1", "2024-01-01 00:00:00" });
    account("mon")->m_queryRows.push_back(CSyslogItem { "3", "FireSystem", "fire", "row2", "2024-01-01 00:00:00" });
    requestFiles(*mon);
    // rem comes first in the table: passed on the way, it gets its rows;
    // mon's file step ends the walk before mon's rows.
    core->OnTimer();
    ASSERT_TRUE(rem->sync());
    ASSERT_TRUE(mon->sync());
    EXPECT_EQ(summary(rem->take()), QStringList { "row row1" });
    EXPECT_EQ(summary(mon->take()), QStringList { "FileBegin f.bin" });
    EXPECT_EQ(account("mon")->m_queryRows.size(), 1u);
}

TEST_F(Timer, DeviceStreamsSendEveryRecordToEveryKindOfClient)
{
    addDevices(120, 3); // every third device is in fire
    auto mon = loggedInClient("mon", "pw");
    auto api = loggedInClient("api", "pw");
    const int left[] = { 70, 20, 0 };
    QStringList expected;
    for (const auto& [key, device] : core->m_mapDevices)
        expected << QStringLiteral("device ") + key.DeviceId();

    // The first login's stream first, 50 records per tick, the normal ones
    // too: a monitoring client that was away may hold an alarm that ended
    // meanwhile. Then the API client's.
    for (TestClient* client : { mon.get(), api.get() }) {
        QStringList all;
        for (int i = 0; i < 3; ++i) {
            core->OnTimer();
            ASSERT_TRUE(mon->sync());
            ASSERT_TRUE(api->sync());
            const QStringList lines = summary(client->take());
            EXPECT_EQ(lines.last(), QStringLiteral("status 1/4/%1").arg(left[i]));
            all += lines.filter(QStringLiteral("device "));
            EXPECT_TRUE((client == mon.get() ? api : mon)->take().empty());
        }
        EXPECT_EQ(all, expected);
    }
    EXPECT_TRUE(summary(tick(*api)).isEmpty());
    EXPECT_TRUE(mon->take().empty());
}

// The group isolations follow the device records, within the same quota,
// before the count reaches 0: a client that logs in again is told the zones
// and sounders the panels hold isolated, which no record carries.
TEST_F(Timer, TheStreamTellsTheGroupIsolationsAfterTheRecordsBeforeItsEnd)
{
    addDevices(70, 1);
    core->m_mapGroupIsolations[DeviceKey(u"003*****", 1)] = { 1, 0x201, QStringLiteral("2024-05-06 09:00:00") };
    core->m_mapGroupIsolations[DeviceKey(u"******13", 2)] = { 2, 0x202, QStringLiteral("2024-05-06 09:30:00") };
    auto mon = loggedInClient("mon", "pw");
    const QStringList first = summary(tick(*mon));
    EXPECT_EQ(first.filter(QStringLiteral("device ")).size(), 50);
    EXPECT_EQ(first.last(), QStringLiteral("status 1/4/22"));
    const QStringList second = summary(tick(*mon));
    EXPECT_EQ(second.filter(QStringLiteral("device ")).size(), 22);
    EXPECT_EQ(second.mid(second.size() - 3),
        (QStringList {
            QStringLiteral("device ******13"), QStringLiteral("device 003*****"), QStringLiteral("status 1/4/0") }));
    EXPECT_FALSE(account("mon")->m_bStreaming);
    EXPECT_TRUE(summary(tick(*mon)).isEmpty());
}

// A login's stream ends whatever the table holds: its end is what tells a
// client that it has the whole present state, on a site with nothing
// configured too.
TEST_F(Timer, AStreamEndsWhateverTheTableHolds)
{
    const struct {
        const char* name;
        const char* account;
        int devices;
        bool group;
        QStringList first; // the first tick after the login
    } cases[] = {
        { "an empty table", "mon", 0, false, { "status 1/4/0" } },
        { "group isolations alone", "api", 0, true, { "device 003*****", "status 1/4/0" } },
        { "one record", "rem", 1, false, { "device 00100001", "status 1/4/0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core->m_mapDevices.clear();
        core->m_mapGroupIsolations.clear();
        addDevices(c.devices, 1);
        if (c.group)
            core->m_mapGroupIsolations[DeviceKey(u"003*****", 1)] = { 1, 0x201, QStringLiteral("2024-05-06 09:00:00") };
        auto client = loggedInClient(c.account, "pw");
        EXPECT_EQ(summary(tick(*client)), c.first);
        EXPECT_FALSE(account(c.account)->m_bStreaming);
        EXPECT_TRUE(summary(tick(*client)).isEmpty());
    }
}

TEST_F(Timer, AStreamContinuesByKeyWhenRecordsComeAndGo)
{
    addDevices(100, 1);
    auto api = loggedInClient("api", "pw");
    QStringList sent = summary(tick(*api)).filter(QStringLiteral("device "));
    ASSERT_EQ(sent.size(), 50);
    // A record before the stream's place, and one after it; and the record
    // the stream would examine next goes away.
    auto added = [&](const QString& id) {
        CDeviceStatus device;
        device.m_nController = 3;
        core->m_mapDevices[DeviceKey(id, 3)] = device;
    };
    added(QStringLiteral("00100050"));
    for (int i = 0; i < 10; ++i)
        added(QStringLiteral("0029999%1").arg(i));
    const DeviceKey next = account("api")->m_streamNextKey;
    ASSERT_EQ(core->m_mapDevices.count(next), 1u);
    const QString removedId = next.DeviceId();
    core->m_mapDevices.erase(next);
    // 49 old records and 10 new ones are left: the count reaches 0 only
    // with the stream's end.
    QStringList second = summary(tick(*api));
    EXPECT_EQ(second.last(), QStringLiteral("status 1/4/9"));
    QStringList third = summary(tick(*api));
    EXPECT_EQ(third.last(), QStringLiteral("status 1/4/0"));
    EXPECT_TRUE(summary(tick(*api)).isEmpty());
    QStringList rest = second.filter(QStringLiteral("device ")) + third.filter(QStringLiteral("device "));
    EXPECT_EQ(rest.size(), 59);
    EXPECT_TRUE(rest.contains(QStringLiteral("device 00299995")));
    EXPECT_FALSE(rest.contains(QStringLiteral("device 00100050")));
    EXPECT_FALSE(rest.contains(QStringLiteral("device ") + removedId));
    rest += sent;
    rest.removeDuplicates();
    EXPECT_EQ(rest.size(), 109) << "no record sent twice";
    EXPECT_FALSE(account("api")->m_bStreaming);
}

TEST_F(Timer, ALoginThatEndsInsideTheWalkIsLeftAlone)
{
    writeProjectFile(QStringLiteral("a.bin"), pattern(100000));
    addDevices(10, 1);
    auto mon = loggedInClient("mon", "pw");
    auto api = loggedInClient("api", "pw");
    requestFiles(*mon);
    tick(*mon);
    auto broken = std::make_unique<BrokenFile>(projectFile("a.bin"), BrokenFile::Fault::Read);
    ASSERT_TRUE(broken->open(QIODevice::ReadOnly));
    account("mon")->m_pFile = std::move(broken);
    // The row that reports the broken file makes the window drop both
    // logins while the timer is still serving the first.
    view.onGridChanged = [&](ServerGrid grid) {
        if (grid != ServerGrid::RealTimeLog)
            return;
        view.onGridChanged = nullptr;
        const std::vector<int> ids = [&] {
            std::vector<int> v;
            for (const auto& entry : core->m_mapSessions)
                v.push_back(entry.first);
            return v;
        }();
        for (int id : ids)
            core->DisconnectClient(id);
    };
    core->OnTimer();
    EXPECT_TRUE(core->m_mapSessions.empty());
    EXPECT_FALSE(account("mon")->m_bOnline);
    EXPECT_FALSE(account("mon")->m_pFile);
    EXPECT_TRUE(mon->waitClosed());
    EXPECT_TRUE(api->waitClosed());
    core->OnTimer();
}

TEST_F(Timer, PeriodicWork)
{
    openDatabase();
    auto client = loggedInClient("mon", "pw");
    for (int i = 0; i < 120; ++i)
        core->m_syslog.AddSyslog("FireSystem", "fire", QString::number(i), "3");
    const size_t queued = core->m_syslog.pendingCount();
    // A tick with the database's answer to the rows it handed over.
    const auto tick = [this] {
        core->OnTimer();
        ASSERT_TRUE(qortest::waitUntil([this] { return !core->m_syslog.isWriting(); }));
    };

    core->m_nLinkState = LINK_OK;
    for (int i = 1; i <= 4; ++i)
        tick();
    EXPECT_EQ(view.statusTexts, QStringList { "Active" });
    EXPECT_EQ(view.trayAnimations, 1);
    EXPECT_EQ(core->m_syslog.pendingCount(), queued - 100) << "50 rows every second tick";
    core->m_nLinkState = LINK_NO_REPLY;
    for (int i = 5; i <= 8; ++i)
        tick();
    core->m_nLinkState = LINK_DISCONNECTED;
    for (int i = 9; i <= 12; ++i)
        tick();
    EXPECT_EQ(view.statusTexts, (QStringList { "Active", "Inactive", "Stop" }));
    EXPECT_EQ(view.trayAnimations, 1);
    EXPECT_EQ(core->m_syslog.pendingCount(), 0u);
    EXPECT_EQ(coretest::syslogRowCount(core->m_pDatabase->source()), int(queued));
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(client->serverPings(), 2) << "a ping every sixth tick";

    // Every 120th tick counts a minute for the accounts online, and the
    // clients grid is refreshed even with nobody online.
    for (int i = 13; i <= 120; ++i)
        core->OnTimer();
    EXPECT_EQ(account("mon")->m_nOnlineMinutes, 1);
    EXPECT_EQ(account("api")->m_nOnlineMinutes, 0);
    client.reset();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
    view.gridChanges.clear();
    for (int i = 121; i <= 240; ++i)
        core->OnTimer();
    EXPECT_EQ(std::count(view.gridChanges.begin(), view.gridChanges.end(), ServerGrid::Clients), 1);

    // The counter starts again once it has passed 8,000,000.
    core->m_nTick = 8000039;
    core->OnTimer();
    EXPECT_EQ(core->m_nTick, 0u);
}

} // namespace
