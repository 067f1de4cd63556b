// The window of the texts that must not wait for a person (a server's text
// to all users), offscreen.
#include "NoticeTexts.h"
#include "NoticeWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

using noticetest::acknowledgeAll;
using noticetest::words;

// Whatever the server sends, the whole window and its OK button stand on the
// screen: a long text, a word longer than the screen is wide, many lines.
TEST(NoticeWindow, StandsOnTheScreenWithItsButtonWhateverTheText)
{
    const struct {
        const char* name;
        QString text;
        bool scrolls; // too tall for half the screen
    } cases[] = {
        { "short", QStringLiteral("This is a test message sent from server"), false },
        { "a paragraph", words(600), false },
        { "a long paragraph", words(9000), true },
        { "one long word", QStringLiteral("Token: ") + QString(3000, QLatin1Char('X')) + QStringLiteral(" end"), true },
        { "many lines", QStringLiteral("line\n").repeated(400), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        acknowledgeAll();
        NoticeWindow::Add(c.text, QStringLiteral("QorFireApi"));
        NoticeWindow* window = NoticeWindow::Instance();
        ASSERT_NE(window, nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("QorFireApi"));
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window->geometry())) << window->width() << "x" << window->height();
        const QPushButton* ok = window->Buttons()->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        // The text whole: no line wider than the window (a word too long
        // for a line is broken), and what does not fit below scrolls.
        EXPECT_EQ(window->Text(), c.text);
        const QTextEdit* area = window->TextArea();
        EXPECT_LE(area->document()->idealWidth(), area->viewport()->width());
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls) << area->verticalScrollBar()->maximum();
    }
    acknowledgeAll();
}

// Texts that come while one is shown wait their turn, the newest
// MaxWaiting of them; OK shows the next, and the window closes after the
// last.
TEST(NoticeWindow, TextsWaitTheirTurnAndOnlyTheNewestWait)
{
    acknowledgeAll();
    NoticeWindow::Add(QStringLiteral("first"), QStringLiteral("one"));
    NoticeWindow* window = NoticeWindow::Instance();
    ASSERT_NE(window, nullptr);
    NoticeWindow::Add(QStringLiteral("second"), QStringLiteral("two"));
    EXPECT_EQ(window->Text(), QStringLiteral("first"));
    EXPECT_EQ(window->WaitingLabel()->text(), QStringLiteral("+1"));
    window->Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Text(), QStringLiteral("second"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("two"));
    EXPECT_EQ(window->WaitingLabel()->text(), QString());
    // Escape (or the close box) acknowledges as OK does.
    window->reject();
    EXPECT_FALSE(window->isVisible());

    // A server that sends without end: the oldest waiting go.
    NoticeWindow::Add(QStringLiteral("shown"), QStringLiteral("t"));
    for (int i = 0; i < NoticeWindow::MaxWaiting + 10; ++i)
        NoticeWindow::Add(QStringLiteral("text %1").arg(i), QStringLiteral("t"));
    EXPECT_EQ(window->WaitingCount(), NoticeWindow::MaxWaiting);
    EXPECT_EQ(window->WaitingLabel()->text(), QStringLiteral("+%1").arg(NoticeWindow::MaxWaiting));
    QStringList seen;
    while (window->isVisible()) {
        seen << window->Text();
        window->accept();
    }
    ASSERT_EQ(seen.size(), NoticeWindow::MaxWaiting + 1);
    EXPECT_EQ(seen.at(0), QStringLiteral("shown"));
    EXPECT_EQ(seen.at(1), QStringLiteral("text 10"));
    EXPECT_EQ(seen.last(), QStringLiteral("text %1").arg(NoticeWindow::MaxWaiting + 9));
}

// A text longer than a person reads in a box (the wire carries a megabyte)
// is kept up to MaxShownLength characters, with a line saying how much was
// left out; a character of two code units at the cut is left out whole.
TEST(NoticeWindow, ALongTextIsKeptUpToTheLimitAndSaysHowMuchWasLeftOut)
{
    const QString emoji = QStringLiteral("\U0001F525");
    const struct {
        const char* name;
        QString text;
        QString kept;
    } cases[] = {
        { "at the limit", QString(NoticeWindow::MaxShownLength, QLatin1Char('a')),
            QString(NoticeWindow::MaxShownLength, QLatin1Char('a')) },
        { "a megabyte", QString(1 << 20, QLatin1Char('b')),
            QString(NoticeWindow::MaxShownLength, QLatin1Char('b'))
                + QStringLiteral("\n\n(%1 more characters not shown)").arg((1 << 20) - NoticeWindow::MaxShownLength) },
        { "a pair at the cut", QString(NoticeWindow::MaxShownLength - 1, QLatin1Char('c')) + emoji,
            QString(NoticeWindow::MaxShownLength - 1, QLatin1Char('c'))
                + QStringLiteral("\n\n(2 more characters not shown)") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        acknowledgeAll();
        NoticeWindow::Add(c.text, QStringLiteral("QorFireApi"));
        ASSERT_NE(NoticeWindow::Instance(), nullptr);
        EXPECT_EQ(NoticeWindow::Instance()->Text(), c.kept);
    }
    acknowledgeAll();
}
