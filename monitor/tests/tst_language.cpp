/*
 * Checks how the monitor gets its texts: the fixed order and sections of the key table, the
 * built-in English defaults, and how LoadLanguage overlays a language file's Monitor keys on those
 * defaults. It also checks how FrmLangSetLogic::FormLoad picks a language from LangSet.ini or from
 * the system, loads it and hands over to the main window. The fixture's language() and langSet()
 * helpers write files into a test folder before each load, and every load reads those files.
 */
#include "FrmLangSetLogic.h"
#include "LanguageSelection.h"
#include "MonitorLanguage.h"
#include "ProgramFolder.h"

#include "LanguageFolderTest.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::monitor;

namespace {

using MonitorLanguageTest = qortest::LanguageFolderTest;

} // namespace

TEST(MonitorTexts, TableHoldsTheKeysInReadingOrder)
{
    const auto table = monitorLanguageTable();
    // The table has 135 entries: the first 132 belong to section "Monitor" and the last 3 to
    // "def", so the checked positions mark the seams between groups of keys.
    ASSERT_EQ(table.size(), 135u);
    EXPECT_STREQ(table[0].key, "mc_StrMsgTitle");
    EXPECT_STREQ(table[106].key, "mc_StrRealSize");
    EXPECT_STREQ(table[107].key, "mc_ConstStrFire");
    EXPECT_STREQ(table[118].key, "mc_ConstStrConnect");
    EXPECT_STREQ(table[119].key, "mc_StrLoginRefusedForNow");
    EXPECT_STREQ(table[120].key, "mc_StrCnnOkShort");
    EXPECT_STREQ(table[131].key, "mc_StrDownloadShort");
    for (std::size_t i = 0; i < 132; ++i)
        EXPECT_STREQ(table[i].section, "Monitor") << i;
    for (std::size_t i = 132; i < 135; ++i)
        EXPECT_STREQ(table[i].section, "def") << i;
    // The English defaults are compared character for character, so their spelling has to stay
    // exactly as it is written here.
    const ModLng english = ModLng::english();
    EXPECT_EQ(english.mc_StrFrmCaption, "QorKyn2.0 Client");
    EXPECT_EQ(english.mc_StrLogType, "Histoty type");
    EXPECT_EQ(english.mc_StrFailRecMsg, "Failed to recieve message");
    EXPECT_EQ(english.mc_ConstStrIsolate, "isolate");
    EXPECT_EQ(english.gc_StrOK, "OK");
}

TEST_F(MonitorLanguageTest, LoadLanguageTakesTheFilesKeysAndDefaultsForTheRest)
{
    // The file has three parts: two plain Monitor keys, a 600-character value to test the length
    // limit, and a key under another program's section.
    language("English",
        "[Monitor]\nmc_StrFire=FEU\nmc_ConstStrReset=reset it\nmc_StrZoom=" + QByteArray(600, 'z')
            + "\n[gph]\nmc_StrFault=not ours\n");
    ModLng texts;
    LoadLanguage(texts, "English");
    EXPECT_EQ(texts.mc_StrFire, "FEU");
    EXPECT_EQ(texts.mc_ConstStrReset, "reset it");
    // A value longer than the limit is cut to its first 511 characters rather than refused.
    EXPECT_EQ(texts.mc_StrZoom, QString(511, QLatin1Char('z')));
    EXPECT_EQ(texts.mc_StrFault, "FAULT") << "another program's section is not read";
    // This key is absent from the file, so it keeps its English default.
    EXPECT_EQ(texts.mc_StrExitApp, "Are you sure to exit this application?");

    // A file written only for the designer: every client text is English.
    language("DesignerOnly", "[gph]\nmc_StrZoom=Zoomen\n");
    // The same texts object is loaded again, and mc_StrFire goes back from "FEU" to "FIRE". Each
    // load therefore resets every field to English before reading, so values from an earlier
    // language never carry over.
    LoadLanguage(texts, "DesignerOnly");
    EXPECT_EQ(texts.mc_StrFire, "FIRE");
    EXPECT_EQ(texts.mc_StrZoom, "Zoom");
}

TEST_F(MonitorLanguageTest, StartWithASelectionLoadsItAndHandsOverToTheMainWindow)
{
    // Each case writes its own LangSet.ini. "Sel" missing gives the language name "1", and since
    // no file "1" exists, all texts stay English. An empty "Sel" falls back to the system
    // language, which this fixture expects to resolve to "Chinese".
    struct {
        const char* name;
        QByteArray langSet;
        const char* expectedFire;
        const char* expectedLanguage;
    } cases[] = {
        { "stored", "[Language]\nSel=Deutsch\n", "FEUER", "Deutsch" },
        { "no_key_gives_stem_1", "[Language]\n", "FIRE", "1" },
        { "empty_value_gives_system_language", "[Language]\nSel=\n", "HUOJING", "Chinese" },
    };
    language("Deutsch", "[Monitor]\nmc_StrFire=FEUER\n");
    language("Chinese", "[Monitor]\nmc_StrFire=HUOJING\n");
    for (const auto& c : cases) {
        langSet(c.langSet);
        ModLng texts;
        FrmLangSetLogic logic(texts);
        // In every case the logic starts the main window directly.
        EXPECT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::MainWindow) << c.name;
        EXPECT_EQ(texts.mc_StrFire, c.expectedFire) << c.name;
        EXPECT_EQ(logic.loadedLanguage(), QString::fromLatin1(c.expectedLanguage)) << c.name;
    }
}

TEST_F(MonitorLanguageTest, WithoutASelectionTheSystemsLanguageIsLoadedAndTheMainWindowShown)
{
    // Only Chinese and Deutsch files exist and there is no LangSet.ini, so the choice has to come
    // from the system language.
    language("Chinese", "[def]\nmc_StrLangSet=Yuyan\ngc_StrOK=Hao\n[Monitor]\nmc_StrFire=HUOJING\n");
    language("Deutsch", "[Monitor]\nmc_StrFire=FEUER\n");
    ModLng texts;
    FrmLangSetLogic logic(texts);
    EXPECT_EQ(logic.FormLoad(), FrmLangSetLogic::Start::MainWindow);
    EXPECT_EQ(texts.mc_StrFire, "HUOJING");
    EXPECT_EQ(texts.mc_StrZoom, "Zoom") << "keys the file lacks keep their English text";
    EXPECT_EQ(logic.loadedLanguage(), "Chinese");
    // Falling back to the system language does not write a selection.
    EXPECT_FALSE(QFile::exists(dir.filePath("LangSet.ini"))) << "nothing is stored";
}
