/*
 * Tests the history window's logic. FrmHistoryLogic builds a syslog query's SQL text from a panel,
 * an action and a time range, and ParseSyslogQuery reads that text back as the server would. Query
 * passes the text to the control's GetSystemLog, and HistoryPrintLayout splits result rows into
 * pages of positioned text items. The filter lists come from the state's controllers and its zone
 * type. Each test builds the logic on the fixture's state, link and texts, and checks the calls
 * the fake control recorded.
 */
#include "ClsQorFire.h"
#include "DialogFixture.h"
#include "FakeFireApiCtl.h"
#include "FrmHistoryLogic.h"
#include "MonitorEvents.h"
#include "SyslogQuery.h"

#include <gtest/gtest.h>

#include <set>

using namespace qor::monitor;

namespace {

class HistoryTest : public DialogFixture
{
protected:
    // Every query case expects these times formatted as 'yyyy-MM-dd hh:mm:ss' in both the text and
    // the parsed range.
    const QDateTime from { QDate(2026, 3, 4), QTime(5, 6, 7) };
    const QDateTime to { QDate(2026, 12, 31), QTime(23, 59, 0) };
};

// Only the exact word "All" drops a filter, so a case other than "All" gives an empty filter pair
// and the double space after "where". Any other value is quoted with each single quote doubled, so
// "1' or '1'='1" parses back as one controller literal. The "all"/"ALL" case shows that the match
// is case-sensitive.
TEST_F(HistoryTest, QueryShapesToTheCharacterAndTheServerAcceptsThem)
{
    struct Case {
        const char* name;
        QString panel;
        QString action;
        QString text;
        // nullopt means the parsed query has no controller condition, which is expected only when
        // the panel is exactly "All".
        std::optional<QString> controller; // as the server reads it
        std::optional<QString> action_;
    };
    const Case cases[] = {
        { "all", "All", "All",
            "select * from syslog where  atime >='2026-03-04 05:06:07' and atime <= '2026-12-31 23:59:00' order by "
            "atime",
            std::nullopt, std::nullopt },
        { "panel", "3", "All",
            "select * from syslog where controller = '3' and atime >='2026-03-04 05:06:07' and atime <= "
            "'2026-12-31 23:59:00' order by atime",
            QStringLiteral("3"), std::nullopt },
        { "action", "All", "Fire",
            "select * from syslog where action = 'Fire' and atime >='2026-03-04 05:06:07' and atime <= "
            "'2026-12-31 23:59:00' order by atime",
            std::nullopt, QStringLiteral("Fire") },
        { "both", "12", "isolate",
            "select * from syslog where controller = '12' and action = 'isolate' and atime >='2026-03-04 05:06:07' "
            "and atime <= '2026-12-31 23:59:00' order by atime",
            QStringLiteral("12"), QStringLiteral("isolate") },
        { "quote doubled", "All", "it's",
            "select * from syslog where action = 'it''s' and atime >='2026-03-04 05:06:07' and atime <= "
            "'2026-12-31 23:59:00' order by atime",
            std::nullopt, QStringLiteral("it's") },
        { "quote breaking out", "1' or '1'='1", "All",
            "select * from syslog where controller = '1'' or ''1''=''1' and atime >='2026-03-04 05:06:07' and "
            "atime <= '2026-12-31 23:59:00' order by atime",
            QStringLiteral("1' or '1'='1"), std::nullopt },
        { "All differs in case", "all", "ALL",
            "select * from syslog where controller = 'all' and action = 'ALL' and atime >='2026-03-04 05:06:07' and "
            "atime <= '2026-12-31 23:59:00' order by atime",
            QStringLiteral("all"), QStringLiteral("ALL") },
    };
    FrmHistoryLogic logic(state, link, texts);
    for (const Case& c : cases) {
        const QString text = logic.BuildQuery(c.panel, c.action, from, to);
        EXPECT_EQ(text, c.text) << c.name;
        const std::optional<SyslogQuery> parsed = ParseSyslogQuery(text);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(parsed->controller, c.controller) << c.name;
        EXPECT_EQ(parsed->action, c.action_) << c.name;
        EXPECT_EQ(parsed->from, QStringLiteral("2026-03-04 05:06:07")) << c.name;
        EXPECT_EQ(parsed->to, QStringLiteral("2026-12-31 23:59:00")) << c.name;
    }
}

TEST_F(HistoryTest, EveryActionWordOfBothProjectTypesIsAccepted)
{
    // The two zone types give different action lists, and every word of each list must come back
    // from the parser.
    for (std::uint8_t type : { 0, 1 }) {
        state.m_nZoneType = type;
        FrmHistoryLogic logic(state, link, texts);
        for (const QString& action : logic.ActionEntries()) {
            const auto parsed = ParseSyslogQuery(logic.BuildQuery(QStringLiteral("1"), action, from, to));
            ASSERT_TRUE(parsed.has_value()) << action.toStdString();
        }
    }
}

TEST_F(HistoryTest, FilterLists)
{
    FrmHistoryLogic logic(state, link, texts);
    // No panel: "All" alone, still a choice.
    EXPECT_EQ(logic.PanelEntries(), QStringList { QStringLiteral("All") });
    // Panels are listed after "All" in the order they were added, unsorted: 2 then 1.
    state.colControllers.Add(2);
    state.colControllers.Add(1);
    EXPECT_EQ(logic.PanelEntries(), (QStringList { "All", "2", "1" }));

    state.m_nZoneType = 0;
    // Zone type 0 lists "Action" where type 1 lists "Supervise" and "Plant", and only type 1 adds
    // the evacuate and silence words.
    EXPECT_EQ(logic.ActionEntries(),
        (QStringList { "All", "Fire", "Fault", "isolate", "Release", "Start", "Stop", "Action", "Restore", "Reset",
            "mute", "adjust", "connect" }));
    state.m_nZoneType = 1;
    EXPECT_EQ(logic.ActionEntries(),
        (QStringList { "All", "Fire", "Fault", "isolate", "Release", "Start", "Stop", "Supervise", "Plant", "Restore",
            "Reset", "mute", "adjust", "connect", "Evacuate", "Silence", "ReSilence" }));
    // The captions put content before time, matching the heading order the printout test checks.
    EXPECT_EQ(logic.columnCaptions(), (QStringList { "User", "FACP", "ACTION", "content", "time" }));
}

TEST_F(HistoryTest, QueryGoesToTheControlUnchanged)
{
    FrmHistoryLogic logic(state, link, texts);
    EXPECT_TRUE(logic.Query(QStringLiteral("All"), QStringLiteral("All"), from, to));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].method, QStringLiteral("GetSystemLog"));
    EXPECT_EQ(fake.calls[0].args.value(0).toString(),
        logic.BuildQuery(QStringLiteral("All"), QStringLiteral("All"), from, to));
    // A nonzero result from the control makes Query return false.
    fake.result = 1;
    EXPECT_FALSE(logic.Query(QStringLiteral("All"), QStringLiteral("All"), from, to));
}

TEST_F(HistoryTest, PrintoutRowsPerPage)
{
    struct Case {
        int rows;
        std::vector<int> perPage;
    };
    // The first page holds 27 rows under its heading and later pages hold 28. For example, 56 rows
    // give 27 + 28 + 1. Zero rows still give one page, holding only the heading.
    const Case cases[] = {
        { 0, { 0 } },
        { 1, { 1 } },
        { 27, { 27 } },
        { 28, { 27, 1 } },
        { 55, { 27, 28 } },
        { 56, { 27, 28, 1 } },
    };
    for (const Case& c : cases) {
        std::vector<std::array<QString, 5>> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back({ "u", "1", "Fire", "content", "2026-01-01 00:00:00" });
        const auto pages = HistoryPrintLayout(texts, rows);
        ASSERT_EQ(pages.size(), c.perPage.size()) << c.rows;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // Only the first page carries the five heading items, and each row adds five items.
            const std::size_t heading = p == 0 ? 5 : 0;
            EXPECT_EQ(pages[p].size(), heading + 5 * std::size_t(c.perPage[p])) << c.rows << " page " << p;
        }
    }
}

TEST_F(HistoryTest, PrintoutPositions)
{
    // 29 rows give 27 on the first page and 2 on the second.
    const auto pages = HistoryPrintLayout(texts, std::vector<std::array<QString, 5>>(29, { "u", "p", "a", "c", "t" }));
    ASSERT_EQ(pages.size(), 2u);
    const auto& first = pages[0];
    // The heading: user, panel, action, content, time.
    const double headingX[] = { 7, 35, 59.5, 147, 94.5 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(first[std::size_t(i)].x, headingX[i]);
        EXPECT_EQ(first[std::size_t(i)].y, 10);
    }
    // A row: user, panel, action, time, content.
    const double rowX[] = { 7, 42, 59.5, 80.5, 129.5 };
    const QString rowText[] = { "u", "p", "a", "t", "c" };
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(first[std::size_t(5 + i)].x, rowX[i]);
        EXPECT_EQ(first[std::size_t(5 + i)].y, 20);
        EXPECT_EQ(first[std::size_t(5 + i)].text, rowText[i]);
    }
    // Rows step 10 apart from y 20, so the 27th row lies at 20 + 26 × 10 = 280.
    EXPECT_EQ(first.back().y, 280);
    // On later pages, the rows start at y 10, where the heading stands on the first page.
    EXPECT_EQ(pages[1].front().y, 10);
    EXPECT_EQ(pages[1][5].y, 20);
}

} // namespace
