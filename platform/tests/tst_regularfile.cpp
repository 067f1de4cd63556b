/*
 * Tests openRegularFile against each kind of thing that can stand at a path. Every case gets a
 * fresh temporary folder holding a FIFO, sets the path up, and runs the open under a helper that
 * fails if the call waits on that FIFO. It then checks the returned RegularFileRead, whether the
 * QFile ended up open, and the error text for refusals. When the file did open, it reads and
 * appends through the same QFile and reads the result back by path with readRegularFile.
 */
#include "RegularFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace qor;

namespace {

// What stands at the path before the open.
enum class Kind { RegularFile, Nothing, Fifo, LinkToFifo, LinkToFile, Folder, InAMissingFolder };

struct OpenCase {
    const char* name;
    Kind kind;
    QIODevice::OpenMode mode;
    RegularFileRead expected;
    // Links are followed unless a case sets Refuse; then even a link to a regular file is refused.
    LinkRule links = LinkRule::Follow;
};

} // namespace

// Whatever stands at the path, the open ends at once; only a regular file
// is opened, and a writer makes a missing one.
TEST(RegularFile, OnlyARegularFileIsOpenedAndNothingIsWaitedOn)
{
    const QIODevice::OpenMode read = QIODevice::ReadOnly;
    const QIODevice::OpenMode append = QIODevice::WriteOnly | QIODevice::Append;
    const QIODevice::OpenMode readAppend = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    // A missing file is made only for a writer. A missing folder is never made, so reading there
    // gives Missing and appending is refused.
    const OpenCase cases[] = {
        { "a regular file, read", Kind::RegularFile, read, RegularFileRead::Read },
        { "a regular file, appended to", Kind::RegularFile, append, RegularFileRead::Read },
        { "a regular file, read and appended to", Kind::RegularFile, readAppend, RegularFileRead::Read },
        { "nothing, read", Kind::Nothing, read, RegularFileRead::Missing },
        { "nothing, appended to", Kind::Nothing, append, RegularFileRead::Read },
        { "a FIFO, read", Kind::Fifo, read, RegularFileRead::Refused },
        { "a FIFO, appended to", Kind::Fifo, append, RegularFileRead::Refused },
        { "a FIFO, read and appended to", Kind::Fifo, readAppend, RegularFileRead::Refused },
        { "a link to a FIFO, read", Kind::LinkToFifo, read, RegularFileRead::Refused },
        { "a link to a FIFO, appended to", Kind::LinkToFifo, append, RegularFileRead::Refused },
        { "a link to a file, read", Kind::LinkToFile, read, RegularFileRead::Read },
        { "a link to a file, links refused", Kind::LinkToFile, read, RegularFileRead::Refused, LinkRule::Refuse },
        { "a link to a FIFO, links refused", Kind::LinkToFifo, read, RegularFileRead::Refused, LinkRule::Refuse },
        { "a regular file, links refused", Kind::RegularFile, read, RegularFileRead::Read, LinkRule::Refuse },
        { "a folder, read", Kind::Folder, read, RegularFileRead::Refused },
        { "a folder, appended to", Kind::Folder, append, RegularFileRead::Refused },
        { "in a missing folder, read", Kind::InAMissingFolder, read, RegularFileRead::Missing },
        { "in a missing folder, appended to", Kind::InAMissingFolder, append, RegularFileRead::Refused },
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps files from one case out of the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The FIFO the open must not wait on: at the path, or where a link
        // at the path points.
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        // The FIFO is made in every case, even where the path points elsewhere, so the wait check
        // always has something to watch. Opening a FIFO without O_NONBLOCK blocks until the other
        // end opens.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = dir.filePath(QStringLiteral("file"));
        switch (c.kind) {
        case Kind::RegularFile:
            ASSERT_TRUE(qortest::writeFile(path, "before\n"));
            break;
        case Kind::Nothing:
            break;
        case Kind::Fifo:
            path = fifo;
            break;
        case Kind::LinkToFifo:
            ASSERT_TRUE(QFile::link(fifo, path));
            break;
        case Kind::LinkToFile:
            ASSERT_TRUE(qortest::writeFile(dir.filePath(QStringLiteral("target")), "before\n"));
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target")), path));
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Kind::InAMissingFolder:
            path = dir.filePath(QStringLiteral("missing/file"));
            break;
        }
        QFile file;
        QString error;
        // Stays empty unless the open returns, so an open that never finished fails the ASSERT
        // below instead of being compared.
        std::optional<RegularFileRead> opened;
        EXPECT_TRUE(qortest::endsWithoutWaitingOn(fifo, [&] { opened = openRegularFile(path, file, c.mode, &error, c.links); }))
            << "the open waited";
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, c.expected);
        EXPECT_EQ(file.isOpen(), c.expected == RegularFileRead::Read);
        if (c.expected == RegularFileRead::Refused) {
            EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        }
        // A refusal for the kind of thing at the path always gives this one text; a link refused
        // under LinkRule::Refuse gives it too, whatever the link points at.
        if (c.kind == Kind::Fifo || c.kind == Kind::Folder || c.kind == Kind::LinkToFifo
            || (c.kind == Kind::LinkToFile && c.links == LinkRule::Refuse)) {
            EXPECT_EQ(error, path + QStringLiteral(" is not a regular file"));
        }
        if (!file.isOpen())
            continue;
        // The descriptor checked is the one read and written.
        const QByteArray before
            = c.kind == Kind::RegularFile || c.kind == Kind::LinkToFile ? QByteArray("before\n") : QByteArray();
        if (c.mode & QIODevice::ReadOnly) {
            // An Append open starts at the end of the file, so the read first moves back to the
            // start.
            EXPECT_TRUE(file.seek(0));
            EXPECT_EQ(file.readAll(), before);
        }
        if (c.mode & QIODevice::WriteOnly) {
            EXPECT_EQ(file.write("added\n"), 6);
        }
        file.close();
        QByteArray data;
        // Reading by path shows that the write reached the file the path names, for a link its
        // target.
        EXPECT_EQ(readRegularFile(path, data), RegularFileRead::Read);
        EXPECT_EQ(data, (c.mode & QIODevice::WriteOnly) ? before + "added\n" : before);
    }
}
