// The server's dialogs: captions, buttons and the messages of their OK.
#include "FacpLinkDriverFactory.h"
#include "ServerWidgetTestSupport.h"

#include "../FakeFacpLinkDriver.h"

#include "CAboutDlg.h"
#include "CClientTextWindow.h"
#include "CComSettingDlg.h"
#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CLanguageSetDlg.h"
#include "CPasswordDlg.h"
#include "CSendTestMsgDlg.h"
#include "CSystemConfigDlg.h"
#include "CUserDefineDlg.h"
#include "CUsersDlg.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ServerGridModel.h"
#include "ServerLanguage.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace qor;

namespace {

using ServerDialogs = ServerWidgetTest;

// Verify mode with stored password "Secret" shows one field of at most 10 characters, masked, with
// no confirm field or check box.
TEST_F(ServerDialogs, PasswordPromptVerifyMode)
{
    CFireServerInfo info;
    info.SetAdminPassword(QStringLiteral("Secret"));
    CPasswordDlg prompt(info, PasswordMode::Verify, false);
    prompt.show();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Please Input Password"));
    EXPECT_EQ(prompt.PasswordLabel()->text(), QStringLiteral("Password"));
    EXPECT_EQ(prompt.ConfirmLabel()->text(), QString());
    EXPECT_FALSE(prompt.ConfirmEdit()->isVisible());
    EXPECT_FALSE(prompt.DontRunCheck()->isVisible());
    EXPECT_EQ(prompt.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(prompt.PasswordEdit()->maxLength(), 10);
    EXPECT_EQ(prompt.OkButton()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(prompt.CancelButton()->text(), QStringLiteral("Cancel"));

    // The lowercase try shows the check is case-sensitive.
    prompt.PasswordEdit()->setText(QStringLiteral("secret"));
    prompt.OkButton()->click();
    // Checked on a worker: nothing is decided inside the click, and a second
    // press meanwhile starts nothing.
    EXPECT_TRUE(prompt.IsChecking());
    EXPECT_FALSE(prompt.OkButton()->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
    // Calling accept() while the check is running neither closes the prompt nor skips the check:
    // the message still appears and the prompt stays open.
    prompt.accept();
    ASSERT_TRUE(waitForCheck(prompt));
    EXPECT_EQ(messages, QStringList { QStringLiteral("Your Password Is not Correct!") });
    EXPECT_TRUE(prompt.isVisible()) << "a wrong password keeps the prompt open";
    EXPECT_TRUE(prompt.OkButton()->isEnabled());
    prompt.PasswordEdit()->setText(QStringLiteral("Secret"));
    prompt.OkButton()->click();
    // Even the correct password is only accepted once the worker's check has finished.
    EXPECT_NE(prompt.result(), QDialog::Accepted);
    ASSERT_TRUE(waitForCheck(prompt));
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ServerDialogs, PasswordPromptChangeModeAndCheckBox)
{
    CFireServerInfo info;
    // In change mode with `true`, the "don't auto run" box is shown and starts ticked.
    CPasswordDlg prompt(info, PasswordMode::Change, true);
    prompt.show();
    EXPECT_EQ(prompt.PasswordLabel()->text(), QStringLiteral("New Password"));
    EXPECT_EQ(prompt.ConfirmLabel()->text(), QStringLiteral("Confirm PWD"));
    EXPECT_TRUE(prompt.ConfirmEdit()->isVisible());
    EXPECT_TRUE(prompt.DontRunCheck()->isVisible());
    EXPECT_EQ(prompt.DontRunCheck()->text(), QStringLiteral("Don't auto run next time"));
    EXPECT_TRUE(prompt.DontRunTicked()) << "ticked when the prompt opens";

    prompt.PasswordEdit()->setText(QStringLiteral("Abc"));
    // A confirmation differing only in case is refused at once. In change mode no worker check
    // runs, so there is no wait.
    prompt.ConfirmEdit()->setText(QStringLiteral("abc"));
    prompt.OkButton()->click();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Confirmation is not correct!") });
    EXPECT_TRUE(prompt.isVisible());
    prompt.ConfirmEdit()->setText(QStringLiteral("Abc"));
    prompt.OkButton()->click();
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.Password(), QStringLiteral("Abc"));
}

TEST_F(ServerDialogs, LinkEditorAddAndEdit)
{
    CFireServerInfo info;
    auto link = std::make_unique<CFacpLink>();
    link->m_nAddress = 5;
    link->m_nPanelType = 20;
    link->m_nPort = 2;
    info.m_arrLinks.push_back(std::move(link));

    // Add mode. Port, address and type 0 mean nothing is chosen yet; the combos list 8 ports, 255
    // addresses and 4 types.
    CSystemConfigDlg add(info, 0, 0, 0, true);
    add.show();
    EXPECT_EQ(add.windowTitle(), QStringLiteral("System Configuration"));
    EXPECT_EQ(add.PortCombo()->count(), 8);
    EXPECT_EQ(add.PortCombo()->itemText(0), QStringLiteral("COM 1"));
    EXPECT_EQ(add.AddressCombo()->count(), 255);
    EXPECT_EQ(add.TypeCombo()->count(), 4);
    EXPECT_EQ(add.TypeCombo()->itemText(1), QStringLiteral("Qor4300En"));
    EXPECT_TRUE(add.AddressCombo()->isEnabled());
    // Each click fails on the next missing field, in order: port, then type, then address. Index 4
    // is address 5, which link 5 already uses.
    add.OkButton()->click();
    add.PortCombo()->setCurrentIndex(0);
    add.OkButton()->click();
    add.TypeCombo()->setCurrentIndex(0);
    add.OkButton()->click();
    add.AddressCombo()->setCurrentIndex(4);
    add.OkButton()->click();
    EXPECT_EQ(messages,
        (QStringList { QStringLiteral("Please select a serial port"), QStringLiteral("Please select a protocal type"),
            QStringLiteral("Please select a FACP address"), QStringLiteral("The FACP Address already exist!") }));
    EXPECT_NE(add.result(), QDialog::Accepted);
    // Index 5 is address 6. Port index 0 gives 1, and type index 0 gives panel type 25.
    add.AddressCombo()->setCurrentIndex(5);
    add.OkButton()->click();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    EXPECT_EQ(add.Port(), 1);
    EXPECT_EQ(add.Address(), 6);
    EXPECT_EQ(add.PanelType(), 25);

    // A link of a type the editor does not offer: no type chosen.
    messages.clear();
    // Edit mode for port 2, address 5, type 20. Type 20 is not among the combo's types, so no type
    // index is selected.
    CSystemConfigDlg edit(info, 2, 5, 20, false);
    edit.show();
    EXPECT_FALSE(edit.AddressCombo()->isEnabled()) << "the address stays";
    EXPECT_EQ(edit.PortCombo()->currentText(), QStringLiteral("COM 2"));
    EXPECT_EQ(edit.AddressCombo()->currentText(), QStringLiteral("5"));
    EXPECT_EQ(edit.TypeCombo()->currentIndex(), -1);
    edit.OkButton()->click();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Please select a protocal type") });
    edit.TypeCombo()->setCurrentIndex(3);
    // The link's own address 5 is not reported as a duplicate while editing. Type index 3 gives
    // panel type 160.
    edit.OkButton()->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted) << "editing keeps its own address";
    EXPECT_EQ(edit.PanelType(), 160);
}

TEST_F(ServerDialogs, UserDefineAddAndEdit)
{
    CFireServerInfo info;
    CUserAccount* anna = info.AddUser(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("QorAPI"), 1);

    // A null account means add mode, with Monitor preselected and both fields limited to 15
    // characters.
    CUserDefineDlg add(info, nullptr);
    add.show();
    EXPECT_EQ(add.windowTitle(), QStringLiteral("User Define"));
    EXPECT_EQ(add.MonitorRadio()->text(), QStringLiteral("Monitor"));
    EXPECT_EQ(add.ControlRadio()->text(), QStringLiteral("Monitor && Control"));
    EXPECT_TRUE(add.MonitorRadio()->isChecked());
    EXPECT_EQ(add.NameEdit()->maxLength(), 15);
    EXPECT_EQ(add.PasswordEdit()->maxLength(), 15);
    EXPECT_EQ(add.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(add.TypeCombo()->count(), 4);
    // Checks run in order: name, then type, then uniqueness. "anna" with type index 1 collides
    // with the existing user.
    add.OkButton()->click();
    add.NameEdit()->setText(QStringLiteral("anna"));
    add.OkButton()->click();
    add.TypeCombo()->setCurrentIndex(1);
    add.OkButton()->click();
    EXPECT_EQ(messages,
        (QStringList { QStringLiteral("Please input a username"), QStringLiteral("Please input user type"),
            QStringLiteral("The user name already exist!") }));
    // "Anna" is accepted, so the uniqueness check is case-sensitive. "&&" in the caption is how a
    // literal "&" is written in a Qt label.
    add.NameEdit()->setText(QStringLiteral("Anna"));
    add.ControlRadio()->setChecked(true);
    add.OkButton()->click();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    // Type index 1 is "Remote", and the Control radio gives privilege 1.
    EXPECT_EQ(add.Kind(), QStringLiteral("Remote"));
    EXPECT_EQ(add.Privilege(), 1);
    EXPECT_EQ(add.Password(), std::optional<QString>(QString())) << "an empty password is allowed";

    // Edit mode loads anna. Her QorAPI type sits at combo index 2, and privilege 1 checks Control.
    CUserDefineDlg edit(info, anna);
    edit.show();
    EXPECT_EQ(edit.NameEdit()->text(), QStringLiteral("anna"));
    EXPECT_EQ(edit.TypeCombo()->currentIndex(), 2);
    EXPECT_TRUE(edit.ControlRadio()->isChecked());
    EXPECT_EQ(edit.PasswordEdit()->text(), QString()) << "the stored hash is never shown";
    edit.OkButton()->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    // An empty Password() optional means "keep the stored one"; an optional holding an empty
    // string means "set an empty password".
    EXPECT_FALSE(edit.Password().has_value()) << "an untouched password field keeps the password";
}

class AccountDialogs : public ServerCoreWidgetTest
{
protected:
    // Reads the config file back into a fresh info to prove changes reached disk. EXPECT rather
    // than ASSERT lets the helper still return the object when the load fails.
    std::unique_ptr<CFireServerInfo> loadSaved()
    {
        auto saved = std::make_unique<CFireServerInfo>();
        EXPECT_EQ(saved->LoadServerInfo(core->m_strConfigPath), CFireServerInfo::LoadResult::Loaded);
        return saved;
    }
};

TEST_F(AccountDialogs, UsersDialogAddsEditsAndDeletes)
{
    core->m_info.AddUser(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Local"), 0);
    CUsersDlg dialog(*core);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User Define"));
    EXPECT_EQ(dialog.Group()->title(), QStringLiteral("Users"));
    EXPECT_EQ(dialog.AddButton()->text(), QStringLiteral("Add"));
    EXPECT_EQ(dialog.EditButton()->text(), QStringLiteral("Edit"));
    EXPECT_EQ(dialog.DeleteButton()->text(), QStringLiteral("Delete"));
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(dialog.Grid()->isColumnHidden(0));
    EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
    // Cells are the id in hidden column 0, then name, type and privilege text.
    EXPECT_EQ(dialog.Rows().at(0).cells,
        (QStringList {
            QStringLiteral("00"), QStringLiteral("anna"), QStringLiteral("Local"), QStringLiteral("Monitor") }));
    EXPECT_EQ(dialog.Rows().at(0).background, GridGrey);

    dialog.EditButton()->click();
    // Edit with no row selected shows a message and opens no editor.
    EXPECT_EQ(messages, QStringList { QStringLiteral("Please Select a UserName to Config!") });

    steps.push_back([](QDialog& d) {
        auto& editor = dynamic_cast<CUserDefineDlg&>(d);
        editor.NameEdit()->setText(QStringLiteral("api"));
        editor.PasswordEdit()->setText(QStringLiteral("pw2"));
        // Type index 2 is saved as "QorAPI".
        editor.TypeCombo()->setCurrentIndex(2);
        editor.ControlRadio()->setChecked(true);
        editor.OkButton()->click();
        return editor.result();
    });
    dialog.AddButton()->click();
    ASSERT_EQ(core->m_info.m_arrUsers.size(), 2u);
    EXPECT_EQ(dialog.Grid()->model()->rowCount(), 2);
    EXPECT_EQ(dialog.Rows().at(1).cells.at(3), QStringLiteral("Monitor && Control"));
    {
        // Adding a user saves the configuration right away.
        auto saved = loadSaved();
        ASSERT_EQ(saved->m_arrUsers.size(), 2u);
        EXPECT_EQ(saved->m_arrUsers[1]->m_strUserType, QStringLiteral("QorAPI"));
        EXPECT_TRUE(saved->m_arrUsers[1]->CheckPassword(QStringLiteral("pw2")));
    }

    // Edit the second row: the name changes, the password stays.
    dialog.Grid()->selectRow(1);
    steps.push_back([](QDialog& d) {
        auto& editor = dynamic_cast<CUserDefineDlg&>(d);
        editor.NameEdit()->setText(QStringLiteral("api2"));
        editor.OkButton()->click();
        return editor.result();
    });
    dialog.EditButton()->click();
    {
        auto saved = loadSaved();
        EXPECT_EQ(saved->m_arrUsers[1]->m_strName, QStringLiteral("api2"));
        EXPECT_TRUE(saved->m_arrUsers[1]->CheckPassword(QStringLiteral("pw2")));
    }

    dialog.Grid()->selectRow(0);
    // Deleting row 0 removes anna and runs no dialog; dialogsRun holds only the two editors.
    dialog.DeleteButton()->click();
    ASSERT_EQ(core->m_info.m_arrUsers.size(), 1u);
    EXPECT_EQ(core->m_info.m_arrUsers[0]->m_strName, QStringLiteral("api2"));
    EXPECT_EQ(loadSaved()->m_arrUsers.size(), 1u);
    EXPECT_EQ(dialogsRun, (QStringList { QStringLiteral("CUserDefineDlg"), QStringLiteral("CUserDefineDlg") }));
}

TEST_F(AccountDialogs, LinkListEditsAndDeletes)
{
    for (int address : { 1, 2 }) {
        auto link = std::make_unique<CFacpLink>();
        link->m_nAddress = address;
        link->m_nPort = address;
        core->m_info.m_arrLinks.push_back(std::move(link));
    }
    // Link 2 is made current so the test can see the delete clear it.
    core->m_nCurLink = 2;
    CComSettingDlg dialog(*core);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog.Group()->title(), QStringLiteral("Com setting"));
    EXPECT_EQ(dialog.AddButton()->text(), QStringLiteral("Add"));
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Ok"));
    ASSERT_EQ(dialog.Grid()->model()->rowCount(), 2);
    EXPECT_EQ(dialog.Grid()->model()->index(1, 2).data().toString(), QStringLiteral("Com 2"));
    EXPECT_EQ(dialog.Grid()->model()->index(1, 3).data().toString(), QStringLiteral("Stop"));

    dialog.EditButton()->click();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Please Select a Controller to Config!") });

    dialog.Grid()->selectRow(1);
    steps.push_back([](QDialog& d) {
        auto& editor = dynamic_cast<CSystemConfigDlg&>(d);
        // Port index 6 gives port 7 and type index 3 gives panel type 160; the address stays 2.
        editor.PortCombo()->setCurrentIndex(6);
        editor.TypeCombo()->setCurrentIndex(3);
        editor.OkButton()->click();
        return editor.result();
    });
    dialog.EditButton()->click();
    EXPECT_EQ(core->m_info.m_arrLinks[1]->m_nPort, 7);
    EXPECT_EQ(core->m_info.m_arrLinks[1]->m_nPanelType, 160);
    EXPECT_EQ(core->m_info.m_arrLinks[1]->m_nAddress, 2);
    EXPECT_EQ(dialog.Grid()->model()->index(1, 2).data().toString(), QStringLiteral("Com 7"));
    {
        auto saved = loadSaved();
        ASSERT_EQ(saved->m_arrLinks.size(), 2u);
        EXPECT_EQ(saved->m_arrLinks[1]->m_nPort, 7);
    }

    dialog.Grid()->selectRow(0);
    // After deleting row 0 the remaining link moves up a row, so m_nCurLink is reset to -1 rather
    // than left pointing at a number that now means another link.
    dialog.DeleteButton()->click();
    ASSERT_EQ(core->m_info.m_arrLinks.size(), 1u);
    EXPECT_EQ(core->m_info.m_arrLinks[0]->m_nAddress, 2);
    EXPECT_EQ(core->m_nCurLink, -1) << "the rows moved: no link stays current by number";
    EXPECT_EQ(loadSaved()->m_arrLinks.size(), 1u);
    EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
}

TEST_F(AccountDialogs, LinkListAddAppendsTheEditorsLink)
{
    CComSettingDlg dialog(*core);
    steps.push_back([](QDialog& d) {
        auto& editor = dynamic_cast<CSystemConfigDlg&>(d);
        // Port index 2 gives port 3, address index 8 gives 9, and type index 2 gives panel type
        // 22.
        editor.PortCombo()->setCurrentIndex(2);
        editor.AddressCombo()->setCurrentIndex(8);
        editor.TypeCombo()->setCurrentIndex(2);
        editor.OkButton()->click();
        return editor.result();
    });
    dialog.AddButton()->click();
    ASSERT_EQ(core->m_info.m_arrLinks.size(), 1u);
    const CFacpLink& link = *core->m_info.m_arrLinks[0];
    EXPECT_EQ(link.m_nPort, 3);
    EXPECT_EQ(link.m_nAddress, 9);
    EXPECT_EQ(link.m_nPanelType, 22);
    EXPECT_FALSE(link.m_bStarted);
    EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
    // Without a driver the link stays unsaved and the operator is told.
    if (!messages.isEmpty()) {
        EXPECT_EQ(messages, QStringList { QStringLiteral("CoCreateInstance Failed") });
        EXPECT_FALSE(QFileInfo::exists(core->m_strConfigPath));
    } else {
        EXPECT_EQ(loadSaved()->m_arrLinks.size(), 1u);
    }
}

TEST_F(AccountDialogs, LinkListAddWithADriverThatCannotBeAttachedSaysWhyOnce)
{
    struct Case {
        const char* name;
        bool noDriver; // else the driver takes no event sink
        QString message;
        unsigned type;
    };
    const Case cases[] = {
        { "no driver", true, QStringLiteral("CoCreateInstance Failed"), MB_OK },
        { "no event sink", false, QStringLiteral("Event Creater Failed"), MB_OK | MB_ICONERROR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list and the saved file are reset for each case, so each case starts with no links
        // and no config file.
        core->m_info.m_arrLinks.clear();
        QFile::remove(core->m_strConfigPath);
        // Either no driver at all, or a fake driver whose advise call fails.
        core->m_driverFactory = [&c](QString*) -> std::unique_ptr<qor::facp::IFacpLinkDriver> {
            if (c.noDriver)
                return nullptr;
            auto driver = std::make_unique<qortest::FakeFacpLinkDriver>();
            driver->adviseFails = true;
            return driver;
        };
        std::vector<std::pair<QString, unsigned>> shown;
        // Captures each box's text and type. The previous handler is restored right after the
        // click, before any ASSERT can leave this test early.
        const MessageBoxHandler previous
            = setMessageBoxHandler([&shown](const QString& text, const QString&, unsigned type) {
                  shown.emplace_back(text, type);
                  return IDOK;
              });
        CComSettingDlg dialog(*core);
        steps.push_back([](QDialog& d) {
            auto& editor = dynamic_cast<CSystemConfigDlg&>(d);
            editor.PortCombo()->setCurrentIndex(1);
            editor.AddressCombo()->setCurrentIndex(4);
            editor.TypeCombo()->setCurrentIndex(0);
            editor.OkButton()->click();
            return editor.result();
        });
        dialog.AddButton()->click();
        setMessageBoxHandler(previous);

        ASSERT_EQ(shown.size(), 1u) << "one message, the one that says why";
        EXPECT_EQ(shown[0].first, c.message);
        // A missing driver shows MB_OK; a failed event sink shows MB_OK | MB_ICONERROR.
        EXPECT_EQ(shown[0].second, c.type);
        ASSERT_EQ(core->m_info.m_arrLinks.size(), 1u) << "the link stays in the list";
        // Address index 4 gives 5. The link is kept in the list without a driver and with no file
        // saved.
        EXPECT_EQ(core->m_info.m_arrLinks[0]->m_nAddress, 5);
        EXPECT_FALSE(core->m_info.m_arrLinks[0]->m_pDriver);
        EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
        EXPECT_FALSE(QFileInfo::exists(core->m_strConfigPath)) << "nothing is saved";
    }
}

TEST_F(ServerDialogs, LanguageChooser)
{
    ASSERT_TRUE(qortest::writeFile(home(QStringLiteral("Language/English.ini")), "[server]\n"));
    ASSERT_TRUE(qortest::writeFile(home(QStringLiteral("Language/Deutsch.ini")), "[server]\nmc_StrStart=Los\n"));
    // LangSet.ini preselects English.
    ASSERT_TRUE(qortest::writeFile(home(QStringLiteral("LangSet.ini")), "[Language]\nSel=English\n"));
    {
        CLanguageSetDlg dialog;
        dialog.show();
        EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Language Set"));
        EXPECT_EQ(dialog.LanguageCombo()->count(), 2);
        EXPECT_EQ(dialog.LanguageCombo()->itemText(0), QStringLiteral("Deutsch"));
        EXPECT_EQ(dialog.LanguageCombo()->currentText(), QStringLiteral("English"));
        // A typed name is not a choice: the set language is loaded again.
        dialog.LanguageCombo()->lineEdit()->setText(QStringLiteral("Deutsch"));
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.Choice().file, home(QStringLiteral("Language/English.ini")));
        EXPECT_FALSE(dialog.Choice().writeSelection);
    }
    {
        CLanguageSetDlg dialog;
        dialog.show();
        // Activating index 0 (Deutsch) is a real choice, and OK writes it into LangSet.ini under
        // Language/Sel.
        emit dialog.LanguageCombo()->activated(0);
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Choice().file, home(QStringLiteral("Language/Deutsch.ini")));
        EXPECT_EQ(GetPrivateProfileString(
                      QStringLiteral("Language"), QStringLiteral("Sel"), {}, 260, home(QStringLiteral("LangSet.ini"))),
            QStringLiteral("Deutsch"));
    }
}

TEST_F(ServerDialogs, TestMessageAboutAndClientTexts)
{
    CSendTestMsgDlg send;
    EXPECT_EQ(send.windowTitle(), QStringLiteral("Send Test Message"));
    // The default text has a leading and a trailing space.
    EXPECT_EQ(send.Text(), QStringLiteral(" This is a test message sent from server "));
    EXPECT_EQ(send.OkButton()->text(), QStringLiteral("Send To All Users"));
    EXPECT_EQ(send.CancelButton()->text(), QStringLiteral("Cancel"));

    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About QorKyn 2.1 Server"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("aboutText"))->text(), QStringLiteral("QorKyn 2.1 Server"));

    // Texts that arrive while one is shown wait their turn.
    CClientTextWindow texts;
    texts.AddText(QStringLiteral("anna"), QStringLiteral("one"));
    texts.AddText(QStringLiteral("bert"), QStringLiteral("two"));
    texts.AddText(QStringLiteral("anna"), QStringLiteral("three"));
    EXPECT_TRUE(texts.isVisible());
    // The window is non-modal, so the server keeps running while a text is shown.
    EXPECT_FALSE(texts.isModal());
    EXPECT_EQ(texts.CurrentText(), QStringLiteral("anna: one"));
    EXPECT_EQ(texts.WaitingCount(), 2);
    texts.OkButton()->click();
    EXPECT_EQ(texts.CurrentText(), QStringLiteral("bert: two"));
    // reject() advances the queue just as OK does. After the last text the window hides with
    // nothing waiting.
    texts.reject(); // the close box acknowledges too
    EXPECT_EQ(texts.CurrentText(), QStringLiteral("anna: three"));
    texts.OkButton()->click();
    EXPECT_FALSE(texts.isVisible());
    EXPECT_EQ(texts.WaitingCount(), 0);
}

} // namespace
