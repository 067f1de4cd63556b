#include "FileOperation.h"

#include "MessageBox.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::designer;

namespace {
class FileOpTest : public ::testing::Test
{
protected:
    QTemporaryDir root; // holds the program folder, an outside folder and the trash
    QString savedFolder;
    QByteArray savedDataHome;
    QByteArray savedHome;
    QString home;
    QStringList boxes;
    int answer = IDNO;

    void SetUp() override
    {
        savedFolder = programFolder();
        home = root.filePath("program");
        QDir().mkpath(home);
        setProgramFolder(home);
        // The desktop trash of the test lives in the temporary folder.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        QDir().mkpath(root.filePath("data"));
        savedHome = qgetenv("HOME");
        qputenv("HOME", root.path().toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return answer;
        });
    }
    void TearDown() override
    {
        setMessageBoxHandler(nullptr);
        qputenv("HOME", savedHome);
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
        setProgramFolder(savedFolder);
    }
    QString inHome(const QString& rel) const { return QDir(home).filePath(rel); }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};
} // namespace

TEST_F(FileOpTest, MakeDirPathMakesEveryLevel)
{
    MakeDirPath(inHome("a/b/c"));
    EXPECT_TRUE(QFileInfo(inHome("a/b/c")).isDir());
    ASSERT_TRUE(qortest::writeFile(inHome("a/b/keep.txt"), "x"));
    MakeDirPath(inHome("a/b")); // all there: nothing changes
    EXPECT_EQ(entries(inHome("a/b")), QStringList({ "c", "keep.txt" }));
    MakeDirPath(QString()); // no effect, no crash
}

TEST_F(FileOpTest, DelFolderFilesEmptiesIntoTheTrashAndKeepsTheFolder)
{
    const QString server = inHome("Project/Server");
    ASSERT_TRUE(qortest::writeFile(server + "/config.xml", "<project/>"));
    ASSERT_TRUE(qortest::writeFile(server + "/.hidden", "h"));
    ASSERT_TRUE(qortest::writeFile(server + "/sub/pic.bmp", "p"));
    EXPECT_TRUE(DelFolderFiles(server));
    EXPECT_TRUE(QFileInfo(server).isDir());
    EXPECT_TRUE(entries(server).isEmpty());
    const QStringList trashed = entries(root.filePath("data/Trash/files"));
    EXPECT_TRUE(trashed.contains("config.xml")) << trashed.join(",").toStdString();
    EXPECT_TRUE(trashed.contains("sub"));
    // An empty folder empties with success.
    EXPECT_TRUE(DelFolderFiles(server));
}

TEST_F(FileOpTest, DelFolderFilesRefusesWhatItMustNotEmpty)
{
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(qortest::writeFile(outside + "/precious.txt", "keep"));
    ASSERT_TRUE(qortest::writeFile(inHome("QorGraphDef.bin"), "program"));
    ASSERT_TRUE(QFile::link(outside, inHome("linked")));
    ASSERT_TRUE(qortest::writeFile(inHome("Project/Server/a.txt"), "a"));
    struct {
        const char* name;
        QString folder;
    } cases[] = {
        { "empty", QString() },
        { "relative", QStringLiteral("Project/Server") },
        { "root", QStringLiteral("/") },
        { "program_folder", home },
        { "program_folder_dotted", home + "/Project/.." },
        { "outside", outside },
        { "outside_by_dots", home + "/../outside" },
        { "link_to_outside", inHome("linked") },
        { "missing", inHome("Project/None") },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DelFolderFiles(c.folder)) << c.name;
    EXPECT_TRUE(QFile::exists(outside + "/precious.txt"));
    EXPECT_TRUE(QFile::exists(inHome("QorGraphDef.bin")));
    EXPECT_TRUE(QFile::exists(inHome("Project/Server/a.txt")));
}

TEST_F(FileOpTest, DelFolderFilesNeverFollowsALinkInside)
{
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(qortest::writeFile(outside + "/precious.txt", "keep"));
    const QString server = inHome("Project/Server");
    QDir().mkpath(server);
    ASSERT_TRUE(QFile::link(outside, server + "/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", server + "/filelink"));
    // No trash this time: the entries are deleted, and land nowhere else.
    qputenv("XDG_DATA_HOME", "/proc/no-trash-here");
    EXPECT_TRUE(DelFolderFiles(server));
    EXPECT_TRUE(entries(server).isEmpty());
    EXPECT_EQ(qortest::readFile(outside + "/precious.txt"), "keep");
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("files/dirlink")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("files/dirlink")));
}

TEST_F(FileOpTest, CopyKeepsTheTimeAndMakesFolders)
{
    const QString source = root.filePath("pics/Plan.BMP");
    ASSERT_TRUE(qortest::writeFile(source, "picture bytes"));
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString target = inHome("Project/Server/new/plan.bmp");
    EXPECT_TRUE(CopyOneFile(source, target));
    EXPECT_EQ(qortest::readFile(target), "picture bytes");
    EXPECT_EQ(QFileInfo(target).lastModified(), old);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(entries(inHome("Project/Server/new")), QStringList({ "plan.bmp" })); // no leftovers
    EXPECT_FALSE(CopyOneFile(root.filePath("pics/none.bmp"), inHome("x.bmp")));
    EXPECT_FALSE(QFile::exists(inHome("x.bmp")));
}

TEST_F(FileOpTest, CopyReplacesOnlyWithConsent)
{
    const QString source = root.filePath("a.txt");
    const QString target = inHome("b.txt");
    ASSERT_TRUE(qortest::writeFile(source, "new"));
    ASSERT_TRUE(qortest::writeFile(target, "old"));
    answer = IDNO;
    EXPECT_FALSE(CopyOneFile(source, target));
    EXPECT_EQ(qortest::readFile(target), "old");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("b.txt"));
    answer = IDYES;
    EXPECT_TRUE(CopyOneFile(source, target));
    EXPECT_EQ(qortest::readFile(target), "new");
    // Onto itself: nothing to do, and nothing lost.
    EXPECT_FALSE(CopyOneFile(target, target));
    EXPECT_EQ(qortest::readFile(target), "new");
}
