#include "LanguageIds.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace qor;

namespace {

// Fixture that isolates the language globals and the program folder for each test.
class LanguageTexts : public ::testing::Test
{
protected:
    // The old folder is saved before it is replaced, so TearDown can put it back.
    void SetUp() override
    {
        savedFolder = programFolder();
        setProgramFolder(dir.path());
        // Clears whatever texts an earlier test or load left, so the defaults asserted below hold.
        ResetLanguageStrings();
    }
    // Resets before restoring the folder, so no text loaded here reaches a later test.
    void TearDown() override
    {
        ResetLanguageStrings();
        setProgramFolder(savedFolder);
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Removed with its contents when the fixture is destroyed, taking the test's ini files with
    // it.
    QTemporaryDir dir;
    QString savedFolder;
};

} // namespace

TEST_F(LanguageTexts, TableHoldsEveryKeyWithItsDefault)
{
    const auto& table = serverLanguageTexts();
    // The table has 118 entries; adding or removing a text key changes this count.
    ASSERT_EQ(table.size(), 118u);
    EXPECT_STREQ(table.front().key, "gc_Str210En");
    EXPECT_STREQ(table.back().key, "mc_StrLangSet");
    EXPECT_STREQ(table.back().section, "def");
    std::set<std::string> keys;
    for (const LanguageText& text : table) {
        keys.insert(text.key);
        // Every entry except the last must be in the "server" section; only "mc_StrLangSet" lives
        // in "def".
        if (&text != &table.back()) {
            EXPECT_STREQ(text.section, "server") << text.key;
        }
    }
    // The set drops duplicates, so equal sizes prove each key appears once.
    EXPECT_EQ(keys.size(), table.size()) << "no key twice";

    // Defaults are the texts from the start, blanks included.
    EXPECT_EQ(gc_StrFrmCaption, QStringLiteral("QorKyn2.1 Server"));
    // Leading and trailing blanks are part of the default texts and must be kept.
    EXPECT_EQ(mc_StrIsClosed, QStringLiteral(" Is closed"));
    EXPECT_EQ(mc_StrMsgTest, QStringLiteral(" This is a test message sent from server "));
    EXPECT_EQ(mc_StrMonAndContrl, QStringLiteral("Monitor && Control"));
    EXPECT_EQ(gc_StrDontRun, QStringLiteral("Don't auto run next time"));
    EXPECT_EQ(mc_StrLangSet, QStringLiteral("Language Set"));
}

TEST_F(LanguageTexts, PartialFileGivesDefaultsForTheRest)
{
    // The file tests key matching regardless of case ("MC_STRSTOP"), trimming of blanks around "="
    // and after the value, removal of quotes that keep a leading blank, the separate "def"
    // section, and that a "Monitor" section is ignored.
    ASSERT_TRUE(qortest::writeFile(file(QStringLiteral("Language/Deutsch.ini")),
        "[server]\nmc_StrStart=Starten\nMC_STRSTOP = Anhalten \n"
        "mc_StrIsOpen=\" ist offen\"\n[def]\nmc_StrLangSet=Sprache\n"
        "[Monitor]\nmc_StrExitSys=Not this one\n"));
    LoadLanguageStrings(file(QStringLiteral("Language/Deutsch.ini")));
    EXPECT_EQ(mc_StrStart, QStringLiteral("Starten"));
    EXPECT_EQ(mc_StrStop, QStringLiteral("Anhalten"));
    EXPECT_EQ(mc_StrIsOpen, QStringLiteral(" ist offen"));
    EXPECT_EQ(mc_StrLangSet, QStringLiteral("Sprache"));
    // The key exists only under "Monitor", so the server text keeps its default.
    EXPECT_EQ(mc_StrExitSys, QStringLiteral("Exit System"));
    EXPECT_EQ(gc_StrFrmCaption, QStringLiteral("QorKyn2.1 Server"));

    // A later load never keeps a value of the language loaded before.
    ASSERT_TRUE(qortest::writeFile(file(QStringLiteral("Language/Other.ini")), "[server]\nmc_StrStop=Halt\n"));
    // Only mc_StrStop is in this file, so mc_StrStart and mc_StrLangSet prove the load starts from
    // the defaults.
    LoadLanguageStrings(file(QStringLiteral("Language/Other.ini")));
    EXPECT_EQ(mc_StrStart, QStringLiteral("Start"));
    EXPECT_EQ(mc_StrStop, QStringLiteral("Halt"));
    EXPECT_EQ(mc_StrLangSet, QStringLiteral("Language Set"));
}

TEST_F(LanguageTexts, MissingFileLeavesTheDefaults)
{
    // Values are spoiled first so that the defaults seen afterwards must come from the load
    // resetting them.
    mc_StrStart = QStringLiteral("left over");
    gc_StrFrmCaption.clear();
    mc_StrLangSet.clear();
    LoadLanguageStrings(file(QStringLiteral("Language/None.ini")));
    EXPECT_EQ(mc_StrStart, QStringLiteral("Start"));
    EXPECT_EQ(gc_StrFrmCaption, QStringLiteral("QorKyn2.1 Server"));
    EXPECT_EQ(mc_StrLangSet, QStringLiteral("Language Set"));

    // The chosen language's file is missing: still the English texts.
    ASSERT_TRUE(qortest::writeFile(file(QString::fromLatin1(paths::LangSet)), "[Language]\nSel=English\n"));
    // The selection file's "Sel" key in the "Language" section names the language; no
    // "English.ini" exists here.
    EXPECT_EQ(serverLanguageName(), QStringLiteral("English"));
    loadServerLanguage();
    EXPECT_EQ(mc_StrSureToExit, QStringLiteral("Are you sure to exit?"));
}

TEST_F(LanguageTexts, LongValuesAreCut)
{
    // A 400-character value is longer than any text may be kept.
    const QByteArray longValue(400, 'x');
    ASSERT_TRUE(
        qortest::writeFile(file(QStringLiteral("Language/Long.ini")), "[server]\nmc_StrError=" + longValue + "\n"));
    LoadLanguageStrings(file(QStringLiteral("Language/Long.ini")));
    // The loaded value is cut to 259 characters.
    EXPECT_EQ(mc_StrError.size(), 259);
}

TEST_F(LanguageTexts, ChosenLanguageIsLoaded)
{
    ASSERT_TRUE(qortest::writeFile(file(QString::fromLatin1(paths::LangSet)), "[Language]\nSel=Chinese\n"));
    ASSERT_TRUE(qortest::writeFile(file(QStringLiteral("Language/Chinese.ini")), "[server]\nmc_StrStart=开始\n"));
    EXPECT_EQ(serverLanguageName(), QStringLiteral("Chinese"));
    loadServerLanguage();
    EXPECT_EQ(mc_StrStart, QStringLiteral("开始"));

    // No Sel in the file: English.
    ASSERT_TRUE(qortest::writeFile(file(QString::fromLatin1(paths::LangSet)), "[Language]\n"));
    // An empty "Language" section falls back to English, not to the system language.
    EXPECT_EQ(serverLanguageName(), QStringLiteral("English"));
}

TEST_F(LanguageTexts, WithoutLangSetTheSystemLanguageIsUsed)
{
    // With no selection file the name comes from the system's default identifier.
    EXPECT_EQ(serverLanguageName(), LanguageNameFromLangId(systemDefaultLangId()));
}

TEST(LanguageIds, NamesByIdentifier)
{
    const struct {
        std::uint16_t id;
        const char* name;
    } cases[] = {
        { 0x0804, "Chinese" },
        { 0x0809, "English(United Kingdom)" },
        { 0x0409, "English" },
        { 0x0407, "German(Standard)" },
        { 0x2409, "English(Caribbean)" },
        { 0x0438, "Faeroese" },
        { 0x0401, "Arabic(Saudi Arabia)" },
        { 0x0000, "English" },
        { 0x7FFF, "English" },
    };
    // Identifiers 0x0000 and 0x7FFF are not in the table and fall back to "English".
    for (const auto& c : cases)
        EXPECT_EQ(LanguageNameFromLangId(c.id), QString::fromUtf8(c.name)) << std::hex << c.id;
}

TEST(LanguageIds, IdentifierOfALocale)
{
    const struct {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        { "zh_CN", 0x0804 },
        { "zh_TW", 0x0404 },
        { "zh_HK", 0x0C04 },
        { "en_US", 0x0409 },
        { "en_GB", 0x0809 },
        { "C", 0x0409 },
        { "de_DE", 0x0407 },
        { "de_CH", 0x0807 },
        { "de_BE", 0x0407 },
        { "es_ES", 0x0C0A },
        { "pt_BR", 0x0416 },
        { "nb_NO", 0x0414 },
        { "sr_RS", 0x0C1A },
        { "sr_Latn_RS", 0x081A },
        { "en_IN", 0x0409 },
        { "sw_KE", 0x0409 },
    };
    // Cases include locales with no entry of their own ("en_IN", "sw_KE", "C") that give 0x0409,
    // "de_BE" sharing German's identifier, and "sr_Latn_RS" differing from "sr_RS" by its script.
    for (const auto& c : cases)
        EXPECT_EQ(langIdFromLocale(QLocale(QString::fromLatin1(c.locale))), c.id) << c.locale;
    // A system on Chinese (PRC) looks for Language/Chinese.ini.
    EXPECT_EQ(LanguageNameFromLangId(langIdFromLocale(QLocale(QStringLiteral("zh_CN")))), QStringLiteral("Chinese"));
}
