/*
 * Checks the INI reader and writer. Sections and keys match without regard to case, and values are
 * trimmed and lose one pair of matching quotes. The first matching key wins. Results, defaults
 * included, are cut the way a buffer of bufferSize bytes would hold them. A missing file gives the
 * default, and writes keep the rest of the file. Only regular files are read or written, and
 * ProfileFile keeps what it read once.
 */
#include "Profile.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qor;

namespace {
// Each test gets its own temporary folder. file() names a file in it, "a.ini" by default, and
// write() replaces that file's text.
class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const char* name = "a.ini") const { return dir.filePath(QString::fromLatin1(name)); }
    void write(const QByteArray& text, const char* name = "a.ini") { qortest::writeFile(file(name), text); }
};

// One read: the file's text, the section and key asked for, the buffer size, and the expected
// result. The default passed is always "DEF".
struct ReadCase {
    const char* name;
    QByteArray fileText;
    const char* section;
    const char* key;
    int bufferSize;
    QString expected;
};
} // namespace

class ProfileRead : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileRead, Rules)
{
    const ReadCase c = GetParam();
    write(c.fileText);
    EXPECT_EQ(GetPrivateProfileString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                      QStringLiteral("DEF"), c.bufferSize, file()),
              c.expected);
}

// Each instance is named after its name field. Worked cuts: 300 'a's in a 256-byte buffer leave
// 255, and the default "DEF" in a 3-byte buffer leaves "DE". A key found before any section header
// belongs to none. A section that appears again later is searched again.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[gph]\nmc_StrZoom=Zoom in\n", "gph", "mc_StrZoom", 256, QStringLiteral("Zoom in")},
        ReadCase{"section_case", "[GPH]\nmc_StrZoom=Z\n", "gph", "mc_StrZoom", 256, QStringLiteral("Z")},
        ReadCase{"key_case", "[gph]\ngc_StrOK=Fine\n", "gph", "gc_StrOk", 256, QStringLiteral("Fine")},
        ReadCase{"blanks_trimmed", "[s]\n  k  =   padded value  \n", "s", "k", 256, QStringLiteral("padded value")},
        ReadCase{"double_quotes", "[s]\nk=\" quoted \"\n", "s", "k", 256, QStringLiteral(" quoted ")},
        ReadCase{"single_quotes", "[s]\nk='x'\n", "s", "k", 256, QStringLiteral("x")},
        ReadCase{"one_pair_only", "[s]\nk=\"\"x\"\"\n", "s", "k", 256, QStringLiteral("\"x\"")},
        ReadCase{"unmatched_quote", "[s]\nk=\"x\n", "s", "k", 256, QStringLiteral("\"x")},
        ReadCase{"empty_value", "[s]\nk=\n", "s", "k", 256, QString()},
        ReadCase{"missing_key", "[s]\nother=1\n", "s", "k", 256, QStringLiteral("DEF")},
        ReadCase{"missing_section", "[t]\nk=1\n", "s", "k", 256, QStringLiteral("DEF")},
        ReadCase{"key_of_other_section", "[t]\nk=1\n[s]\nj=2\n", "s", "k", 256, QStringLiteral("DEF")},
        ReadCase{"first_value_counts", "[s]\nk=1\nK=2\n", "s", "k", 256, QStringLiteral("1")},
        ReadCase{"section_again", "[s]\nj=1\n[t]\nk=0\n[S]\nk=2\n", "s", "k", 256, QStringLiteral("2")},
        ReadCase{"key_before_sections", "k=0\n[s]\n", "s", "k", 256, QStringLiteral("DEF")},
        ReadCase{"crlf", "[s]\r\nk=v\r\n", "s", "k", 256, QStringLiteral("v")},
        ReadCase{"comment", "[s]\n;k=no\nk=yes\n", "s", "k", 256, QStringLiteral("yes")},
        ReadCase{"cut_to_n_minus_1", "[s]\nk=" + QByteArray(300, 'a') + "\n", "s", "k", 256, QString(255, QLatin1Char('a'))},
        ReadCase{"default_cut_too", "[s]\n", "s", "k", 3, QStringLiteral("DE")},
        // "ab" then a three-byte character: a cut at 4 bytes keeps "ab" only.
        ReadCase{"cut_never_splits_utf8", "[s]\nk=ab\xe7\x81\xab\n", "s", "k", 5, QStringLiteral("ab")},
        ReadCase{"cut_keeps_whole_char", "[s]\nk=ab\xe7\x81\xab\n", "s", "k", 6, QStringLiteral("ab\u706b")}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, MissingFileGivesDefault)
{
    // A missing file gives the default for both the text and the number reader.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "fallback", 256, file("none.ini")), QStringLiteral("fallback"));
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, file("none.ini")), 7);
}

TEST_F(ProfileTest, IntegerReading)
{
    // "-3x" reads as its leading number -3, "abc" has no digits and gives the default 5, and " 9 "
    // is trimmed to 9.
    write("[s]\na=42\nb=-3x\nc=abc\nd= 9 \n");
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, file()), 42);
    EXPECT_EQ(GetPrivateProfileInt("s", "b", 0, file()), -3);
    EXPECT_EQ(GetPrivateProfileInt("s", "c", 5, file()), 5);
    EXPECT_EQ(GetPrivateProfileInt("s", "d", 0, file()), 9);
}

TEST_F(ProfileTest, WritingKeepsTheRestOfTheFile)
{
    write("; language selection\n[Language]\nSel=English\nOther = kept\n\n[Print]\nbIsPrint=1\n");
    // The key's line is replaced in place under the name as written ("sel"). The comment, the
    // other keys and the blank line stay as they were.
    ASSERT_TRUE(WritePrivateProfileString("language", "sel", "Chinese", file()));
    EXPECT_EQ(qortest::readFile(file()),
              QByteArray("; language selection\n[Language]\nsel=Chinese\nOther = kept\n\n[Print]\nbIsPrint=1\n"));
    // A new key goes after the last key of its section, before the blank line. A new section is
    // added at the end of the file after a blank line.
    ASSERT_TRUE(WritePrivateProfileString("Language", "New", "1", file()));
    ASSERT_TRUE(WritePrivateProfileString("Extra", "k", "v", file()));
    EXPECT_EQ(qortest::readFile(file()), QByteArray("; language selection\n[Language]\nsel=Chinese\nOther = kept\n"
                                                    "New=1\n\n[Print]\nbIsPrint=1\n\n[Extra]\nk=v\n"));
    EXPECT_EQ(GetPrivateProfileString("language", "other", "", 256, file()), QStringLiteral("kept"));
}

TEST_F(ProfileTest, WritingCreatesFileAndDeletes)
{
    const QString f = file("new.ini");
    ASSERT_TRUE(WritePrivateProfileString("Language", "Sel", "English", f));
    EXPECT_EQ(qortest::readFile(f), QByteArray("[Language]\nSel=English\n"));
    ASSERT_TRUE(WritePrivateProfileString("Language", "Two", "2", f));
    // Deleting a key matches both section and key without regard to case, and the other key stays.
    ASSERT_TRUE(DeleteProfileKey("LANGUAGE", "sel", f));
    EXPECT_EQ(GetPrivateProfileString("Language", "Sel", "gone", 256, f), QStringLiteral("gone"));
    EXPECT_EQ(GetPrivateProfileString("Language", "Two", "", 256, f), QStringLiteral("2"));
    ASSERT_TRUE(DeleteProfileSection("language", f));
    // Deleting the only section leaves an empty file.
    EXPECT_EQ(qortest::readFile(f), QByteArray());
}

TEST_F(ProfileTest, WriteIntoUnwritableFolderFails)
{
    // A missing folder is not created, so the write fails.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir.filePath("missing/folder/x.ini")));
}

// A FIFO (or a device) where a profile file is expected is refused at once:
// it reads as missing and is not replaced. Before, the read waited for a
// writer for ever and the program never started.
TEST_F(ProfileTest, OnlyARegularFileIsReadOrWritten)
{
    const QString fifo = file("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString value;
    bool written = true;
    // Both the read and the write must return at once instead of waiting for a peer on the FIFO.
    EXPECT_TRUE(qortest::endsWithoutWaitingOn(fifo, [&] {
        value = GetPrivateProfileString("s", "k", "fallback", 256, fifo);
        written = WritePrivateProfileString("s", "k", "v", fifo);
    })) << "the reader waited on the FIFO";
    EXPECT_EQ(value, QStringLiteral("fallback"));
    EXPECT_FALSE(written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    // After the refused write the path is still a FIFO, so it was not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a FIFO is never written over";
}

// A file read for many keys is read once: what the reader holds stays as it
// was read, whatever happens to the file after.
TEST_F(ProfileTest, AProfileFileIsReadOnce)
{
    write("[s]\nk=read\nn=12\n");
    // The file is read here, once, and the file is changed on disk right after.
    const ProfileFile profile(file());
    write("[s]\nk=changed\n");
    EXPECT_EQ(profile.GetString("S", "K", "DEF", 256), QStringLiteral("read"));
    EXPECT_EQ(profile.GetInt("s", "n", 0), 12);
    // The default is cut to the buffer in ProfileFile too: "DEF" in 3 bytes gives "DE".
    EXPECT_EQ(profile.GetString("s", "missing", "DEF", 3), QStringLiteral("DE"));
    EXPECT_EQ(profile.GetInt("s", "missing", 7), 7);
    // The free function reads the file again, so it sees the changed text.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "DEF", 256, file()), QStringLiteral("changed"));
}
