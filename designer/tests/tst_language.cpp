/*
 * Checks how the designer's texts are looked up and chosen: the static key table with its English
 * defaults, LoadLanguage reading one language's .ini sections, and FrmLangSetLogic deciding
 * between the main window and the language chooser. LanguageTest builds on LanguageFolderTest,
 * whose language() and langSet() helpers supply the language files and the stored selection. It
 * also records the text of every message box in boxes while answering IDOK, so tests can count
 * messages without a dialog. Each chooser test builds FrmLangSetLogic over a fresh ModLng and
 * calls FormLoad before reading items() or initialText(), or calling CmdOK or CmdCancel.
 */
#include "FrmLangSetLogic.h"
#include "LanguageSelection.h"
#include "MessageBox.h"
#include "ModLng.h"
#include "ProgramFolder.h"

#include "LanguageFolderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::designer;

namespace {
class LanguageTest : public qortest::LanguageFolderTest
{
protected:
    // Texts of the message boxes shown during one test, in the order they appeared; the handler
    // installed in SetUp appends to it.
    QStringList boxes;
    void SetUp() override
    {
        LanguageFolderTest::SetUp();
        // Replaces the real message box with a handler that keeps only the text and answers IDOK,
        // so the code under test never waits on a dialog.
        setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The handler captured this fixture, so it is removed before the base teardown and no
        // later message can reach a destroyed list.
        setMessageBoxHandler(nullptr);
        LanguageFolderTest::TearDown();
    }
    // LangSet.ini holds the stored language choice; if it is absent, nothing was stored.
    bool langSetExists() const { return QFile::exists(dir.filePath("LangSet.ini")); }
};
} // namespace

TEST(DesignerTexts, TableHoldsTheKeysInReadingOrder)
{
    const auto table = designerLanguageTable();
    // There are 108 entries: indexes 0 to 106 sit in section gph, as the loop below checks, and
    // index 107 is the single def entry.
    ASSERT_EQ(table.size(), 108u);
    EXPECT_STREQ(table[0].key, "mc_StrFrmCaption");
    EXPECT_STREQ(table[0].englishDefault, "QorKyn2.0 Graphic Designer");
    EXPECT_STREQ(table[88].key, "mc_StrCustomSize");
    // The designer's own messages follow the texts it shares with the
    // original program.
    EXPECT_STREQ(table[89].key, "mc_StrIssueNested");
    EXPECT_STREQ(table[91].key, "mc_StrIssueSameFolder");
    EXPECT_STREQ(table[106].key, "mc_StrDbNotOpen");
    EXPECT_STREQ(table[107].section, "def");
    EXPECT_STREQ(table[107].key, "mc_StrLangSet");
    EXPECT_STREQ(table[107].englishDefault, "Language Set");
    for (std::size_t i = 0; i < 107; ++i)
        EXPECT_STREQ(table[i].section, "gph") << i;
    // The English defaults are compared character for character, spelling included, so any change
    // to these strings fails here.
    const ModLng english = ModLng::english();
    EXPECT_EQ(english.mc_StrSmall, "Samll (8 pixel)");
    EXPECT_EQ(english.mc_StrPrjNotInclude, "Project name does't include char in");
    EXPECT_EQ(english.mc_strminsize, "The minimal size if 4 pixels");
    EXPECT_EQ(english.gc_StrOk, "OK");
}

TEST_F(LanguageTest, LoadLanguageReadsEveryTextWithItsDefault)
{
    // Exercises the reader's rules in one file. The upper-case [GPH] header is still read as gph,
    // and the quotes and spaces around Alle are stripped. The 300-character value is cut, def
    // supplies mc_StrLangSet, and the Monitor section's mc_StrFind is ignored.
    language("Test",
        "[GPH]\nmc_StrZoom=Zoomen\ngc_StrOK=Gut\nmc_StrAll=  \"Alle\"  \nmc_StrFind=" + QByteArray(300, 'f')
            + "\n[def]\nmc_StrLangSet=Sprache\n[Monitor]\nmc_StrFind=not ours\n");
    ModLng texts;
    LoadLanguage(texts, "Test");
    EXPECT_EQ(texts.mc_StrZoom, "Zoomen");
    EXPECT_EQ(texts.gc_StrOk, "Gut"); // the OK key matches without case
    EXPECT_EQ(texts.mc_StrAll, "Alle");
    // The 300-character value comes back cut to 255 characters.
    EXPECT_EQ(texts.mc_StrFind, QString(255, QLatin1Char('f')));
    EXPECT_EQ(texts.mc_StrLangSet, "Sprache");
    // A key the file does not hold keeps its English default.
    EXPECT_EQ(texts.mc_StrFrmCaption, "QorKyn2.0 Graphic Designer");

    // A second language lacking keys: those go back to English, never keep
    // the earlier language's text.
    language("Other", "[gph]\nmc_StrAll=Tout\n");
    LoadLanguage(texts, "Other");
    EXPECT_EQ(texts.mc_StrAll, "Tout");
    EXPECT_EQ(texts.mc_StrZoom, "Zoom");
    EXPECT_EQ(texts.gc_StrOk, "OK");
    EXPECT_EQ(texts.mc_StrLangSet, "Language Set");

    // A stem without a file: every text is its English default.
    LoadLanguage(texts, "NoSuchLanguage");
    EXPECT_EQ(texts.mc_StrAll, "All");
}

TEST_F(LanguageTest, StartWithStoredSelectionLoadsItAndSkipsTheChooser)
{
    // Each case writes its own LangSet.ini, and FormLoad then loads the chosen language and goes
    // straight to the main window. A missing Sel key loads the stem 1, and an empty Sel loads the
    // system language. A stem without a file falls back to the English defaults.
    struct {
        const char* name;
        QByteArray langSet;
        const char* expectedZoom;
    } cases[] = {
        { "stored", "[Language]\nSel=Deutsch\n", "Zoomen" },
        { "no_key_gives_stem_1", "[Language]\n", "Eins" },
        { "empty_value_gives_system_language", "[Language]\nSel=\n", "Suofang" },
        { "stem_without_file", "[Language]\nSel=Klingon\n", "Zoom" },
    };
    // Three files with different Zoom texts, so the expected text shows which file each case read.
    language("Deutsch", "[gph]\nmc_StrZoom=Zoomen\n");
    language("1", "[gph]\nmc_StrZoom=Eins\n");
    language("Chinese", "[gph]\nmc_StrZoom=Suofang\n");
    for (const auto& c : cases) {
        langSet(c.langSet);
        ModLng texts;
        FrmLangSetLogic logic(texts);
        EXPECT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::MainWindow) << c.name;
        EXPECT_EQ(texts.mc_StrZoom, c.expectedZoom) << c.name;
        // The chooser list is not filled when the chooser is skipped.
        EXPECT_TRUE(logic.items().isEmpty());
    }
}

TEST_F(LanguageTest, ChooserOffersTheLanguageFolder)
{
    language("English", "[gph]\n");
    language("Chinese", "[def]\nmc_StrLangSet=Yuyan\n");
    ASSERT_TRUE(qortest::writeFile(dir.filePath("Language/readme.txt"), "x"));
    ASSERT_TRUE(qortest::writeFile(dir.filePath("Language/.hidden.ini"), "x"));
    ASSERT_TRUE(qortest::writeFile(dir.filePath("Language/abc"), "x")); // too short a name
    // A folder whose name ends in .ini is not offered either.
    QDir(dir.path()).mkpath("Language/Folder.ini");
    ModLng texts;
    FrmLangSetLogic logic(texts);
    EXPECT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::Chooser);
    // The stems come back sorted and without extensions. readme.txt is listed even though it is
    // not an .ini file, while the hidden file, the short name and the folder are left out.
    EXPECT_EQ(logic.items(), QStringList({ "Chinese", "English", "readme" }));
    // The chooser starts on the system language's stem.
    EXPECT_EQ(logic.initialText(), "Chinese");
    // The system's language (Chinese here) is loaded while the chooser shows.
    EXPECT_EQ(texts.mc_StrLangSet, "Yuyan");
}

TEST_F(LanguageTest, OkLoadsAndStoresCancelStoresNothing)
{
    // English.ini overrides Zoom, so the test can tell a loaded file apart from the built-in
    // defaults.
    language("English", "[gph]\nmc_StrZoom=Zoom!\n");
    {
        ModLng texts;
        FrmLangSetLogic logic(texts);
        ASSERT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::Chooser);
        // Cancel writes no LangSet.ini and loads nothing new, so the system language loaded by
        // FormLoad stays.
        logic.CmdCancel();
        EXPECT_FALSE(langSetExists());
        EXPECT_EQ(texts.mc_StrZoom, "Zoom"); // Chinese.ini is absent: English defaults
    }
    {
        ModLng texts;
        FrmLangSetLogic logic(texts);
        ASSERT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::Chooser);
        EXPECT_TRUE(logic.CmdOK("English"));
        EXPECT_EQ(texts.mc_StrZoom, "Zoom!");
        // The choice is stored and can be read back through ReadLangSel.
        EXPECT_EQ(ReadLangSel("1"), QStringLiteral("English"));
    }
    {
        // A typed name without a file is stored too; the next start uses it.
        ModLng texts;
        FrmLangSetLogic logic(texts);
        // The selection stored by the block above makes this start skip the chooser, yet CmdOK
        // still works afterwards.
        ASSERT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::MainWindow);
        EXPECT_TRUE(logic.CmdOK("Typed"));
        // Typed has no file, so every text falls back to its English default.
        EXPECT_EQ(texts.mc_StrZoom, "Zoom");
        EXPECT_EQ(ReadLangSel("1"), QStringLiteral("Typed"));
    }
    // None of these paths shows a message.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LanguageTest, OkRefusesAStemThatIsNoPlainFileName)
{
    // A language file outside the language folder, whose Zoom text would show up if it were ever
    // read.
    ASSERT_TRUE(qortest::writeFile(dir.filePath("secret.ini"), "[gph]\nmc_StrZoom=leaked\n"));
    // A parent reference, an absolute path, the empty string and a backslash are each given to
    // CmdOK without calling FormLoad first.
    for (const QString& typed :
        { QStringLiteral("../secret"), QStringLiteral("/etc/passwd"), QStringLiteral(""), QStringLiteral("a\\b") }) {
        ModLng texts = ModLng::english();
        FrmLangSetLogic logic(texts);
        EXPECT_FALSE(logic.CmdOK(typed)) << typed.toStdString();
        // A refused stem loads nothing, so the English text stays.
        EXPECT_EQ(texts.mc_StrZoom, "Zoom");
    }
    EXPECT_FALSE(langSetExists());
    // Each refusal shows exactly one message, and the first one names the stem that was typed.
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_TRUE(boxes.first().contains("../secret"));
}
