#include "MessageBox.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(MessageBox, DefaultAnswers)
{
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
    setMessageBoxHandler({});
    EXPECT_EQ(seenText, QStringLiteral("Are you sure to exit?"));
    EXPECT_EQ(seenTitle, QStringLiteral("Information"));
    EXPECT_EQ(seenType, MB_OKCANCEL);
}
