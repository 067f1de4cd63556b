/*
 * Table test of IsPlainFileName. Names that stay inside their folder pass, including names with
 * leading, inner or trailing dots and non-ASCII letters. Empty names, "." and "..", names with any
 * forward or back slash, a drive path and a name with an embedded NUL fail.
 */
#include "PlainFileName.h"

#include <gtest/gtest.h>

using qor::IsPlainFileName;

TEST(PlainFileName, OnlyNamesInsideTheirFolderPass)
{
    struct Case {
        QString name;
        bool plain;
    };
    const Case cases[] = {
        { QStringLiteral("config.xml"), true },
        { QStringLiteral("Plan..v2.png"), true },
        { QStringLiteral("a..png"), true },
        { QStringLiteral("..hidden"), true },
        { QStringLiteral("name.."), true },
        { QStringLiteral(".hidden"), true },
        { QStringLiteral("..."), true },
        { QStringLiteral("Floor 2.bmp"), true },
        { QStringLiteral("Grundriß.png"), true },
        { QString(), false },
        { QStringLiteral("."), false },
        { QStringLiteral(".."), false },
        { QStringLiteral("../escape.png"), false },
        { QStringLiteral("..\\escape.png"), false },
        { QStringLiteral("sub/plan.png"), false },
        { QStringLiteral("sub\\plan.png"), false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("C:\\Plans\\plan.png"), false },
        { QStringLiteral("plan/"), false },
        { QStringLiteral("plan") + QChar(0) + QStringLiteral(".png"), false },
    };
    // The name is printed with each failure so that the failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name.toStdString();
}
