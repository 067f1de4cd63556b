/*
 * Runs ProgramOptions::check over a table of command lines, each behind the program name. For each
 * line it compares the verdict and the error text written. Run and Help leave that text empty.
 */
#include "ProgramOptions.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(ProgramOptions, TakesWhatItKnowsAndRefusesTheRest)
{
    // home and password-file take a value and check takes none; with the final 1, one plain
    // argument passes and a second is refused as unexpected.
    const ProgramOptions options { QStringLiteral("prog"), QStringLiteral("usage: prog"),
        { QStringLiteral("home"), QStringLiteral("password-file") }, { QStringLiteral("check") }, 1 };
    using V = ProgramOptions::Verdict;
    struct Case {
        QStringList line;
        V verdict;
        const char* reason;
    };
    // Order decides: --help before an unknown option gives Help, but an unknown option seen first
    // is refused.
    const Case cases[] = {
        { {}, V::Run, "" },
        { { "--home", "/x", "--check", "file" }, V::Run, "" },
        { { "--home=/x", "--password-file", "-" }, V::Run, "" },
        // The value of an option is taken whatever it looks like.
        { { "--home", "--help" }, V::Run, "" },
        { { "--check", "--help", "--bogus" }, V::Help, "" },
        { { "-h" }, V::Help, "" },
        { { "--bogus" }, V::Refused, "unknown option \"--bogus\"" },
        { { "--bogus=1" }, V::Refused, "unknown option \"--bogus=1\"" },
        { { "-RegServer" }, V::Refused, "unknown option \"-RegServer\"" },
        { { "--home" }, V::Refused, "the option --home needs a value" },
        { { "--check=1" }, V::Refused, "the option --check takes no value" },
        { { "a", "b" }, V::Refused, "unexpected argument \"b\"" },
        { { "--bogus", "--help" }, V::Refused, "unknown option \"--bogus\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.join(' ').toStdString());
        QString error;
        // The program name is put in front because check does not count the first argument: with
        // one plain argument allowed, "a" passes and only "b" is refused.
        EXPECT_EQ(options.check(QStringList { "prog" } + c.line, &error), c.verdict);
        EXPECT_EQ(error, QString::fromLatin1(c.reason));
    }
}
