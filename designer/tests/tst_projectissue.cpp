#include "ProjectIssue.h"

#include "FileOperation.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::designer;

namespace {

// A program folder with a server project folder, a project folder beside it
// and a desktop trash of the test's own.
class IssueTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString savedFolder;
    QByteArray savedHome, savedDataHome;
    QString home, server, project;

    void SetUp() override
    {
        savedFolder = programFolder();
        home = root.filePath("program");
        server = home + "/Project/Server";
        project = home + "/Site A";
        setProgramFolder(home);
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", root.path().toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        write(server + "/old.xml", "old");
        write(server + "/old-plan.bmp", "old plan");
        write(server + "/old-folder/inner.txt", "inner");
        write(project + "/config.xml", "<project/>");
        write(project + "/plan.bmp", "plan");
        write(project + "/Plan..v2.bmp", "plan two");
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
        setProgramFolder(savedFolder);
    }
    static void write(const QString& path, const QByteArray& data)
    {
        ASSERT_TRUE(qortest::writeFile(path, data)) << path.toStdString();
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    const QStringList oldContent { "old-folder", "old-plan.bmp", "old.xml" };
};

} // namespace

TEST_F(IssueTest, ReplacesTheServerFolderWithTheProjectFilesOnly)
{
    write(project + "/Thumbs.db", "t");
    write(project + "/THUMBS.DB", "t");
    write(project + "/.hidden", "h");
    write(project + "/sub/inner.bmp", "i");
    const IssueResult r = IssueProjectFolder(project, server);
    EXPECT_EQ(r.outcome, IssueOutcome::Issued) << r.detail.toStdString();
    EXPECT_EQ(entries(server), (QStringList { "Plan..v2.bmp", "config.xml", "plan.bmp" }));
    EXPECT_EQ(read(server + "/config.xml"), "<project/>");
    EXPECT_EQ(read(server + "/Plan..v2.bmp"), "plan two");
    // The copies keep their time: the server sends clients newer files only.
    EXPECT_EQ(QFileInfo(server + "/plan.bmp").lastModified(), QFileInfo(project + "/plan.bmp").lastModified());
    // The old content is kept once beside the server folder, inside the
    // program folder; nothing goes to the desktop trash.
    EXPECT_EQ(PreviousIssueFolder(server), home + "/Project/Server.previous");
    EXPECT_EQ(entries(home + "/Project/Server.previous"), oldContent);
    EXPECT_EQ(read(home + "/Project/Server.previous/old-folder/inner.txt"), "inner");
    EXPECT_EQ(entries(home + "/Project"), (QStringList { "Server", "Server.previous" }));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("data/Trash")));
    // The project folder is as it was.
    EXPECT_EQ(entries(project).size(), 7);

    // The next issue keeps what this one issued, in place of the older copy.
    write(project + "/config.xml", "<project name=\"second\"/>");
    EXPECT_EQ(IssueProjectFolder(project, server).outcome, IssueOutcome::Issued);
    EXPECT_EQ(read(server + "/config.xml"), "<project name=\"second\"/>");
    EXPECT_EQ(entries(home + "/Project/Server.previous"), (QStringList { "Plan..v2.bmp", "config.xml", "plan.bmp" }));
    EXPECT_EQ(read(home + "/Project/Server.previous/config.xml"), "<project/>");
    EXPECT_EQ(entries(home + "/Project"), (QStringList { "Server", "Server.previous" }));

    // A server folder that does not exist yet is made.
    ASSERT_TRUE(QDir(home + "/Project").removeRecursively());
    EXPECT_EQ(IssueProjectFolder(project, server).outcome, IssueOutcome::Issued);
    EXPECT_EQ(entries(server), (QStringList { "Plan..v2.bmp", "config.xml", "plan.bmp" }));
}

TEST_F(IssueTest, SameOrNestedFoldersTouchNothing)
{
    ASSERT_TRUE(QFile::link(server, home + "/server-link"));
    write(server + "/config.xml", "<project/>");
    write(server + "/inside/config.xml", "<project/>");
    write(home + "/Project/config.xml", "<project/>");
    const QStringList before = entries(server);
    struct {
        QString project;
        QString server;
        IssueOutcome outcome;
    } cases[] = {
        { server, server, IssueOutcome::SameFolder },
        { server + "/", server, IssueOutcome::SameFolder },
        { home + "/server-link", server, IssueOutcome::SameFolder },
        { home + "/Project/../Project/Server", server, IssueOutcome::SameFolder },
        { server + "/inside", server, IssueOutcome::Nested },
        { home + "/server-link/inside", server, IssueOutcome::Nested },
        { home + "/Project", server, IssueOutcome::Nested },
        { home, server, IssueOutcome::Nested },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IssueProjectFolder(c.project, c.server).outcome, c.outcome) << c.project.toStdString();
        EXPECT_EQ(entries(server), before) << c.project.toStdString();
    }
    // Through a link to the server folder the real folder is replaced and
    // the link stays.
    EXPECT_EQ(IssueProjectFolder(project, home + "/server-link").outcome, IssueOutcome::Issued);
    EXPECT_TRUE(QFileInfo(home + "/server-link").isSymLink());
    EXPECT_EQ(entries(server), (QStringList { "Plan..v2.bmp", "config.xml", "plan.bmp" }));
}

TEST_F(IssueTest, NothingIsTouchedWithoutAWholeCopy)
{
    // No project file: refused before anything is copied.
    ASSERT_TRUE(QFile::remove(project + "/config.xml"));
    EXPECT_EQ(IssueProjectFolder(project, server).outcome, IssueOutcome::NoProjectFile);
    EXPECT_EQ(IssueProjectFolder(root.filePath("missing"), server).outcome, IssueOutcome::NoProjectFile);
    EXPECT_EQ(IssueProjectFolder(QString(), server).outcome, IssueOutcome::NoProjectFile);
    EXPECT_EQ(entries(server), oldContent);
    write(project + "/config.xml", "<project/>");

    // A copy that fails half way: the server folder stays whole and no
    // partial copy is left beside it.
    int copies = 0;
    const IssueResult r = IssueProjectFolder(project, server,
        [&copies](const QString& from, const QString& to) { return ++copies < 2 && QFile::copy(from, to); });
    EXPECT_EQ(r.outcome, IssueOutcome::CopyFailed);
    EXPECT_EQ(r.detail, "config.xml");
    EXPECT_EQ(entries(server), oldContent);
    EXPECT_EQ(read(server + "/old.xml"), "old");
    EXPECT_EQ(entries(home + "/Project"), QStringList { "Server" });

    // A server folder that is a file cannot be replaced.
    ASSERT_TRUE(QDir(server).removeRecursively());
    write(server, "a file");
    EXPECT_EQ(IssueProjectFolder(project, server).outcome, IssueOutcome::PlaceFailed);
    EXPECT_EQ(read(server), "a file");
}

// The content an issue replaced is kept beside the server folder; issued
// from there, it would be replaced by the server's old content while the
// designer has it open. Refused, with both folders as they were.
TEST_F(IssueTest, TheKeptPreviousContentIsNotIssuedFromWhereItIs)
{
    ASSERT_EQ(IssueProjectFolder(project, server).outcome, IssueOutcome::Issued);
    const QString previous = PreviousIssueFolder(server);
    write(previous + "/config.xml", "<project name=\"old\"/>");
    write(previous + "/inside/config.xml", "<project name=\"inner\"/>");
    const QStringList kept = entries(previous);
    const QStringList issued = entries(server);
    for (const QString& folder :
        { previous, previous + "/", home + "/Project/../Project/Server.previous", previous + "/inside" }) {
        const IssueResult r = IssueProjectFolder(folder, server);
        EXPECT_EQ(r.outcome, IssueOutcome::PreviousContent) << folder.toStdString();
        EXPECT_EQ(r.detail, previous);
        EXPECT_EQ(entries(previous), kept) << folder.toStdString();
        EXPECT_EQ(read(previous + "/config.xml"), "<project name=\"old\"/>");
        EXPECT_EQ(read(previous + "/inside/config.xml"), "<project name=\"inner\"/>");
        EXPECT_EQ(entries(server), issued) << folder.toStdString();
        EXPECT_EQ(read(server + "/config.xml"), "<project/>");
    }
    // A folder whose name only begins like it is another folder.
    write(previous + "-copy/config.xml", "<project name=\"copy\"/>");
    EXPECT_EQ(IssueProjectFolder(previous + "-copy", server).outcome, IssueOutcome::Issued);
    EXPECT_EQ(read(server + "/config.xml"), "<project name=\"copy\"/>");
}

TEST(IssuedFiles, ListsPlainVisibleFilesButNoThumbnails)
{
    QTemporaryDir dir;
    for (const char* name : { "config.xml", "b.jpg", "thumbs.db", "Thumbs.db.bak", ".x" })
        ASSERT_TRUE(qortest::writeFile(dir.filePath(name), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
    EXPECT_EQ(IssuedFileNames(dir.path()), (QStringList { "Thumbs.db.bak", "b.jpg", "config.xml" }));
}
