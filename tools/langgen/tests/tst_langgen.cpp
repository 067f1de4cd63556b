/*
 * Tests the English language file generator three ways. The committed file must be byte-for-byte
 * the generator's output. Each text in every table must read back as its default through the
 * profile reader. Small hand-made tables check how sections merge and how conflicting defaults are
 * refused.
 */
#include "LanguageFileGenerator.h"

#include "Profile.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::langgen;

TEST(LangGen, CommittedEnglishFileIsTheGeneratorsOutput)
{
    const QByteArray committed = qortest::readFile(QDir(qortest::sourceDir()).filePath("Language/English.ini"));
    QString error;
    const QByteArray generated = generateEnglishIni(languageTables(), &error);
    ASSERT_FALSE(generated.isEmpty()) << error.toStdString();
    EXPECT_EQ(committed, generated)
        << "Language/English.ini is out of date: run build/bin/langgen Language/English.ini";
}

TEST(LangGen, EveryTextReadsBackAsItsDefault)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("English.ini");
    ASSERT_TRUE(qortest::writeFile(file, generateEnglishIni(languageTables())));
    int count = 0;
    for (const NamedTable& table : languageTables()) {
        for (const LanguageText& t : table.texts) {
            ++count;
            // The "<missing>" fallback makes a key absent from the file show up as a mismatch
            // rather than pass.
            EXPECT_EQ(GetPrivateProfileString(QString::fromLatin1(t.section), QString::fromLatin1(t.key),
                          QStringLiteral("<missing>"), 4096, file),
                QString::fromUtf8(t.englishDefault))
                << t.section << "/" << t.key;
        }
    }
    EXPECT_GT(count, 0);
}

TEST(LangGen, SharedSectionsMergeAndConflictsAreRefused)
{
    // " padded" has a leading space and "\"quoted\"" has quotes, and both come out wrapped in
    // quotes.
    const LanguageText a[] = { { "one", "k1", " padded" }, { "def", "shared", "Same" }, { "def", "q", "\"quoted\"" } };
    // "DEF"/"Shared" differ from a's keys only in case and give the same default, so they merge
    // into [def] as one line.
    const LanguageText b[] = { { "DEF", "Shared", "Same" }, { "two", "k2", "plain" } };
    const LanguageText c[] = { { "def", "shared", "Other" } };
    const QByteArray text = generateEnglishIni({ { "a", a }, { "b", b } });
    // endsWith is used because the output may start with more than these sections.
    EXPECT_TRUE(text.endsWith("\n[one]\nk1=\" padded\"\n\n[def]\nshared=Same\nq=\"\"quoted\"\"\n\n[two]\nk2=plain\n"))
        << text.constData();
    QString error;
    // c gives "Other" for the key that a gives "Same", so the result is empty and the error names
    // the key.
    EXPECT_TRUE(generateEnglishIni({ { "a", a }, { "c", c } }, &error).isEmpty());
    EXPECT_TRUE(error.contains("shared")) << error.toStdString();
}
