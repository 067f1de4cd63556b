/*
 * Tests the language chooser that runs before the designer's main window. Each test builds it on a
 * temporary program folder that holds two language files, calls start(), and then checks three
 * things: the texts it loaded into the shared ModLng, the stored selection, and how often the
 * main-window callback ran.
 */
#include "FrmLangSet.h"

#include "LanguageSelection.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::designer;

namespace {
class FrmLangSetTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString savedFolder;
    // Counts calls of the callback each form gets for showing the main window; every path that
    // leaves the chooser should raise it by exactly one.
    int mainShown = 0;
    ModLng texts;
    void SetUp() override
    {
        savedFolder = programFolder();
        setProgramFolder(dir.path());
        // Pins the system default locale, so the entry chosen up front does not depend on the
        // machine running the test.
        setSystemDefaultLcidForTesting(0x0409);
        // Only the def section's caption is given here, so the title and label that test reads
        // must come from this file.
        qortest::writeFile(dir.filePath("Language/English.ini"), "[def]\nmc_StrLangSet=Choose language\n");
        // A gph text that differs from the default "Zoom" shows whether this file's texts were
        // loaded after the choice.
        qortest::writeFile(dir.filePath("Language/Chinese.ini"), "[gph]\nmc_StrZoom=Suofang\n");
    }
    void TearDown() override
    {
        setSystemDefaultLcidForTesting(std::nullopt);
        setProgramFolder(savedFolder);
    }
};
} // namespace

TEST_F(FrmLangSetTest, OkStoresTheChoiceAndShowsTheMainWindow)
{
    FrmLangSet form(texts, [this] { ++mainShown; });
    ASSERT_TRUE(form.start());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Choose language");
    EXPECT_EQ(form.Label->text(), "Choose language");
    EXPECT_EQ(form.CmdOK->text(), "OK");
    EXPECT_EQ(form.CmdCancel->text(), "Cancel");
    // One entry per ini file in the Language folder, both written in SetUp.
    EXPECT_EQ(form.ComboLang->count(), 2);
    EXPECT_EQ(form.ComboLang->currentText(), "Chinese");
    form.CmdOK->click();
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(texts.mc_StrZoom, "Suofang");
    EXPECT_EQ(ReadLangSel("1"), QStringLiteral("Chinese"));
}

TEST_F(FrmLangSetTest, CancelShowsTheMainWindowAndStoresNothing)
{
    FrmLangSet form(texts, [this] { ++mainShown; });
    ASSERT_TRUE(form.start());
    form.CmdCancel->click();
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(LangSetExists());
    EXPECT_EQ(texts.mc_StrZoom, "Zoom");
    form.reject(); // a later close does not show the main window again
    EXPECT_EQ(mainShown, 1);
}

TEST_F(FrmLangSetTest, RefusedNameKeepsTheChooserOpen)
{
    // The refusal is reported in a message box; the handler answers at once so the test does not
    // block.
    setMessageBoxHandler([](const QString&, const QString&, unsigned) { return IDOK; });
    FrmLangSet form(texts, [this] { ++mainShown; });
    ASSERT_TRUE(form.start());
    // A name with a path component is refused, so the form keeps itself open and never calls the
    // callback.
    form.ComboLang->setCurrentText("../English");
    form.CmdOK->click();
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(form.isVisible());
    setMessageBoxHandler(nullptr);
}

TEST_F(FrmLangSetTest, StoredSelectionGoesStraightToTheMainWindow)
{
    SaveLangSel("Chinese");
    FrmLangSet form(texts, [this] { ++mainShown; });
    // With a selection already stored, start() loads that language and calls the callback without
    // showing the form, returning false.
    EXPECT_FALSE(form.start());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(texts.mc_StrZoom, "Suofang");
}
