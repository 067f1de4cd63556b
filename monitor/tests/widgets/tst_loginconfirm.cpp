/*
 * Tests the login and confirmation dialogs: their captions and starting fields, the ways each can
 * end, and what each leaves in the shared state and the home folder. LoginWidget opens the login
 * through Ask with an answering dialog source, which runs a test's actions on the shown dialog,
 * and keeps the result that Ask's callback reports. ConfirmWidget passes one command through a
 * ConfirmGate with a confirmation asker and waits until exactly one of the pass or refuse
 * callbacks has run. The last test uses the screen dialog source with no display, where both
 * dialogs end at once.
 */
#include "../DialogFixture.h"
#include "AnsweringDialogs.h"

#include "ConfirmGate.h"
#include "FrmConfirm.h"
#include "FrmLogin.h"
#include "Profile.h"
#include "ScreenDialogs.h"
#include "SupervisorSettings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

using namespace qor::monitor;

namespace {

class LoginWidget : public DialogFixture
{
protected:
    // Opens the dialog through Ask, lets `drive` act on it, and gives how
    // it ended (nothing while it is still open).
    std::optional<FrmLogin::Result> ask(std::function<void(FrmLogin&)> drive)
    {
        std::optional<FrmLogin::Result> result;
        widgettest::AnsweringDialogs dialogs;
        // The checks run inside the answer, so they see the dialog while it is shown and modal,
        // before `drive` acts on it.
        dialogs.login = [&](FrmLogin& dialog) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.isModal());
            drive(dialog);
        };
        FrmLogin::Ask(nullptr, dialogs, state, texts, [&](FrmLogin::Result r) { result = r; });
        // A call opens exactly one dialog, so a click that is turned away, as with a missing
        // server, keeps the same dialog open for the next try.
        EXPECT_EQ(dialogs.loginsShown, 1);
        return result;
    }
};

TEST_F(LoginWidget, CaptionsAndEmptyBoxes)
{
    FrmLogin dialog(state, texts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Server"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("User"));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("Passwd"));
    EXPECT_EQ(dialog.CmdLogin->text(), QStringLiteral("Login"));
    EXPECT_EQ(dialog.CmdCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.TextPasswd->echoMode(), QLineEdit::Password);
    // An earlier login is not shown.
    state.strCurServer = QStringLiteral("host");
    FrmLogin again(state, texts);
    EXPECT_TRUE(again.TextServer->text().isEmpty());
    EXPECT_TRUE(again.TextUser->text().isEmpty());
}

TEST_F(LoginWidget, LoginAfterAMissingServer)
{
    const auto result = ask([this](FrmLogin& dialog) {
        dialog.TextUser->setText(QStringLiteral("operator"));
        dialog.TextPasswd->setText(QStringLiteral("fire-1"));
        dialog.CmdLogin->click();
        // The first click has no server, so it gives only this message and leaves the dialog open;
        // the second click, with the server filled in, logs in.
        EXPECT_EQ(messages, QStringList { QStringLiteral("Please input server name") });
        EXPECT_TRUE(dialog.isVisible());
        dialog.TextServer->setText(QStringLiteral("fire-host"));
        dialog.CmdLogin->click();
    });
    ASSERT_EQ(result, FrmLogin::Result::Login);
    EXPECT_EQ(state.strCurServer, QStringLiteral("fire-host"));
    EXPECT_EQ(state.strCurUser, QStringLiteral("operator"));
    EXPECT_EQ(state.strCurPasswd, QStringLiteral("fire-1"));
    // The password is kept in the state for this session but is not written to Userinfo.ini.
    EXPECT_FALSE(qortest::readFile(homeFile(QStringLiteral("Userinfo.ini"))).contains("fire-1"));
}

TEST_F(LoginWidget, CancelAndWindowBoxStoreNothing)
{
    EXPECT_EQ(ask([](FrmLogin& dialog) {
        dialog.TextServer->setText(QStringLiteral("h"));
        dialog.TextUser->setText(QStringLiteral("u"));
        dialog.CmdCancel->click();
    }),
        FrmLogin::Result::Cancel);
    EXPECT_EQ(ask([](FrmLogin& dialog) {
        dialog.TextServer->setText(QStringLiteral("h"));
        dialog.TextUser->setText(QStringLiteral("u"));
        dialog.close();
    }),
        FrmLogin::Result::Closed);
    // Neither Cancel nor the window box sets the server or the login serial, and neither writes
    // the user file.
    EXPECT_TRUE(state.strCurServer.isEmpty());
    EXPECT_EQ(state.nLoginSerial, 0u);
    EXPECT_FALSE(QFile::exists(homeFile(QStringLiteral("Userinfo.ini"))));
}

class ConfirmWidget : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // A logged-in user whose password the confirmation checks against; a serial of 1 marks one
        // login taken.
        state.strCurUser = QStringLiteral("operator");
        state.strCurPasswd = QStringLiteral("fire-1");
        state.nLoginSerial = 1;
    }
    // One gated command, the dialog driven by `drive`; true when it acted.
    bool command(std::function<void(FrmConfirm&)> drive)
    {
        widgettest::AnsweringDialogs dialogs;
        dialogs.confirm = drive;
        bool acted = false;
        bool refused = false;
        gate.Pass(
            FrmConfirm::Asker(nullptr, dialogs, state, texts, gate), [&] { acted = true; }, [&] { refused = true; });
        // The confirmation can finish on another thread, so the test waits up to 20 seconds for
        // one of the callbacks.
        qortest::waitUntil([&] { return acted || refused; }, std::chrono::seconds(20));
        // Exactly one callback must run: a command either acts or is refused, never both or
        // neither.
        EXPECT_NE(acted, refused);
        // 0 when the gate let the command through without asking.
        lastOpened = dialogs.confirmsShown;
        return acted;
    }

    ConfirmGate gate { state };
    int lastOpened = 0;
};

TEST_F(ConfirmWidget, OpensWithTheLoggedInUser)
{
    FrmConfirm dialog(state, texts, gate);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("User:"));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("Passwd:"));
    EXPECT_EQ(dialog.CmdLogin->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(dialog.CmdCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.TextUser->text(), QStringLiteral("operator"));
    EXPECT_TRUE(dialog.TextPasswd->text().isEmpty());
    EXPECT_EQ(dialog.TextPasswd->echoMode(), QLineEdit::Password);
}

TEST_F(ConfirmWidget, GatePassesRefusesAndExpires)
{
    // A wrong password: the message, the dialog stays; Cancel drops it.
    EXPECT_FALSE(command([this](FrmConfirm& dialog) {
        dialog.TextPasswd->setText(QStringLiteral("wrong"));
        dialog.CmdLogin->click();
        EXPECT_EQ(messages, QStringList { QStringLiteral("confirm error!") });
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.TextPasswd->text(), QStringLiteral("wrong"));
        dialog.CmdCancel->click();
    }));
    // A refusal leaves the gate still asking for the next command.
    EXPECT_TRUE(gate.m_bConfirm);
    // The window box drops it as well.
    EXPECT_FALSE(command([](FrmConfirm& dialog) {
        dialog.TextPasswd->setText(QStringLiteral("fire-1"));
        dialog.close();
    }));
    // Accepted: the command goes.
    EXPECT_TRUE(command([](FrmConfirm& dialog) {
        dialog.TextPasswd->setText(QStringLiteral("fire-1"));
        dialog.CmdLogin->click();
    }));
    EXPECT_EQ(lastOpened, 1);
    // Marks the accepted command as finished; the next command within the grace time passes
    // without a dialog.
    gate.CommandDone();
    // Within the minute: no dialog.
    EXPECT_TRUE(command([](FrmConfirm& dialog) { dialog.CmdCancel->click(); }));
    EXPECT_EQ(lastOpened, 0);
    // After 31 ticks of the connection watch: the dialog again.
    for (int i = 0; i < 31; ++i)
        gate.WatchTick();
    EXPECT_FALSE(command([](FrmConfirm& dialog) { dialog.CmdCancel->click(); }));
    EXPECT_EQ(lastOpened, 1);
}

TEST_F(ConfirmWidget, SupervisorPairConfirms)
{
    // Stores a second user and password pair, which the confirmation accepts in place of the
    // logged-in user's.
    ASSERT_TRUE(settings::setSupervisor(QStringLiteral("chief"), QStringLiteral("night-shift")));
    EXPECT_TRUE(command([](FrmConfirm& dialog) {
        dialog.TextUser->setText(QStringLiteral("chief"));
        dialog.TextPasswd->setText(QStringLiteral("night-shift"));
        dialog.CmdLogin->click();
        // The check runs on a pool thread; the button waits for it.
        EXPECT_FALSE(dialog.CmdLogin->isEnabled());
    }));
    // An accepted supervisor pair shows no message.
    EXPECT_TRUE(messages.isEmpty());
}

// The program's dialogs go on the screen: without a display nobody can
// answer them, so the login ends as closed and the confirmation is refused at
// once, and no dialog is left behind.
TEST_F(ConfirmWidget, WithoutADisplayTheProgramsDialogsEndAtOnce)
{
    // Counts top-level login and confirm windows, so any dialog left behind by the screen source
    // would show up as a difference.
    const auto dialogsLeft = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<FrmLogin*>(w) || qobject_cast<FrmConfirm*>(w);
        return n;
    };
    const int before = dialogsLeft();
    ScreenDialogs screen;
    std::optional<FrmLogin::Result> login;
    // With no display, Ask creates no dialog, returns null, and reports Closed before it returns.
    EXPECT_EQ(FrmLogin::Ask(nullptr, screen, state, texts, [&](FrmLogin::Result r) { login = r; }), nullptr);
    EXPECT_EQ(login, FrmLogin::Result::Closed);
    bool acted = false;
    bool refused = false;
    gate.Pass(
        FrmConfirm::Asker(nullptr, screen, state, texts, gate), [&] { acted = true; }, [&] { refused = true; });
    // The refusal comes before Pass returns, so no wait is needed.
    EXPECT_TRUE(refused);
    EXPECT_FALSE(acted);
    EXPECT_EQ(dialogsLeft(), before);
}

} // namespace
