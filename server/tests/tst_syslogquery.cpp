/*
 * Checks that ParseSyslogQuery accepts only the four statement shapes the history window builds
 * and refuses any other text. It also checks that the server answers CMD_GET_SYSTEM_LOG by sending
 * the matching rows in time order. The text tests rebuild the client's statement with clientQuery
 * and compare the parsed controller, action and range with what went in. The LogQuery fixture
 * writes rows on its own connection, logs a client in, sends the query and waits for the database
 * thread to answer. It then drives core->OnTimer and collects MSG_SYSLOG_ROW messages. The cases
 * show rows going out fifty per tick, keeping only the newest MaxQueryRows, and staying on the
 * account when a login ends.
 */
#include "CSyslogRS.h"
#include "CoreDatabase.h"
#include "MessageIds.h"
#include "SessionTestSupport.h"
#include "SyslogQuery.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QSqlDatabase>

#include <optional>

using namespace qor::proto;
using namespace sessiontest;

namespace {

// Both bounds are inclusive: the fixture's rows stamped exactly at From and at To are returned,
// and those one second outside are not.
const QString From = QStringLiteral("2024-03-01 00:00:00");
const QString To = QStringLiteral("2024-03-02 00:00:00");

// The texts the history window builds, character for character.
QString clientQuery(const std::optional<QString>& panel, const std::optional<QString>& action,
    const QString& from = From, const QString& to = To)
{
    // Doubles each single quote as SQL literal syntax does, so O'Neil is written as 'O''Neil'; the
    // parser has to undo this to give back the value as it was.
    auto literal = [](QString value) { return value.replace(QLatin1Char('\''), QStringLiteral("''")); };
    QString text = QStringLiteral("select * from syslog");
    if (panel)
        text += QStringLiteral(" where controller = '") + literal(*panel) + QLatin1Char('\'');
    if (action)
        text += (panel ? QStringLiteral(" and action = '") : QStringLiteral(" where action = '")) + literal(*action)
            + QLatin1Char('\'');
    // With no filter before the time range, the client writes two blanks after where; the text
    // keeps them so the parser is shown to accept the exact string.
    text += (panel || action) ? QStringLiteral(" and atime >='") : QStringLiteral(" where  atime >='");
    text += from + QStringLiteral("' and atime <= '") + to + QStringLiteral("'");
    text += QStringLiteral(" order by atime");
    return text;
}

TEST(SyslogQueryText, TheClientsFourShapesAreRecognised)
{
    const struct {
        std::optional<QString> panel;
        std::optional<QString> action;
    } cases[] = {
        { std::nullopt, std::nullopt },
        { QStringLiteral("3"), std::nullopt },
        { std::nullopt, QStringLiteral("Fire") },
        { QStringLiteral("3"), QStringLiteral("Fire") },
        // Doubled quotes stand for one; the rest of the text stays a value.
        { QStringLiteral("O'Neil"), QStringLiteral("x' or '1'='1") },
        { QString(), QString() },
    };
    // Each case expects the parse to give back the same optionals it was built from, so an empty
    // panel must come back as an empty value, not as nullopt, and quoted values must come back as
    // they were before doubling.
    for (const auto& c : cases) {
        const QString text = clientQuery(c.panel, c.action);
        SCOPED_TRACE(qPrintable(text));
        const std::optional<SyslogQuery> query = ParseSyslogQuery(text);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->controller, c.panel);
        EXPECT_EQ(query->action, c.action);
        EXPECT_EQ(query->from, From);
        EXPECT_EQ(query->to, To);
    }
}

TEST(SyslogQueryText, KeywordCaseAndBlanksAreFree)
{
    const std::optional<QString> none;
    const QString three = QStringLiteral("3");
    const QString fire = QStringLiteral("fire");
    const struct {
        const char* text;
        std::optional<QString> panel;
        std::optional<QString> action;
    } cases[] = {
        // Keywords in any letter case.
        { "SELECT * FROM SysLog WHERE Controller = '3' AND ACTION = 'fire' AND ATIME >='a' AND atime <= 'b' "
          "ORDER BY ATIME",
            three, fire },
        // Runs of blanks between words.
        { "select  *   from syslog  where   controller  =  '3'  and action = 'fire' and  atime  >='a'  and  atime  "
          "<=   'b'  order  by  atime",
            three, fire },
        { "select * from syslog where atime >='a' and atime <= 'b' order by atime", none, none },
        // No blank needed next to a comparison sign or a quote.
        { "select * from syslog where controller='3' and action='fire' and atime>='a' and atime<='b' order by atime",
            three, fire },
        { "select * from syslog where controller='3'and action='fire'and atime>='a'and atime<='b'order by atime", three,
            fire },
        { "select * from syslog where atime >= 'a' and atime <='b' order by atime", none, none },
        { "select * from syslog where action ='fire' and atime>= 'a' and atime <=  'b'   order by atime", none, fire },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        SCOPED_TRACE(c.text);
        const auto query = ParseSyslogQuery(text);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->controller, c.panel);
        EXPECT_EQ(query->action, c.action);
        // The parser does not check the range as a date, so any quoted text comes through as from
        // and to.
        EXPECT_EQ(query->from, QStringLiteral("a"));
        EXPECT_EQ(query->to, QStringLiteral("b"));
    }
}

TEST(SyslogQueryText, EveryOtherTextIsRefused)
{
    // The base text must parse, so any refusal of a text derived from it comes from the one change
    // made.
    const QString ok = clientQuery(QStringLiteral("3"), QStringLiteral("fire"));
    ASSERT_TRUE(ParseSyslogQuery(ok).has_value());
    const QString texts[] = {
        QString(),
        QStringLiteral("select * from syslog"),
        QStringLiteral(" ") + ok,
        ok + QStringLiteral(" "),
        ok + QStringLiteral(" desc"),
        ok + QStringLiteral("; delete from syslog"),
        QStringLiteral("select * from syslog where  atime >='a' and atime <= 'b' order by atime union select * from "
                       "syslog"),
        // An extra condition.
        QStringLiteral("select * from syslog where controller = '3' and content = 'x' and atime >='a' and atime <= "
                       "'b' order by atime"),
        QStringLiteral("select * from syslog where user = 'op' and atime >='a' and atime <= 'b' order by atime"),
        // The conditions out of order, or joined wrongly.
        QStringLiteral("select * from syslog where action = 'f' and controller = '3' and atime >='a' and atime <= "
                       "'b' order by atime"),
        QStringLiteral("select * from syslog where controller = '3' where action = 'f' and atime >='a' and atime "
                       "<= 'b' order by atime"),
        QStringLiteral("select * from syslog and atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where controller = '3' where atime >='a' and atime <= 'b' order by "
                       "atime"),
        // No time range, or a partial one.
        QStringLiteral("select * from syslog where controller = '3' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' order by atime"),
        // Other columns or tables.
        QStringLiteral("select user from syslog where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog2 where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from deviceinfo where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' and atime <= 'b' order by controller"),
        // Words run together, blanks before or after the text, or
        // something other than a blank between words.
        QStringLiteral("select*from syslog where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * fromsyslog where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog whereatime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' and atime <= 'b' order byatime"),
        QStringLiteral("select * from syslog where\tatime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' and atime <= 'b' order by atime\n"),
        QStringLiteral("select * from syslog where\u00A0atime >='a' and atime <= 'b' order by atime"),
        // A comparison sign split, doubled or turned round.
        QStringLiteral("select * from syslog where atime > ='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' and atime < = 'b' order by atime"),
        QStringLiteral("select * from syslog where controller == '3' and atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime =>'a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >'a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime <='a' and atime >= 'b' order by atime"),
        // Operators other than the client's.
        QStringLiteral("select * from syslog where controller <> '3' and atime >='a' and atime <= 'b' order by "
                       "atime"),
        QStringLiteral("select * from syslog where controller = 3 and atime >='a' and atime <= 'b' order by atime"),
        // Quotes that do not close where they should.
        QStringLiteral("select * from syslog where controller = '3 and atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from syslog where atime >='a' and atime <= 'b order by atime"),
        QStringLiteral("select * from syslog where controller = '3'' and atime >='a' and atime <= 'b' order by "
                       "atime"),
        // Letters that fold to a keyword's outside ASCII do not stand for it.
        QStringLiteral("\u017Felect * from syslog where atime >='a' and atime <= 'b' order by atime"),
        QStringLiteral("select * from \u017Fyslog where atime >='a' and atime <= 'b' order by atime"),
    };
    // A refusal is an empty optional, not a query with some of its fields left empty.
    for (const QString& text : texts)
        EXPECT_FALSE(ParseSyslogQuery(text).has_value()) << qPrintable(text);
}

class LogQuery : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        openDatabase();
        addAccount(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("Remote"), 1);
        // The account is looked up so that tests can read m_queryRows, where the result of a query
        // is held until ticks send it.
        op = core->m_info.FindUser(QStringLiteral("op"));
        // The test writes and reads on a connection of its own; the core's
        // belongs to its database thread.
        db = coretest::checkConnection(core->m_pDatabase->source());
        recordset = std::make_unique<CSyslogRS>(db);
        ASSERT_TRUE(recordset->Open()) << qPrintable(recordset->GetLastError());
    }

    void addRow(const QString& user, const QString& controller, const QString& action, const QString& content,
        const QString& time)
    {
        CSyslogItem item;
        item.m_strUser = user;
        item.m_strController = controller;
        item.m_strAction = action;
        item.m_strContent = content;
        item.m_strTime = time;
        ASSERT_TRUE(recordset->AddRow(item)) << qPrintable(recordset->GetLastError());
    }

    void query(TestClient& client, const QString& text)
    {
        // The message carries only the subcommand and the raw statement, so all filtering has to
        // come from parsing that text.
        CNetMessage m(MSG_COMMAND);
        m.AddValue(CMD_GET_SYSTEM_LOG);
        m.AddValue(text);
        client.send(m);
        // The sync comes first so that the request is already queued when Unanswered is polled;
        // polling before the server has read the message could see zero too early.
        ASSERT_TRUE(client.sync());
        // The answer comes from the database's thread.
        ASSERT_TRUE(qortest::waitUntil([this] { return core->m_pDatabase->Unanswered() == 0; }));
    }

    // The login, and the tick that ends its device stream: the table is
    // empty, so the stream's end is all that tick sends, and the rows of a
    // query go out from the next one.
    std::unique_ptr<TestClient> loggedIn()
    {
        auto client = loggedInClient("op", "pw");
        core->OnTimer();
        EXPECT_TRUE(client->sync());
        const std::vector<CNetMessage> sent = client->take();
        // Exactly one message means the tick carried no log rows, so every row a later tick brings
        // belongs to a query.
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_TRUE(!sent.empty() && sent.front().GetId() == MSG_SYSTEM_STATUS);
        return client;
    }

    // One timer tick and the log rows it brought, as "content" texts.
    QStringList tickRows(TestClient& client)
    {
        core->OnTimer();
        EXPECT_TRUE(client.sync());
        QStringList rows;
        for (const CNetMessage& m : client.take()) {
            if (m.GetId() == MSG_SYSLOG_ROW) {
                QString content;
                // Only the content value is kept, so tests tell rows apart by the unique content
                // each was written with.
                m.GetValue(2, content);
                rows << content;
            }
        }
        return rows;
    }

    CUserAccount* op = nullptr;
    QSqlDatabase db;
    std::unique_ptr<CSyslogRS> recordset;
};

TEST_F(LogQuery, TheFourShapesSelectTheirRowsInTimeOrder)
{
    // Times are written out of order; first, last and r1 to r4 fall inside the day, while early
    // and late lie one second outside it.
    addRow("FireSystem", "3", "fire", "r1", "2024-03-01 10:00:00");
    addRow("FireSystem", "4", "Fire", "r2", "2024-03-01 09:00:00");
    addRow("op", "3", "reset", "r3", "2024-03-01 11:00:00");
    addRow("op", "", "Connect", "r4", "2024-03-01 08:00:00");
    addRow("FireSystem", "3", "fire", "late", "2024-03-02 00:00:01");
    addRow("FireSystem", "3", "fire", "early", "2024-02-29 23:59:59");
    addRow("FireSystem", "3", "fire", "first", "2024-03-01 00:00:00");
    addRow("FireSystem", "3", "fire", "last", "2024-03-02 00:00:00");
    // A row the server writes for a login: no panel.
    core->m_syslog.setClock([] { return QStringLiteral("2024-03-01 08:30:00"); });
    core->m_syslog.AddSyslog("op", "Connect", "login", QString());
    // The queued write must report one row, so the login row is in the table before any query
    // runs.
    ASSERT_EQ(coretest::writePending(core->m_syslog), 1);
    // Moves the clock out of the queried day, so rows the server logs from here on cannot enter
    // the results.
    core->m_syslog.setClock([] { return QStringLiteral("2025-01-01 00:00:00"); });
    auto client = loggedIn();

    const struct {
        std::optional<QString> panel;
        std::optional<QString> action;
        QStringList rows;
    } cases[] = {
        { std::nullopt, std::nullopt, { "first", "r4", "login", "r2", "r1", "r3", "last" } },
        { QStringLiteral("3"), std::nullopt, { "first", "r1", "r3", "last" } },
        { std::nullopt, QStringLiteral("FIRE"), { "first", "r2", "r1", "last" } },
        { QStringLiteral("3"), QStringLiteral("Fire"), { "first", "r1", "last" } },
        // No panel chosen in a project without panels: the rows of logins.
        { QString(), std::nullopt, { "r4", "login" } },
        // A value that would change the statement is only a value.
        { QStringLiteral("3' or '1'='1"), std::nullopt, {} },
    };
    // The expected lists trace the filters. FIRE matches both fire and Fire, so the action
    // comparison ignores case. Panel 3 drops r2 and r4. An empty panel matches only the rows
    // stored with an empty controller, r4 and the login row. The injected text matches no
    // controller, so it gives nothing rather than every row.
    for (const auto& c : cases) {
        const QString text = clientQuery(c.panel, c.action);
        SCOPED_TRACE(qPrintable(text));
        query(*client, text);
        // At most seven rows match, within one tick's fifty, so each query's rows all arrive on
        // the tick right after it.
        EXPECT_EQ(tickRows(*client), c.rows);
    }

    // A full row: user, action, content, controller, time.
    query(*client, clientQuery(QStringLiteral("3"), QStringLiteral("reset")));
    core->OnTimer();
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(valuesOf(client->take()),
        (std::vector<QStringList> { { "8", "op", "reset", "r3", "3", "2024-03-01 11:00:00" } }));
}

TEST_F(LogQuery, AnyOtherTextYieldsNoRowsAndDropsThePreviousOnes)
{
    // Eighty rows exceed one tick's fifty, so thirty are still pending when the next query comes
    // in.
    for (int i = 0; i < 80; ++i)
        addRow("FireSystem", "3", "fire", QStringLiteral("r%1").arg(i), "2024-03-01 10:00:00");
    auto client = loggedIn();
    query(*client, clientQuery(std::nullopt, std::nullopt));
    EXPECT_EQ(tickRows(*client).size(), 50);
    // This text adds a content condition, which the parser refuses; the refusal must empty the
    // rows still pending from the previous query, so the remaining thirty never go out.
    query(*client,
        QStringLiteral("select * from syslog where controller = '3' and content = 'x' and atime >='") + From
            + QStringLiteral("' and atime <= '") + To + QStringLiteral("' order by atime"));
    EXPECT_TRUE(op->m_queryRows.empty());
    EXPECT_TRUE(tickRows(*client).isEmpty());
    // A statement that is not a select is refused the same way; the count of 80 that follows shows
    // it removed nothing.
    query(*client, QStringLiteral("delete from syslog"));
    EXPECT_TRUE(tickRows(*client).isEmpty());
    std::vector<CSyslogItem> all;
    ASSERT_TRUE(recordset->Select({ std::nullopt, std::nullopt, From, To }, all));
    EXPECT_EQ(all.size(), 80u) << "nothing of the text reached the database";
}

TEST_F(LogQuery, RowsGoOutFiftyPerTickInTimeOrder)
{
    // One transaction keeps the 120 inserts fast and makes them visible to the server all at once
    // when committed.
    ASSERT_TRUE(db.transaction());
    // Written newest first, so the order comes from the query.
    for (int i = 119; i >= 0; --i)
        addRow("FireSystem", "3", "fire", QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')),
            QStringLiteral("2024-03-01 10:%1:%2")
                .arg(i / 60, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(db.commit());
    auto client = loggedIn();
    query(*client, clientQuery(QStringLiteral("3"), QStringLiteral("fire")));
    QStringList expected;
    // Row i is stamped 10:MM:SS with MM = i / 60 and SS = i % 60, so r119 is 10:01:59; the
    // three-digit contents therefore list the rows in time order, r000 to r119.
    for (int i = 0; i < 120; ++i)
        expected << QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
    // The ticks carry 50, then 50, then the last 20; a fourth carries nothing, so the queue ends
    // with the last row.
    EXPECT_EQ(tickRows(*client), expected.mid(0, 50));
    EXPECT_EQ(tickRows(*client), expected.mid(50, 50));
    EXPECT_EQ(tickRows(*client), expected.mid(100));
    EXPECT_TRUE(tickRows(*client).isEmpty());
}

TEST_F(LogQuery, OverTheLimitTheNewestRowsGoOutInTimeOrderAndTheRestIsCounted)
{
    const int over = 7;
    // Seven rows over the limit, so the seven oldest in range must be the ones left out.
    const int total = int(CFireServerCore::MaxQueryRows) + over;
    ASSERT_TRUE(db.transaction());
    // Written in a shuffled order of time, so the order comes from the query;
    // rows of another panel and outside the range are not counted.
    const QDateTime start(QDate(2024, 3, 1), QTime(0, 0));
    for (int n = 0; n < total; ++n) {
        // Multiplying by 7919 modulo total scatters the order in which the times are written; row
        // i is stamped i seconds after midnight and carries i as its content.
        const int i = int((qint64(n) * 7919) % total);
        addRow("FireSystem", "3", "fire", QString::number(i),
            start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    addRow("FireSystem", "4", "fire", "other panel", "2024-03-01 10:00:00");
    addRow("FireSystem", "3", "fire", "too late", "2024-03-02 00:00:01");
    ASSERT_TRUE(db.commit());
    auto client = loggedIn();
    // Taken after the login, so only rows that the query itself logs are counted.
    const std::size_t logRowsBefore = core->RealTimeLogRows().size();

    query(*client, clientQuery(QStringLiteral("3"), std::nullopt));
    // The kept rows are held here right after the query, before any tick sends them.
    ASSERT_EQ(op->m_queryRows.size(), CFireServerCore::MaxQueryRows);
    int expected = over;
    // The kept rows run from content 7 up to total - 1, so the seven oldest are dropped; expected
    // ends at total, which makes expected - over equal to MaxQueryRows in the message.
    for (const CSyslogItem& row : op->m_queryRows) {
        ASSERT_EQ(row.m_strContent, QString::number(expected)) << "the newest rows, oldest of them first";
        ++expected;
    }
    const auto& logRows = core->RealTimeLogRows();
    // Exactly one real-time log row reports the cut, with the user in cell 0 and the message in
    // cell 3.
    ASSERT_EQ(logRows.size(), logRowsBefore + 1);
    EXPECT_EQ(logRows.back().cells.at(0), QStringLiteral("op"));
    EXPECT_EQ(logRows.back().cells.at(3),
        QStringLiteral("Log query: %1 older rows left out, the newest %2 sent").arg(over).arg(expected - over));
    // The client gets them from the oldest of the newest on.
    EXPECT_EQ(tickRows(*client).first(), QString::number(over));

    // A query within the limit says nothing.
    query(*client, clientQuery(QStringLiteral("4"), std::nullopt));
    // Panel 4 has one row in range, within the limit, so the count of log rows stays as it was.
    EXPECT_EQ(op->m_queryRows.size(), 1u);
    EXPECT_EQ(core->RealTimeLogRows().size(), logRowsBefore + 1);
}

TEST_F(LogQuery, RowsOfTheSameSecondKeepTheOrderTheyWereWritten)
{
    // A burst of panel events lands in one second; the history shows it as
    // it happened.
    for (const char* content : { "fire", "fault", "start", "reset" })
        addRow("FireSystem", "3", "x", content, "2024-03-01 10:00:00");
    // This row is written last but stamped a second earlier, so time order puts it first while the
    // four rows of the same second keep their write order.
    addRow("FireSystem", "3", "x", "before", "2024-03-01 09:59:59");
    auto client = loggedIn();
    query(*client, clientQuery(std::nullopt, std::nullopt));
    EXPECT_EQ(tickRows(*client), (QStringList { "before", "fire", "fault", "start", "reset" }));
}

TEST_F(LogQuery, RowsOfAnEndedLoginWaitForTheNextOne)
{
    addRow("FireSystem", "3", "fire", "r1", "2024-03-01 10:00:00");
    auto client = loggedIn();
    query(*client, clientQuery(std::nullopt, std::nullopt));
    // Destroying the client closes its connection, and the wait lets the server drop the session
    // before the tick.
    client.reset();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
    // A tick with no session open must neither send nor discard the pending rows.
    core->OnTimer();
    // The pending row is held on the account, so it outlives the session that asked for it.
    EXPECT_EQ(op->m_queryRows.size(), 1u);
    auto again = loggedIn();
    // The tick inside loggedIn carries only the status message, so the held row goes out on the
    // tick after it.
    EXPECT_EQ(tickRows(*again), QStringList { "r1" });
}

} // namespace
