/*
 * Checks that initProgramFolder strips a --home option, in separate or joined form, from the
 * arguments, and that programFolder and programPath then resolve against that folder, or against
 * the executable's folder when there is none. It also checks that optionValue reads named options.
 */
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

TEST(ProgramFolder, HomeOptionReplacesExecutableFolder)
{
    QTemporaryDir dir;
    // Only --home and its value are taken out; every other argument keeps its place and order.
    const QStringList rest = initProgramFolder({"prog", "--port", "6000", "--home", dir.path(), "-x"});
    EXPECT_EQ(rest, (QStringList{"prog", "--port", "6000", "-x"}));
    EXPECT_EQ(programFolder(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(programPath(paths::LangSet), QDir(dir.path()).canonicalPath() + "/LangSet.ini");

    initProgramFolder({"prog", "--home=" + dir.path() + "/sub"});
    EXPECT_EQ(programFolder(), QDir(dir.path()).canonicalPath() + "/sub");

    // Each call sets the folder again, so a call without --home goes back to the executable's
    // folder.
    initProgramFolder({"prog"});
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath());
}

TEST(ProgramFolder, OptionValues)
{
    const QStringList args{"prog", "--port", "6001", "--tty=/tmp/x", "--empty"};
    EXPECT_EQ(optionValue(args, "port"), QStringLiteral("6001"));
    EXPECT_EQ(optionValue(args, "tty"), QStringLiteral("/tmp/x"));
    // --empty is the last argument with nothing after it, so it reads the same as an absent
    // option: an empty QString.
    EXPECT_EQ(optionValue(args, "empty"), QString());
    EXPECT_EQ(optionValue(args, "none"), QString());
}
