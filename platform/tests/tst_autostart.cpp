/*
 * Checks autostart entries. Writing makes a desktop entry named after the program in the given
 * folder, and writing again replaces it. Removing an entry succeeds even when it is already gone.
 * The Exec value quotes and escapes the program path, and the default folder follows
 * XDG_CONFIG_HOME.
 */
#include "Autostart.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

TEST(Autostart, WriteAndRemoveEntry)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    ASSERT_TRUE(writeAutostartEntry(QStringLiteral("QorFireServer"), QStringLiteral("QorKyn2.1 Server"),
        QStringLiteral("/opt/qor fire/bin/QorFireServer"), folder));
    const QString path = autostartEntryPath(QStringLiteral("QorFireServer"), folder);
    EXPECT_EQ(path, folder + QStringLiteral("/QorFireServer.desktop"));
    const QByteArray text = qortest::readFile(path);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=QorKyn2.1 Server\n"));
    // The program path contains a space, so Exec carries it in double quotes.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/qor fire/bin/QorFireServer\"\n"));

    // Writing again replaces the entry.
    ASSERT_TRUE(writeAutostartEntry(
        QStringLiteral("QorFireServer"), QStringLiteral("Other"), QStringLiteral("/x/QorFireServer"), folder));
    EXPECT_TRUE(qortest::readFile(path).contains("\nName=Other\n"));

    EXPECT_TRUE(removeAutostartEntry(QStringLiteral("QorFireServer"), folder));
    EXPECT_FALSE(QFile::exists(path));
    // Removing an entry that is already missing still reports success.
    EXPECT_TRUE(removeAutostartEntry(QStringLiteral("QorFireServer"), folder)) << "already gone";
}

TEST(Autostart, ExecValueEscapes)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    // Every path is put in double quotes, so a space needs no escape. Inside the quotes, $, ` and
    // " each get two backslashes before them, one backslash becomes four, and % is doubled.
    const Case cases[] = {
        { "/usr/bin/prog", R"("/usr/bin/prog")" },
        { "/a b/prog", R"("/a b/prog")" },
        { "/a$b/p`q", R"("/a\\$b/p\\`q")" },
        { "/a\"b", R"("/a\\"b")" },
        { "/a\\b", R"("/a\\\\b")" },
        { "/100%/p", R"("/100%%/p")" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
}

TEST(Autostart, DefaultFolderFollowsXdgConfigHome)
{
    // The variable is saved so it can be put back at the end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/qor-config-home");
    EXPECT_EQ(autostartFolder(), QStringLiteral("/tmp/qor-config-home/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    // With the variable unset, the folder falls back to one that ends in /.config/autostart.
    EXPECT_TRUE(autostartFolder().endsWith(QStringLiteral("/.config/autostart")));
    // The variable is restored only when it held a value, so one that was unset or empty stays
    // unset.
    if (!saved.isEmpty())
        qputenv("XDG_CONFIG_HOME", saved);
}
