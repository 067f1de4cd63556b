/*
 * Tests that installing the monitor parts on the main window fills in its logic hooks: the confirm
 * gate opens a password dialog for each command and reports whether the command passed or was
 * refused, and the start-up hooks read Print.ini and accept a login. Each test runs in its own
 * temporary program folder, with every message box answered OK. TearDown restores the open hook,
 * then the window, then the handler, then the folder, undoing SetUp in reverse order.
 */
#include "FrmConfirm.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "MessageBox.h"
#include "MonitorLanguage.h"
#include "MonitorParts.h"
#include "MonitorState.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace qor::monitor;

namespace {

// The main window with every part installed, in a program folder of its own.
class DialogPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global program folder and message box handler are saved so TearDown can put them
        // back. The temporary directory then becomes the folder where the ini files below are read
        // and written.
        savedFolder = qor::programFolder();
        qor::setProgramFolder(dir.path());
        // Every message box answers OK at once, so no modal box can block a test.
        savedHandler = qor::setMessageBoxHandler([](const QString&, const QString&, unsigned) { return qor::IDOK; });
        window = std::make_unique<FrmMain>(state, texts);
        InstallMonitorParts(*window);
    }
    void TearDown() override
    {
        // The hook is cleared before anything else because its lambda holds references to `drive`
        // and `opened`, which are locals of gated() and no longer exist afterwards.
        FrmConfirm::setOpenHook({});
        window.reset();
        qor::setMessageBoxHandler(savedHandler);
        qor::setProgramFolder(savedFolder);
    }
    FrmMainLogic& logic() { return window->logic(); }

    // One command through the window's gate, the dialog (if any) driven by
    // `drive`: "passed", "refused", or "" when it never ended.
    std::string gated(std::function<void(FrmConfirm&)> drive, int* opened)
    {
        *opened = 0;
        // The hook runs for each FrmConfirm that opens. It lets `drive` click its buttons and
        // counts the openings in `opened`.
        FrmConfirm::setOpenHook([&](FrmConfirm& dialog) {
            ++*opened;
            drive(dialog);
        });
        std::string outcome;
        // The gate gets a pass callback and a refuse callback; whichever one runs sets the
        // outcome.
        logic().hooks.confirmGate([&] { outcome = "passed"; }, [&] { outcome = "refused"; });
        // If neither callback runs within twenty seconds, the outcome stays empty and the caller's
        // comparison fails.
        qortest::waitUntil([&] { return !outcome.empty(); }, std::chrono::seconds(20));
        return outcome;
    }

    QTemporaryDir dir;
    QString savedFolder;
    qor::MessageBoxHandler savedHandler;
    MonitorState state;
    ModLng texts = ModLng::english();
    std::unique_ptr<FrmMain> window;
};

} // namespace

TEST_F(DialogPartsTest, TheWindowsGateAsksOnItsOwnValuesAndFailsClosed)
{
    state.strCurUser = QStringLiteral("operator");
    state.strCurPasswd = QStringLiteral("fire-1");
    ASSERT_TRUE(logic().hooks.confirmGate);
    logic().m_bConfirm = true;
    int opened = 0;
    EXPECT_EQ(gated([](FrmConfirm& dialog) { dialog.CmdCancel->click(); }, &opened), "refused");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(logic().m_bConfirm);
    // The typed password equals strCurPasswd set above, so the login button lets the command pass.
    EXPECT_EQ(gated(
                  [](FrmConfirm& dialog) {
                      dialog.TextPasswd->setText(QStringLiteral("fire-1"));
                      dialog.CmdLogin->click();
                  },
                  &opened),
        "passed");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(logic().m_bconfirmok);
}

TEST_F(DialogPartsTest, StartUpHooksReadPrintIniAndLogInWithoutStoringThePassword)
{
    ASSERT_TRUE(logic().hooks.readPrintOptions);
    ASSERT_TRUE(logic().hooks.acceptLogin);
    ASSERT_TRUE(window->dialogs.showLogin);
    {
        QFile ini(dir.filePath(QStringLiteral("Print.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini file is written by hand so that readPrintOptions has a file with bIsPrint=1 to
        // read; both bIsPrint and bPrintFire end up set from it.
        ini.write("[Print]\r\nbIsPrint=1\r\nstrContend=000000\r\n");
    }
    state.bIsPrint = false;
    logic().hooks.readPrintOptions();
    EXPECT_TRUE(state.bIsPrint);
    EXPECT_TRUE(state.bPrintFire);

    logic().hooks.acceptLogin(
        { QStringLiteral("127.0.0.1:6001"), QStringLiteral("operator"), QStringLiteral("s3cret") });
    EXPECT_EQ(state.strCurServer, QStringLiteral("127.0.0.1:6001"));
    EXPECT_EQ(state.strCurUser, QStringLiteral("operator"));
    EXPECT_EQ(state.strCurPasswd, QStringLiteral("s3cret"));
    // Userinfo.ini must keep the user name but not the password text.
    QFile userinfo(dir.filePath(QStringLiteral("Userinfo.ini")));
    ASSERT_TRUE(userinfo.open(QIODevice::ReadOnly));
    const QByteArray stored = userinfo.readAll();
    EXPECT_TRUE(stored.contains("operator"));
    EXPECT_FALSE(stored.contains("s3cret"));
}
