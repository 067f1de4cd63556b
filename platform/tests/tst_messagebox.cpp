/*
 * Checks message boxes when no window system runs. Each button set has a default answer, chosen by
 * its MB_DEFBUTTON flag. MessageBox returns that answer without asking and writes its text to
 * standard error as one line without control characters. A handler, once set, gets every box and
 * answers for it.
 */
#include "MessageBox.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(MessageBox, DefaultAnswers)
{
    // In the last case MB_OK has a single button, so MB_DEFBUTTON2 falls back to IDOK.
    struct {
        unsigned type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON2, IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultAnswer(c.type), c.answer) << c.type;
}

TEST(MessageBox, WithoutDisplayAnswersDefault)
{
    EXPECT_FALSE(hasDisplay()); // the test programs run without a window system
    EXPECT_EQ(MessageBox("text", "title", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

// A box's text may come from outside (a server's message): on standard
// error it is one line without a terminal's control characters.
TEST(MessageBox, WithoutDisplayTheTextIsOnePrintableLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    MessageBox(QStringLiteral("from\x1b[2J the\nserver\a\r\tend"), "Information");
    // ESC, BEL and CR each become '?', the newline becomes a space and the tab stays. The title
    // comes first, in brackets.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Information] from?[2J the server??\tend\n");
}

TEST(MessageBox, HandlerSeesEveryBox)
{
    QString seenText, seenTitle;
    unsigned seenType = 0;
    setMessageBoxHandler([&](const QString& text, const QString& title, unsigned type) {
        seenText = text;
        seenTitle = title;
        seenType = type;
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBox("Are you sure to exit?", "Information", MB_OKCANCEL), IDCANCEL);
    // Clearing the handler keeps later boxes from reaching a lambda whose captured locals are
    // gone.
    setMessageBoxHandler({});
    EXPECT_EQ(seenText, QStringLiteral("Are you sure to exit?"));
    EXPECT_EQ(seenTitle, QStringLiteral("Information"));
    EXPECT_EQ(seenType, MB_OKCANCEL);
}
