/*
 * Tests the identifier-to-name table, the locale mapping, the test override of the system
 * identifier, reading and saving LangSet.ini, reading language texts, and the stem check.
 * LangSelTest works in the fixture's folder dir, and langSet() names the LangSet.ini inside it.
 */
#include "LanguageSelection.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include "LanguageFolderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

namespace {
class LangSelTest : public qortest::LanguageFolderTest
{
protected:
    QString langSet() const { return dir.filePath(QString::fromLatin1(paths::LangSet)); }
};
} // namespace

TEST(LangNames, ByWholeIdentifier)
{
    struct {
        std::uint32_t lcid;
        const char* name;
    } cases[] = {
        { 0x0804, "Chinese" },
        { 0x0C04, "Chinese(Hong Kong SAR, PRC)" },
        { 0x0409, "English" },
        { 0x20804, "English" }, // Chinese with another sort order: no row
        { 0x0401, "Arabic(Saudi Arabia)" },
        { 0x3801, "Arabic(U.A.E.)" },
        { 0x0C0A, "Spanish(Modern Sort)" },
        { 0x040A, "Spanish(Traditional Sort)" },
        { 0x0812, "Korean(Johab)" },
        { 0x0438, "Faeroese" },
        { 0x0000, "English" },
        { 0x1234, "English" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangNameForLcid(c.lcid), QString::fromLatin1(c.name)) << std::hex << c.lcid;
}

TEST(LangNames, FromQtLocale)
{
    struct {
        const char* locale;
        std::uint32_t lcid;
    } cases[] = {
        { "zh_CN", 0x0804 },
        { "zh_HK", 0x0C04 },
        { "zh_TW", 0x0404 },
        { "zh_SG", 0x1004 },
        { "en_US", 0x0409 },
        { "en_GB", 0x0809 },
        { "de_DE", 0x0407 },
        { "de_AT", 0x0C07 },
        { "de_BE", 0x0407 },
        { "es_ES", 0x0C0A },
        { "es_MX", 0x080A },
        { "fr_CA", 0x0C0C },
        { "pt_BR", 0x0416 },
        { "pt_PT", 0x0816 },
        { "nb_NO", 0x0414 },
        { "nn_NO", 0x0814 },
        { "sr_RS", 0x0C1A },
        { "sr_Latn_RS", 0x081A },
        { "fa_IR", 0x0429 },
        { "ar_AE", 0x3801 },
        { "C", 0x0409 },
        { "sw_KE", 0 },
    };
    // de_BE and es_ES have no territory row and get their language's default, sr_Latn_RS is
    // decided by script, and sw_KE has no language row and gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(LcidForLocale(QLocale(QString::fromLatin1(c.locale))), c.lcid) << c.locale;
    // 0 has no name row, so a language without an identifier still names the English file.
    EXPECT_EQ(LangNameForLcid(LcidForLocale(QLocale(QStringLiteral("sw_KE")))), "English");
}

TEST_F(LangSelTest, SystemNameIsInjectable)
{
    // Before any override in this test, the system language is expected to name the Chinese file.
    EXPECT_EQ(GetSysLangName(), "Chinese");
    setSystemDefaultLcidForTesting(0x0C04);
    EXPECT_EQ(GetSysLangName(), "Chinese(Hong Kong SAR, PRC)");
    setSystemDefaultLcidForTesting(0x0409);
    EXPECT_EQ(GetSysLangName(), "English");
    // An identifier without a row falls back to "English", just as 0 does.
    setSystemDefaultLcidForTesting(0x7777);
    EXPECT_EQ(GetSysLangName(), "English");
}

TEST_F(LangSelTest, ReadingTheSelection)
{
    // Each case writes its LangSet.ini text, or none, and expects ReadLangSel with missingDefault
    // "1" to give: "1" when the key or section is missing, "Chinese" (the system language) for an
    // empty value, the stored value with its surrounding spaces removed, and a stem with no
    // language file behind it unchanged. Section and key are matched without case.
    struct {
        const char* name;
        const char* fileText; // nullptr: no file
        std::optional<QString> stem;
    } cases[] = {
        { "absent", nullptr, std::nullopt },
        { "no_key", "[Language]\nOther=x\n", QStringLiteral("1") },
        { "no_section", "[Else]\nSel=German(Standard)\n", QStringLiteral("1") },
        { "empty_value", "[Language]\nSel=\n", QStringLiteral("Chinese") },
        { "stored", "[Language]\nSel=  English  \n", QStringLiteral("English") },
        { "stem_without_file", "[language]\nsel=Klingon\n", QStringLiteral("Klingon") },
    };
    for (const auto& c : cases) {
        // Removed first so that no case sees the file left by the case before.
        QFile::remove(langSet());
        if (c.fileText) {
            ASSERT_TRUE(qortest::writeFile(langSet(), c.fileText));
        }
        EXPECT_EQ(LangSetExists(), c.fileText != nullptr) << c.name;
        EXPECT_EQ(ReadLangSel(QStringLiteral("1")), c.stem) << c.name;
    }
}

TEST_F(LangSelTest, FolderNamedLikeTheFileCountsAsAbsent)
{
    // A folder with the file's name is not an ordinary file, so LangSetExists and ReadLangSel both
    // treat it as absent.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(paths::LangSet)));
    EXPECT_FALSE(LangSetExists());
    EXPECT_EQ(ReadLangSel(QStringLiteral("1")), std::nullopt);
}

TEST_F(LangSelTest, SaveThenRead)
{
    ASSERT_TRUE(qortest::writeFile(langSet(), "; kept\n[Language]\nSel=Old\n"));
    EXPECT_TRUE(SaveLangSel(QStringLiteral("Chinese(Taiwan Region)")));
    EXPECT_EQ(ReadLangSel(QStringLiteral("1")), QStringLiteral("Chinese(Taiwan Region)"));
    // Saving replaces the value but keeps the file's comment line.
    EXPECT_TRUE(qortest::readFile(langSet()).contains("; kept"));
    QFile::remove(langSet());
    // With the file removed, saving creates it again.
    EXPECT_TRUE(SaveLangSel(QStringLiteral("English")));
    EXPECT_EQ(ReadLangSel(QStringLiteral("1")), QStringLiteral("English"));
}

TEST_F(LangSelTest, ReadingOneText)
{
    const QString file = dir.filePath("Language/Test.ini");
    ASSERT_TRUE(qortest::writeFile(
        file, "[gph]\nmc_StrZoom=Vergroessern\nlong=" + QByteArray(300, 'x') + "\n[def]\nmc_StrLangSet=\n"));
    EXPECT_EQ(ReadLanguageText(file, "gph", "MC_STRZOOM", "Zoom", 256), "Vergroessern");
    // A 300-character value comes back as 255 characters, which is bufferSize 256 less one.
    EXPECT_EQ(ReadLanguageText(file, "gph", "long", "d", 256), QString(255, QLatin1Char('x')));
    EXPECT_EQ(ReadLanguageText(file, "gph", "missing", "Fallback", 256), "Fallback");
    // A key present with an empty value gives the empty string, not the English default.
    EXPECT_EQ(ReadLanguageText(file, "def", "mc_StrLangSet", "Language Set", 256), QString());
    // A missing language file gives the default.
    EXPECT_EQ(ReadLanguageText(dir.filePath("none.ini"), "gph", "mc_StrZoom", "Zoom", 256), "Zoom");
}

namespace {
// Bytes this process has read from files and sockets so far.
qint64 bytesReadByThisProcess()
{
    // The Linux per-process rchar count covers every byte read through read calls, including reads
    // served from the cache. Elsewhere the file does not open, and the -1 makes the ASSERT_GE
    // below fail.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // mid(6) skips "rchar:", and trimmed drops the space before the number.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Eight targets, one per table row below, in the same order.
struct Texts {
    QString a, b, c, d, e, f, g, h;
};
} // namespace

// A language load reads its file once, however many texts it takes from it:
// a large language file once cost a pass over the whole file per text.
TEST_F(LangSelTest, ALanguageLoadReadsItsFileOnce)
{
    const QString file = dir.filePath("Language/Big.ini");
    QByteArray text = "[gph]\nA=1\nB=2\nC=3\nD=4\n";
    // 5000 filler lines of about 30 bytes between the two sections make the file large enough for
    // a second pass over it to show in the byte count.
    for (int i = 0; i < 5000; ++i)
        text += "filler" + QByteArray::number(i) + "=" + QByteArray(20, 'x') + "\n";
    text += "[def]\nE=5\nF=6\nG=7\nH=8\n";
    ASSERT_TRUE(qortest::writeFile(file, text));
    // The keys here are lower case while the file's keys are upper case, and each default is
    // empty, so a text that fails to read shows as an empty string instead of its number.
    const LanguageText table[] = { { "gph", "a", "" }, { "gph", "b", "" }, { "gph", "c", "" }, { "gph", "d", "" },
        { "def", "e", "" }, { "def", "f", "" }, { "def", "g", "" }, { "def", "h", "" } };
    QString Texts::*const variables[]
        = { &Texts::a, &Texts::b, &Texts::c, &Texts::d, &Texts::e, &Texts::f, &Texts::g, &Texts::h };

    Texts texts;
    const qint64 before = bytesReadByThisProcess();
    ASSERT_GE(before, 0);
    ReadLanguageTexts<Texts>(texts, table, variables, file, 256);
    const qint64 read = bytesReadByThisProcess() - before;
    EXPECT_EQ(QStringList({ texts.a, texts.b, texts.c, texts.d, texts.e, texts.f, texts.g, texts.h }),
        QStringList({ "1", "2", "3", "4", "5", "6", "7", "8" }));
    // One pass reads about text.size() bytes; eight passes would exceed twice that.
    EXPECT_LT(read, 2 * text.size()) << "the file of " << text.size() << " bytes was read more than once";
}

TEST(LangStem, PlainStemsOnly)
{
    struct {
        QString stem;
        bool plain;
    } cases[] = {
        { "English", true },
        { "Chinese(Hong Kong SAR, PRC)", true },
        { "Arabic(U.A.E.)", true },
        { "", false },
        { "..", false },
        { "../English", false },
        { "a/b", false },
        { "a\\b", false },
        { "x..y", false },
        { QStringLiteral("a") + QChar(0) + "b", false },
    };
    // "x..y" is refused because any ".." is, while the single dots of "Arabic(U.A.E.)" pass.
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainFileStem(c.stem), c.plain) << c.stem.toStdString();
}
