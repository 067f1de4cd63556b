/*
 * Checks how CFireServerInfo reads and writes its binary server configuration: links, accounts and
 * the administrator password, stored as little-endian integers and doubles and as length-prefixed
 * texts. Bytes builds input files field by field, and Reader walks a saved file in the same order,
 * so each test can compare the layout field for field. The ConfigFile fixture points the registry
 * at a temporary folder, resets the language strings, and gives each test a Project folder and a
 * RecordingLog. Failed loads are then judged by the rows they log and by the
 * FireServerInfo.cfg.bad-* copies they leave. Round trips, corrupt and unreadable files, refused
 * saves and password hashing are all covered.
 */
#include "CFireServerInfo.h"
#include "ClearPasswords.h"
#include "RecordingLog.h"

#include "AccountRules.h"
#include "PasswordHash.h"
#include "RealTimeLog.h"
#include "Registry.h"
#include "ServerLanguage.h"
#include "ServerSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

// The file written by hand, field by field.
struct Bytes {
    // Bytes appended so far; each writer returns *this so fields chain in file order.
    QByteArray data;
    // Appends a 32-bit integer as four little-endian bytes, whatever the host's byte order.
    Bytes& i32(std::int32_t v)
    {
        const auto le = qToLittleEndian(v);
        data.append(reinterpret_cast<const char*>(&le), 4);
        return *this;
    }
    // Writes the double's raw IEEE bits as eight little-endian bytes; memcpy moves the bits
    // without converting the value, so NaN and fractions reach the file unchanged.
    Bytes& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        const auto le = qToLittleEndian(bits);
        data.append(reinterpret_cast<const char*>(&le), 8);
        return *this;
    }
    // Texts shorter than 255 bytes take one length byte. Longer ones take the marker 0xFF and then
    // a 16-bit little-endian length, so 300 bytes start with FF 2C 01. The bytes themselves are
    // appended as given.
    Bytes& str(const QByteArray& s)
    {
        if (s.size() < 255) {
            data.append(char(s.size()));
        } else {
            data.append(char(0xFF));
            const auto le = qToLittleEndian(quint16(s.size()));
            data.append(reinterpret_cast<const char*>(&le), 2);
        }
        data.append(s);
        return *this;
    }
};

// A reader of the layout, to look at what the server wrote.
struct Reader {
    // Whole file plus a read cursor; every read moves pos past the bytes it consumed. The tests
    // read only files the server has just saved.
    QByteArray data;
    qsizetype pos = 0;
    std::int32_t i32()
    {
        std::int32_t v;
        std::memcpy(&v, data.constData() + pos, 4);
        pos += 4;
        return qFromLittleEndian(v);
    }
    double f64()
    {
        quint64 bits;
        std::memcpy(&bits, data.constData() + pos, 8);
        pos += 8;
        bits = qFromLittleEndian(bits);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QByteArray str()
    {
        // The first byte is the length, or 0xFF meaning a 16-bit little-endian length follows,
        // mirroring Bytes::str.
        qsizetype n = quint8(data[pos++]);
        if (n == 0xFF) {
            quint16 w;
            std::memcpy(&w, data.constData() + pos, 2);
            pos += 2;
            n = qFromLittleEndian(w);
        }
        const QByteArray s = data.mid(pos, n);
        pos += n;
        return s;
    }
    // True only when every byte has been consumed, which shows that nothing trails the last field.
    bool atEnd() const { return pos == data.size(); }
};

// Whole days plus the time as a fraction of 86400 seconds: 7:08:09 is 25689 s, about 0.2973 of a
// day. The first test expects this value to load as 2023-05-06 07:08:09.
constexpr double May6th2023 = 45052.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0;

// A valid file with one link and two accounts whose passwords are still in clear text. Alice has
// privilege 1, bob has an empty password, and the admin password ends the file.
QByteArray handWrittenFile()
{
    Bytes b;
    b.i32(1); // one link
    b.i32(3).i32(160).i32(2).i32(7); // address 3, type 160, COM2, started stored as 7
    b.i32(2); // two accounts
    // Each account is a status word, the last-download date and the privilege, followed by name,
    // password and user type as texts.
    b.i32(0).f64(May6th2023).i32(1).str("alice").str("pw-alice").str("Local");
    // Bob's user type is written as QorApi; the load is expected to turn it into QorAPI.
    b.i32(0).f64(36526.0).i32(0).str("bob").str("").str("QorApi");
    b.str("admin-secret");
    return b.data;
}

class ConfigFile : public ::testing::Test
{
protected:
    // The registry folder is redirected through the environment before anything reads it, so
    // registry values set in one test stay in that test's temporary folder. The config file sits
    // in a Project subfolder because that is where the set-aside copies are looked for.
    void SetUp() override
    {
        qputenv("QORFIRE_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toLocal8Bit());
        ResetLanguageStrings();
        QDir().mkpath(dir.filePath(QStringLiteral("Project")));
        path = dir.filePath(QStringLiteral("Project/FireServerInfo.cfg"));
    }
    // Unsets the variable so later tests in the binary do not use a folder that the fixture's
    // QTemporaryDir is about to delete.
    void TearDown() override { qunsetenv("QORFIRE_REGISTRY_DIR"); }

    // Lists the copies a failed load leaves next to the file; tests expect either none or exactly
    // one.
    QStringList asideFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("Project")))
            .entryList({ QStringLiteral("FireServerInfo.cfg.bad-*") }, QDir::Files);
    }

    QTemporaryDir dir;
    QString path;
    RecordingLog log;
};

} // namespace

TEST_F(ConfigFile, HandWrittenFileLoadsAndIsWrittenBackHashed)
{
    ASSERT_TRUE(qortest::writeFile(path, handWrittenFile()));
    CFireServerInfo info;
    // Loading a valid file logs nothing.
    ASSERT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    EXPECT_TRUE(log.rows.empty());

    ASSERT_EQ(info.m_arrLinks.size(), 1u);
    const CFacpLink& link = *info.m_arrLinks[0];
    EXPECT_EQ(link.m_nAddress, 3);
    EXPECT_EQ(link.m_nPanelType, 160);
    EXPECT_EQ(link.m_nPort, 2);
    // The stored 7 reads as started.
    EXPECT_TRUE(link.m_bStarted);

    ASSERT_EQ(info.m_arrUsers.size(), 2u);
    const CUserAccount& alice = *info.m_arrUsers[0];
    EXPECT_EQ(alice.m_strName, QStringLiteral("alice"));
    EXPECT_EQ(alice.m_strUserType, QStringLiteral("Local"));
    EXPECT_EQ(alice.m_nPrivilege, 1);
    EXPECT_EQ(alice.m_tmLastDownload, QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)));
    EXPECT_TRUE(alice.CheckPassword(QStringLiteral("pw-alice")));
    EXPECT_FALSE(alice.CheckPassword(QStringLiteral("pw-Alice")));
    const CUserAccount& bob = *info.m_arrUsers[1];
    EXPECT_EQ(bob.m_strUserType, QStringLiteral("QorAPI")) << "the old label becomes the client kind";
    EXPECT_EQ(bob.m_tmLastDownload, CUserAccount::DefaultDownloadTime());
    EXPECT_TRUE(bob.CheckPassword(QString()));
    EXPECT_FALSE(bob.CheckPassword(QStringLiteral("x")));
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("admin-secret")));
    EXPECT_FALSE(info.CheckAdminPassword(QStringLiteral("admin")));
    // Loading keeps clear passwords as they are and leaves the file untouched; hashing is a
    // separate step.
    EXPECT_TRUE(qortest::readFile(path).contains("pw-alice")) << "loading hashes nothing";

    // Hashed off the event loop, then written back in the same layout.
    bool allHashed = false;
    // ClearPasswords works on info and then calls the callback, which saves the file. allHashed
    // turns true only if that save succeeds, and the wait gives up after 60 seconds.
    ClearPasswords hasher(info, [&] { allHashed = info.SaveServerInfo(path); });
    hasher.Start();
    ASSERT_TRUE(qortest::waitUntil([&] { return allHashed; }, std::chrono::seconds(60)));
    EXPECT_EQ(hasher.Pending(), 0u);
    // Reads the saved file back field by field, in the order handWrittenFile wrote it.
    Reader r { qortest::readFile(path) };
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i32(), 160);
    EXPECT_EQ(r.i32(), 2);
    // The stored 7 is written back as 1.
    EXPECT_EQ(r.i32(), 1) << "started is written as 1";
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_DOUBLE_EQ(r.f64(), May6th2023);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.str(), QByteArray("alice"));
    // Passwords come back as tagged hashes that verify against the original clear text.
    const QByteArray alicePassword = r.str();
    EXPECT_TRUE(alicePassword.startsWith(qor::PasswordHashTag));
    EXPECT_TRUE(qor::verifyPassword(QStringLiteral("pw-alice"), QString::fromUtf8(alicePassword)));
    EXPECT_EQ(r.str(), QByteArray("Local"));
    EXPECT_EQ(r.i32(), 0);
    EXPECT_DOUBLE_EQ(r.f64(), 36526.0);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.str(), QByteArray("bob"));
    EXPECT_TRUE(r.str().startsWith(qor::PasswordHashTag));
    EXPECT_EQ(r.str(), QByteArray("QorAPI"));
    const QByteArray admin = r.str();
    EXPECT_TRUE(admin.startsWith(qor::PasswordHashTag));
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(qortest::readFile(path).contains("pw-alice"));
    EXPECT_FALSE(qortest::readFile(path).contains("admin-secret"));
    // The saved file has exactly owner read and owner write, with no group or other permission
    // bits.
    EXPECT_EQ(std::filesystem::status(path.toStdString()).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Loaded again, it is the same object and the file stays as it is.
    const QByteArray saved = qortest::readFile(path);
    // A second load of an all-hashed file has nothing to rewrite: the file keeps its bytes, and
    // Serialize reproduces them exactly.
    CFireServerInfo again;
    ASSERT_EQ(again.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    EXPECT_EQ(qortest::readFile(path), saved);
    EXPECT_EQ(again.Serialize(), saved);
    EXPECT_TRUE(again.m_arrUsers[0]->CheckPassword(QStringLiteral("pw-alice")));
    EXPECT_TRUE(again.CheckAdminPassword(QStringLiteral("admin-secret")));
}

TEST_F(ConfigFile, NoLinksNoAccountsAndEmptyOrMissingFiles)
{
    // Zero links, zero accounts and an admin password make the smallest complete file.
    ASSERT_TRUE(qortest::writeFile(path, Bytes().i32(0).i32(0).str("pw").data));
    CFireServerInfo info;
    ASSERT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    EXPECT_TRUE(info.m_arrLinks.empty());
    EXPECT_TRUE(info.m_arrUsers.empty());
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("pw")));

    // An empty file counts as loaded and gives the defaults, which is why the truncation cases
    // below start at one byte.
    ASSERT_TRUE(qortest::writeFile(path, QByteArray()));
    CFireServerInfo empty;
    EXPECT_EQ(empty.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    EXPECT_TRUE(empty.m_arrLinks.empty());
    EXPECT_TRUE(empty.CheckAdminPassword(QStringLiteral("admin"))) << "the default administrator password";

    // A missing file has its own result: nothing is logged and nothing is set aside.
    QFile::remove(path);
    CFireServerInfo missing;
    EXPECT_EQ(missing.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Missing);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(ConfigFile, TruncatedOrCorruptFileIsSetAside)
{
    const QByteArray good = handWrittenFile();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case must fail the load as SetAside. In the long-text case, 0xFF is followed by F0 00,
    // a 16-bit length of 240, but only three bytes follow.
    std::vector<Case> cases = {
        { "huge link count", Bytes().i32(0x7FFFFFFF).data },
        { "negative link count", Bytes().i32(-1).i32(0).str("pw").data },
        { "link count beyond the bytes", Bytes().i32(2).i32(1).i32(25).i32(1).i32(0).i32(0).str("pw").data },
        { "negative account count", Bytes().i32(0).i32(-5).str("pw").data },
        { "huge account count", Bytes().i32(0).i32(1000000).str("pw").data },
        { "text longer than the file",
            Bytes().i32(0).i32(0).data
                + QByteArray("\xFF\xF0\x00"
                             "abc",
                    6) },
        { "impossible date",
            Bytes()
                .i32(0)
                .i32(1)
                .i32(0)
                .f64(std::numeric_limits<double>::quiet_NaN())
                .i32(0)
                .str("a")
                .str("b")
                .str("Local")
                .str("pw")
                .data },
        { "date beyond year 9999",
            Bytes().i32(0).i32(1).i32(0).f64(3.0e6).i32(0).str("a").str("b").str("Local").str("pw").data },
        { "date that rounds into year 10000",
            Bytes().i32(0).i32(1).i32(0).f64(2958465.9999999995).i32(0).str("a").str("b").str("Local").str("pw").data },
        { "bytes after the end", good + QByteArray("junk") },
    };
    // Every cut of the good file ends early somewhere.
    for (qsizetype n = 1; n < good.size(); ++n)
        cases.push_back({ "truncated", good.left(n) });

    // Leftovers from the previous case are cleared first, so exactly one set-aside copy and one
    // log row can be expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : asideFiles())
            QFile::remove(dir.filePath(QStringLiteral("Project/") + f));
        log.rows.clear();
        ASSERT_TRUE(qortest::writeFile(path, c.bytes));

        CFireServerInfo info;
        // A link added before the load must survive, showing that a rejected file replaces nothing
        // already in memory.
        info.m_arrLinks.push_back(std::make_unique<CFacpLink>());
        ASSERT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::SetAside);
        EXPECT_EQ(info.m_arrLinks.size(), 1u) << "nothing of a bad file is taken";
        EXPECT_TRUE(info.m_arrUsers.empty());
        // The bad file is moved rather than copied: the path becomes free, the copy holds the
        // exact bytes, and the error row names the copy.
        EXPECT_FALSE(QFile::exists(path));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(qortest::readFile(dir.filePath(QStringLiteral("Project/") + aside[0])), c.bytes);
        ASSERT_EQ(log.rows.size(), 1u);
        EXPECT_EQ(log.rows[0].type, mc_StrError);
        EXPECT_TRUE(log.rows[0].message.contains(aside[0]));
    }
}

TEST_F(ConfigFile, SetAsideFileIsNotOverwrittenBySaving)
{
    // Two bytes cannot hold even the first 32-bit count, so the load sets the file aside.
    ASSERT_TRUE(qortest::writeFile(path, QByteArray("\x05\x00", 2)));
    CFireServerInfo info;
    ASSERT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::SetAside);
    info.m_arrLinks.push_back(std::make_unique<CFacpLink>());
    // Saving to the freed path writes a new file and leaves the set-aside copy unchanged.
    ASSERT_TRUE(info.SaveServerInfo(path));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(qortest::readFile(dir.filePath(QStringLiteral("Project/") + aside[0])), QByteArray("\x05\x00", 2));
    CFireServerInfo reread;
    EXPECT_EQ(reread.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    EXPECT_EQ(reread.m_arrLinks.size(), 1u);
}

// A new program folder has no Project folder: the save makes it. A save
// that cannot be written says why, naming the file, and writes nothing.
TEST_F(ConfigFile, ASaveMakesItsFolderAndAFailedOneSaysWhy)
{
    struct Case {
        const char* name;
        QString file;
        // Returns true once the obstacle is in place.
        std::function<bool()> make; // what stands in the way, if anything
        bool saved;
        const char* why; // a part of the failure's sentence, if any
    };
    const QString blocked = dir.filePath(QStringLiteral("Blocked"));
    const QString taken = dir.filePath(QStringLiteral("Taken/FireServerInfo.cfg"));
    // The first case must save and be readable. The other two must fail with a message that starts
    // by naming the file, and leave no regular file at the path.
    const Case cases[] = {
        { "folders that do not exist yet", dir.filePath(QStringLiteral("New/Project/FireServerInfo.cfg")),
            [] { return true; }, true, nullptr },
        // No permission of root's lets it make a folder where a file is.
        { "a file where the folder should be", blocked + QStringLiteral("/Project/FireServerInfo.cfg"),
            [&] { return qortest::writeFile(blocked, "not a folder"); }, false, "the folder" },
        { "a folder where the file should be", taken, [&] { return QDir().mkpath(taken); }, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its obstacle before the save; the first builds nothing.
        ASSERT_TRUE(c.make());
        CFireServerInfo info;
        info.m_arrLinks.push_back(std::make_unique<CFacpLink>());
        QString failure;
        ASSERT_EQ(info.SaveServerInfo(c.file, &failure), c.saved) << failure.toStdString();
        if (c.saved) {
            EXPECT_TRUE(failure.isEmpty());
            CFireServerInfo reread;
            EXPECT_EQ(reread.LoadServerInfo(c.file, &log), CFireServerInfo::LoadResult::Loaded);
            EXPECT_EQ(reread.m_arrLinks.size(), 1u);
            // A newly made file must not be readable by group or others.
            EXPECT_EQ(QFileInfo(c.file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                QFileDevice::Permissions());
            continue;
        }
        EXPECT_TRUE(failure.startsWith(QStringLiteral("The configuration file %1 is not saved: ").arg(c.file)))
            << failure.toStdString();
        if (c.why) {
            EXPECT_TRUE(failure.contains(QLatin1String(c.why))) << failure.toStdString();
        }
        // In the folder case the folder stays, but no regular file appears at the path.
        EXPECT_FALSE(QFileInfo(c.file).isFile());
    }
}

TEST_F(ConfigFile, LongAndWideTexts)
{
    CFireServerInfo info;
    const QString longName(300, QLatin1Char('n'));
    info.AddUser(longName, QStringLiteral("pw"), QStringLiteral("Remote"), 0);
    // Serialize writes the link count 0 and the account count 1, then the account's status, date
    // and privilege (4 + 8 + 4 bytes) ahead of the name.
    const QByteArray bytes = info.Serialize();
    // After the counts and the account's 16 fixed bytes: 0xFF and 300 in 16 bits.
    EXPECT_EQ(bytes.mid(4 + 4 + 16, 3), QByteArray("\xFF\x2C\x01", 3));
    CFireServerInfo back;
    ASSERT_TRUE(back.Deserialize(bytes));
    EXPECT_EQ(back.m_arrUsers[0]->m_strName, longName);

    // A text in the wide form: 0xFF 0xFFFE, then the length in characters.
    Bytes wide;
    wide.i32(0).i32(1).i32(0).f64(36526.0).i32(1);
    // FF opens a long length, and FE FF read little-endian is the 0xFFFE mark of the wide form.
    // The one byte 03 counts the three UTF-16 code units that follow.
    wide.data.append(QByteArray("\xFF\xFE\xFF\x03", 4));
    const char16_t name[] = u"Zoë";
    // Each char16_t goes out as two little-endian bytes; ë is a single code unit, so the count of
    // 3 matches.
    for (char16_t c : std::u16string_view(name, 3)) {
        const auto le = qToLittleEndian(quint16(c));
        wide.data.append(reinterpret_cast<const char*>(&le), 2);
    }
    wide.str("pw").str("Remote").str("admin");
    CFireServerInfo fromWide;
    QString error;
    ASSERT_TRUE(fromWide.Deserialize(wide.data, &error)) << qPrintable(error);
    EXPECT_EQ(fromWide.m_arrUsers[0]->m_strName, QStringLiteral("Zoë"));
    EXPECT_EQ(fromWide.m_arrUsers[0]->m_nPrivilege, 1);
}

TEST_F(ConfigFile, InvalidDownloadTimeStatusIsKept)
{
    Bytes b;
    // The account's first word is 1 and its date is 0.0. The load yields an invalid download time,
    // yet saving must write that word back as 1.
    b.i32(0).i32(1).i32(1).f64(0.0).i32(0).str("u").str("pw").str("Local").str("admin");
    CFireServerInfo info;
    ASSERT_TRUE(info.Deserialize(b.data));
    EXPECT_FALSE(info.m_arrUsers[0]->m_tmLastDownload.isValid());
    Reader r { info.Serialize() };
    r.i32();
    r.i32();
    // The two reads before skip the link and account counts to reach the account's first word.
    EXPECT_EQ(r.i32(), 1);
}

TEST_F(ConfigFile, DatesBeforeTheEpochRoundTrip)
{
    // -1.25 is 1899-12-29 06:00: the fraction is the time even below zero.
    Bytes b;
    b.i32(0).i32(1).i32(0).f64(-1.25).i32(0).str("u").str("pw").str("Local").str("admin");
    CFireServerInfo info;
    ASSERT_TRUE(info.Deserialize(b.data));
    EXPECT_EQ(info.m_arrUsers[0]->m_tmLastDownload, QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Serialize must give back the same bytes, so the loaded date maps back to exactly -1.25.
    EXPECT_EQ(info.Serialize(), b.data);
}

TEST_F(ConfigFile, LastMillisecondOfTheDateRangeRoundTrips)
{
    // The latest moment the format takes; the round trip must neither roll it into the next day
    // nor lose the millisecond.
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    CFireServerInfo info;
    info.AddUser(QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("Local"), 0)->m_tmLastDownload = last;
    const QByteArray written = info.Serialize();
    CFireServerInfo back;
    ASSERT_TRUE(back.Deserialize(written));
    EXPECT_EQ(back.m_arrUsers[0]->m_tmLastDownload, last);
    EXPECT_EQ(back.Serialize(), written);
}

TEST_F(ConfigFile, AdministratorAndMasterPasswords)
{
    {
        CFireServerInfo info;
        // With no registry values, a new object already holds the built-in admin password as a
        // hash and has no master password, and an empty password is refused.
        EXPECT_TRUE(qor::isPasswordHash(info.m_strAdminPassword));
        EXPECT_TRUE(info.CheckAdminPassword(QString::fromLatin1(qor::settings::BuiltInAdminPassword)));
        EXPECT_TRUE(info.m_strMasterPassword.isEmpty()) << "no master password unless it is set";
        EXPECT_FALSE(info.CheckAdminPassword(QString()));
    }
    // A site default admin password in the registry replaces the built-in one for objects made
    // afterwards.
    qor::Registry(qor::RegistryScope::Machine)
        .setValue(QString::fromLatin1(qor::settings::ServerKey),
            QString::fromLatin1(qor::settings::DefaultAdminPasswordName), QStringLiteral("site-default"));
    // setMasterPassword stores the master password in the registry as a hash.
    ASSERT_TRUE(qor::settings::setMasterPassword(QStringLiteral("master-key")));
    EXPECT_TRUE(qor::isPasswordHash(qor::Registry(qor::RegistryScope::Machine)
                                        .stringValue(QString::fromLatin1(qor::settings::ServerKey),
                                            QString::fromLatin1(qor::settings::MasterPasswordName))));
    CFireServerInfo info;
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("site-default")));
    EXPECT_FALSE(info.CheckAdminPassword(QStringLiteral("admin")));
    EXPECT_TRUE(qor::isPasswordHash(qor::Registry(qor::RegistryScope::Machine)
                                        .stringValue(QString::fromLatin1(qor::settings::ServerKey),
                                            QString::fromLatin1(qor::settings::DefaultAdminPasswordName))))
        << "a default typed in by hand is kept as its hash";
    // The master password passes the admin check alongside the admin password itself.
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("master-key")));
    info.SetAdminPassword(QStringLiteral("changed"));
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("changed")));
    EXPECT_TRUE(info.CheckAdminPassword(QStringLiteral("master-key"))) << "the master opens after a change too";
    EXPECT_FALSE(info.CheckAdminPassword(QStringLiteral("site-default")));

    ASSERT_TRUE(info.SaveServerInfo(path));
    const QByteArray file = qortest::readFile(path);
    // Neither the stored master password value nor the new admin password in clear text appears in
    // the saved file.
    EXPECT_FALSE(file.contains(info.m_strMasterPassword.toUtf8())) << "the master password is never in the file";
    EXPECT_FALSE(file.contains("changed"));

    // Clearing the master password empties the setting, and a new object then refuses the old
    // master password.
    ASSERT_TRUE(qor::settings::setMasterPassword(QString()));
    EXPECT_TRUE(qor::settings::masterPassword().isEmpty());
    EXPECT_FALSE(CFireServerInfo().CheckAdminPassword(QStringLiteral("master-key")));

    // A master password typed into the setting by hand is replaced by its hash.
    qor::Registry(qor::RegistryScope::Machine)
        .setValue(QString::fromLatin1(qor::settings::ServerKey), QString::fromLatin1(qor::settings::MasterPasswordName),
            QStringLiteral("typed"));
    // The clear value is accepted, and once an object has been made the setting holds a hash.
    EXPECT_TRUE(CFireServerInfo().CheckAdminPassword(QStringLiteral("typed")));
    EXPECT_TRUE(qor::isPasswordHash(qor::settings::masterPassword()));
}

TEST_F(ConfigFile, AFileThatIsThereButCannotBeReadIsNeverSavedOver)
{
    struct Case {
        const char* name;
        std::function<bool()> make; // puts something unreadable at the path
    };
    // Each case puts something at the path that exists but cannot be read as a file.
    const Case cases[] = {
        // The file lives on storage that is not there (a link to it).
        { "link to a file that is gone",
            [&] { return QFile::link(dir.filePath(QStringLiteral("elsewhere/FireServerInfo.cfg")), path); } },
        // Opens, but reading fails.
        { "a folder", [&] { return QDir().mkpath(path); } },
        // Opening it to read would wait for a writer: refused at once.
        { "a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a file, a link, a FIFO or a folder; the two removals
        // clear whichever it was.
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(c.make());
        const QFileInfo before(path);
        log.rows.clear();
        CFireServerInfo info;
        // Unreadable differs from SetAside: the thing stays in place, one error naming the path is
        // logged, and KeptFileReason keeps the reason.
        EXPECT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Unreadable);
        ASSERT_EQ(log.rows.size(), 1u) << "it says why";
        EXPECT_EQ(log.rows[0].type, mc_StrError);
        EXPECT_TRUE(log.rows[0].message.contains(path));
        EXPECT_FALSE(info.KeptFileReason(path).isEmpty());
        EXPECT_TRUE(asideFiles().isEmpty()) << "left where it is";

        // Whatever the run changes, nothing is written over it.
        info.m_arrLinks.push_back(std::make_unique<CFacpLink>());
        QString failure;
        // A later save to that path is refused with that reason, and the path keeps its kind,
        // whether link, folder or FIFO.
        EXPECT_FALSE(info.SaveServerInfo(path, &failure));
        EXPECT_TRUE(failure.contains(QStringLiteral("it could not be read at start"))) << failure.toStdString();
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        // The save does not create the link's missing target.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere/FireServerInfo.cfg"))));
        // Another path is saved as usual.
        EXPECT_TRUE(info.SaveServerInfo(path + QStringLiteral(".copy")));
    }
    QDir(path).removeRecursively();
}

TEST_F(ConfigFile, LinkPortsAndAddressesOutsideAByteAreRefusedNotWrapped)
{
    const struct {
        std::int32_t address, port;
        bool kept;
    } links[] = {
        { 1, 1, true },
        { 257, 1, false }, // would be panel 1
        { 2, 256, false }, // would be port 0
        { -1, 2, false },
        { 3, -255, false },
        { 255, 255, true },
        { 0, 0, true },
    };
    // Seven links, each with its address, panel type 25, its port and started 1, followed by zero
    // accounts and the admin text.
    Bytes file;
    file.i32(std::int32_t(std::size(links)));
    for (const auto& l : links)
        file.i32(l.address).i32(25).i32(l.port).i32(1);
    file.i32(0).str("admin");
    ASSERT_TRUE(qortest::writeFile(path, file.data));
    CFireServerInfo info;
    ASSERT_EQ(info.LoadServerInfo(path, &log), CFireServerInfo::LoadResult::Loaded);
    std::vector<std::pair<int, int>> kept;
    for (const auto& link : info.m_arrLinks)
        kept.emplace_back(link->m_nAddress, link->m_nPort);
    // Only in-range links are kept, in file order; 255 and 0 are both accepted as bounds.
    EXPECT_EQ(kept, (std::vector<std::pair<int, int>> { { 1, 1 }, { 255, 255 }, { 0, 0 } }));
    // Each of the four refused links logs one error, and the first two rows name the value that
    // was out of range.
    ASSERT_EQ(log.rows.size(), 4u);
    EXPECT_TRUE(log.rows[0].message.contains(QStringLiteral("address 257")));
    EXPECT_TRUE(log.rows[1].message.contains(QStringLiteral("serial port 256")));
    for (const auto& row : log.rows)
        EXPECT_EQ(row.type, mc_StrError);
}
