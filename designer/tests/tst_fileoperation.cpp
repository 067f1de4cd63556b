/*
 * Tests MakeDirPath, which creates nested folders, and CopyOneFile, which copies a file while
 * keeping its modification time, creates missing target folders, and asks through the message box
 * handler before replacing an existing file. Each test runs with the program folder redirected
 * into a temporary directory, and message boxes are recorded rather than shown.
 */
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
    QTemporaryDir root; // holds the program folder and an outside folder
    QString savedFolder;
    QString home;
    QStringList boxes;
    // Every box gets this reply unless a test changes it, so by default the question about
    // replacing a file is refused.
    int answer = IDNO;

    void SetUp() override
    {
        // The real program folder is saved so that TearDown can restore it for the tests that
        // follow.
        savedFolder = programFolder();
        home = root.filePath("program");
        QDir().mkpath(home);
        setProgramFolder(home);
        setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return answer;
        });
    }
    void TearDown() override
    {
        // The handler is cleared first because its lambda captures this, which is gone once the
        // fixture is destroyed.
        setMessageBoxHandler(nullptr);
        setProgramFolder(savedFolder);
    }
    QString inHome(const QString& rel) const { return QDir(home).filePath(rel); }
    static QStringList entries(const QString& folder)
    {
        // Hidden and system entries are listed too, so any leftover temporary file from a copy
        // shows up, and sorting by name keeps the comparisons stable.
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

TEST_F(FileOpTest, CopyKeepsTheTimeAndMakesFolders)
{
    const QString source = root.filePath("pics/Plan.BMP");
    ASSERT_TRUE(qortest::writeFile(source, "picture bytes"));
    // A fixed past time, so a copy that stamped the current time would fail the check below.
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
    // A missing source fails and must not create the target or ask anything.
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
