// The checks behind the server's dialogs, without windows.
#include "ServerWidgetTestSupport.h"

#include "CFireServerInfo.h"
#include "LanguageIds.h"
#include "PanelTypes.h"
#include "Profile.h"
#include "ServerDialogValidation.h"
#include "ServerLanguage.h"
#include "ServerSettings.h"
#include "TestSupport.h"

#include <QFile>

using namespace qor;

namespace {

using DialogValidation = ServerWidgetTest;

// Only the address is set; every other field of the link keeps its default.
void addLink(CFireServerInfo& info, int address)
{
    auto link = std::make_unique<CFacpLink>();
    link->m_nAddress = address;
    info.m_arrLinks.push_back(std::move(link));
}

TEST_F(DialogValidation, LinkEditorChecksInOrder)
{
    CFireServerInfo info;
    addLink(info, 3);
    struct Case {
        const char* what;
        int port, address, type;
        bool add;
        QString expected;
    };
    // Port 0, type -1 and address 0 mean "not chosen". The first case lacks all three yet reports
    // the port, which shows the order of the checks. Address 3 clashes with the existing link only
    // when adding (add true); editing with the same values passes.
    const Case cases[] = {
        { "nothing chosen: the port first", 0, 0, -1, true, mc_StrSelPort },
        { "no type", 1, 0, -1, true, mc_StrSelProType },
        { "no address", 1, 0, 25, true, mc_StrSelFACPAdd },
        { "address taken when adding", 2, 3, 160, true, mc_StrFACPAddExist },
        { "address kept when editing", 2, 3, 160, false, QString() },
        { "a new address", 1, 4, 22, true, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkLinkInput(info, c.port, c.address, c.type, c.add), c.expected);
    }
    // Pins the exact English text; the language strings were reset in SetUp, so no earlier test
    // can change it.
    EXPECT_EQ(mc_StrFACPAddExist, QStringLiteral("The FACP Address already exist!"));
}

TEST_F(DialogValidation, LinkEditorOffersFourPanelTypes)
{
    // The editor lists types in this order, so type 160 sits at index 3, and an unlisted type such
    // as 20 gets -1.
    EXPECT_EQ(LinkPanelTypes(), (std::vector<int> { 25, 155, 22, 160 }));
    EXPECT_EQ(linkEditorPanelTypeIndex(160), 3);
    EXPECT_EQ(linkEditorPanelTypeIndex(20), -1) << "a type the editor does not offer selects nothing";
    EXPECT_EQ(linkEditorPortTexts().first(), QStringLiteral("COM 1"));
    // Eight port entries from "COM 1"; the address list ends at "255".
    EXPECT_EQ(linkEditorPortTexts().size(), 8);
    EXPECT_EQ(linkEditorAddressTexts().last(), QStringLiteral("255"));
}

TEST_F(DialogValidation, PasswordsAreCheckedAgainstTheStoredHashes)
{
    // The master password goes through the settings store, which SetUp redirected into the test's
    // own registry folder.
    ASSERT_TRUE(settings::setMasterPassword(QStringLiteral("Master#1")));
    CFireServerInfo info;
    info.SetAdminPassword(QStringLiteral("Secret"));
    // The plain text must not be what is kept, yet verifying "Secret" below must still succeed
    // against the hash.
    ASSERT_NE(info.m_strAdminPassword, QStringLiteral("Secret")) << "stored as a hash";
    struct Case {
        const char* what;
        PasswordMode mode;
        QString password, confirmation, expected;
    };
    // Verify accepts either the administrator or the master password, compares with letter case,
    // and rejects empty input. Change mode compares the confirmation with letter case too.
    const Case cases[] = {
        { "administrator password", PasswordMode::Verify, QStringLiteral("Secret"), {}, QString() },
        { "master password after a change", PasswordMode::Verify, QStringLiteral("Master#1"), {}, QString() },
        { "letter case counts", PasswordMode::Verify, QStringLiteral("secret"), {}, mc_StrPwdNotCorrent },
        { "empty", PasswordMode::Verify, QString(), {}, mc_StrPwdNotCorrent },
        { "change confirmed", PasswordMode::Change, QStringLiteral("New1"), QStringLiteral("New1"), QString() },
        { "confirmation differs in case", PasswordMode::Change, QStringLiteral("New1"), QStringLiteral("new1"),
            mc_StrConfirmNotCorr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkPasswordInput(info, c.mode, c.password, c.confirmation), c.expected);
    }
}

TEST_F(DialogValidation, UserDefineChecks)
{
    CFireServerInfo info;
    // The returned account is kept so that later cases can pass it as the one being edited.
    CUserAccount* anna = info.AddUser(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Local"), 0);
    info.AddUser(QStringLiteral("bert"), QStringLiteral("pw"), QStringLiteral("Remote"), 1);
    struct Case {
        const char* what;
        QString name;
        int type;
        const CUserAccount* edited;
        QString expected;
    };
    // Names are compared with letter case, so "Anna" is free while "anna" is taken. The edited
    // account's own name does not count as taken, but another account's name still does.
    const Case cases[] = {
        { "no name", QString(), 0, nullptr, mc_StrInputUser },
        { "no type", QStringLiteral("carl"), -1, nullptr, mc_StrInputUserType },
        { "name taken", QStringLiteral("anna"), 1, nullptr, mc_StrUserExist },
        { "other letter case is another name", QStringLiteral("Anna"), 1, nullptr, QString() },
        { "an edit keeps its own name", QStringLiteral("anna"), 2, anna, QString() },
        { "an edit cannot take another's name", QStringLiteral("bert"), 2, anna, mc_StrUserExist },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkUserInput(info, c.name, c.type, c.edited), c.expected);
    }
}

TEST_F(DialogValidation, UserTypeListAndStoredKinds)
{
    // The last two labels come from language constants, while the first two are fixed texts.
    EXPECT_EQ(
        userTypeTexts(), (QStringList { QStringLiteral("Local"), QStringLiteral("Remote"), gc_StrApi, gc_StrOpc }));
    struct Case {
        QString stored;
        int index;
    };
    // Stored kinds match without regard to letter case ("QorApi", "qoropc"). "Rem" also gives
    // Remote, and an unknown kind gives -1.
    const Case cases[] = { { QStringLiteral("Local"), 0 }, { QStringLiteral("Remote"), 1 },
        { QStringLiteral("QorAPI"), 2 }, { QStringLiteral("QorApi"), 2 }, { QStringLiteral("qoropc"), 3 },
        { QStringLiteral("Rem"), 1 }, { QStringLiteral("Elsewhere"), -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(userTypeIndexFor(c.stored), c.index);
    }
    // What is stored is the kind a client sends, whatever the label says.
    EXPECT_EQ(userKindAt(2), QStringLiteral("QorAPI"));
    // The stored kind is "QorOPC" even though the stored value "qoropc" mapped to the same index.
    EXPECT_EQ(userKindAt(3), QStringLiteral("QorOPC"));
    // An index outside the list yields an empty kind.
    EXPECT_EQ(userKindAt(-1), QString());
}

TEST_F(DialogValidation, LanguageFolderAndChoice)
{
    // The Language folder does not exist yet.
    const QString folder = home(QStringLiteral("Language"));
    EXPECT_TRUE(languageEntries(folder).isEmpty()) << "no folder, no entries";
    ASSERT_TRUE(qortest::writeFile(folder + QStringLiteral("/English.ini"), "[server]\n"));
    // A single language file gives nothing to choose from.
    EXPECT_FALSE(languageChoiceAvailable(folder)) << "one file is no choice";
    ASSERT_TRUE(qortest::writeFile(folder + QStringLiteral("/Deutsch.ini"), "[server]\n"));
    ASSERT_TRUE(qortest::writeFile(folder + QStringLiteral("/notes.txt"), "x"));
    EXPECT_TRUE(languageChoiceAvailable(folder));
    // Only .ini files count, shown without their extension and sorted, so Deutsch comes before
    // English.
    EXPECT_EQ(languageEntries(folder), (QStringList { QStringLiteral("Deutsch"), QStringLiteral("English") }));

    // LangSet.ini sits at the root of the test's program folder.
    const QString langSet = home(QStringLiteral("LangSet.ini"));
    // Without LangSet.ini the system's language is the current one.
    EXPECT_EQ(currentLanguageName(), LanguageNameFromLangId(systemDefaultLangId()));

    // OK without picking an entry: the language set now, nothing written.
    ASSERT_TRUE(qortest::writeFile(langSet, "[Language]\nSel=  Deutsch  \n"));
    // An empty pick resolves to the stored selection, with the spaces around "Deutsch" trimmed.
    LanguageChoice same = resolveLanguageChoice(QString());
    EXPECT_EQ(same.name, QStringLiteral("Deutsch"));
    EXPECT_EQ(same.file, home(QStringLiteral("Language/Deutsch.ini")));
    EXPECT_FALSE(same.writeSelection);
    ASSERT_TRUE(storeLanguageChoice(same));
    // Storing a choice with writeSelection false leaves the file untouched, byte for byte, spaces
    // included.
    EXPECT_EQ(qortest::readFile(langSet), QByteArray("[Language]\nSel=  Deutsch  \n"));

    // A picked entry is taken and stored.
    LanguageChoice picked = resolveLanguageChoice(QStringLiteral("English"));
    EXPECT_TRUE(picked.writeSelection);
    ASSERT_TRUE(storeLanguageChoice(picked));
    // The picked name is written back as the Sel value and read again through the profile helper.
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Language"), QStringLiteral("Sel"), {}, 260, langSet),
        QStringLiteral("English"));
    // The stored pick now becomes the current language, replacing the system default.
    EXPECT_EQ(currentLanguageName(), QStringLiteral("English"));
}

} // namespace
