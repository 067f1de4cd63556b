// The server's main window over a core: captions, buttons, grids, tray,
// prompts and Exit System.
#include "FacpLinkDriverFactory.h"
#include "ServerWidgetTestSupport.h"

#include "../FakeFacpLinkDriver.h"

#include "Autostart.h"
#include "CClientTextWindow.h"
#include "CFacpLink.h"
#include "CFireServerCore.h"
#include "CFireServerDlg.h"
#include "CLanguageSetDlg.h"
#include "CPasswordDlg.h"
#include "CSendTestMsgDlg.h"
#include "DemoDatabase.h"
#include "DialogRunner.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "ServerGridModel.h"
#include "ServerLanguage.h"
#include "ServerRegistration.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>

using namespace qor;

namespace {

// Fixture that builds a CFireServerDlg over the shared core on client port 0. It counts exitDone
// emissions and collects the fake drivers the core creates, so tests can check how often exit ran
// and what each link's driver saw.
class MainWindow : public ServerCoreWidgetTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it creates the core that the window is built on.
        ServerCoreWidgetTest::SetUp();
        dlg = std::make_unique<CFireServerDlg>(*core, 0);
        // Counts every exitDone emission; the ExitSystem tests use this to prove an exit finishes
        // once, even when it is triggered again.
        QObject::connect(dlg.get(), &CFireServerDlg::exitDone, [this] { ++exitDone; });
    }
    void TearDown() override
    {
        // The window is destroyed before the base tears down the core it was built on.
        dlg.reset();
        ServerCoreWidgetTest::TearDown();
    }
    // Appends links straight to the core's in-memory list, with nothing saved or loaded and no
    // driver made. The port equals the address, so link 2 shows "Com 2" in the grid.
    void addLinks(std::initializer_list<int> addresses)
    {
        for (int address : addresses) {
            auto link = std::make_unique<CFacpLink>();
            link->m_nAddress = address;
            link->m_nPort = address;
            core->m_info.m_arrLinks.push_back(std::move(link));
        }
    }
    // Reads the horizontal header texts from the grid's model in column order, so a hidden column
    // still shows up in the list.
    QStringList headers(QTableView* grid) const
    {
        QStringList texts;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            texts << grid->model()->headerData(c, Qt::Horizontal).toString();
        return texts;
    }

    // The core's links get fake drivers, kept in `made`.
    void useFakeDrivers()
    {
        // The factory runs once for each driver the core creates, and its QString* argument is
        // ignored. Ownership goes to the caller; `made` keeps only raw pointers, which stay valid
        // only while the core holds those drivers.
        core->m_driverFactory = [this](QString*) {
            auto driver = std::make_unique<qortest::FakeFacpLinkDriver>();
            made.push_back(driver.get());
            return driver;
        };
    }
    // Saves a configuration with these links (address, started) and loads
    // it as the window's start-up does.
    void loadLinks(std::initializer_list<std::pair<int, bool>> links)
    {
        // Builds a separate CFireServerInfo. Each link gets panel type 25, and its started flag
        // comes from the pair.
        CFireServerInfo info;
        for (const auto& [address, started] : links) {
            auto link = std::make_unique<CFacpLink>();
            link->m_nAddress = address;
            link->m_nPort = address;
            link->m_nPanelType = 25;
            link->m_bStarted = started;
            info.m_arrLinks.push_back(std::move(link));
        }
        // Saving to the core's own config path means LoadServerInfo reads back exactly what was
        // written. An ASSERT here only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(info.SaveServerInfo(core->m_strConfigPath));
        ASSERT_TRUE(core->LoadServerInfo(core->m_strConfigPath));
        // Refills the link model so the loaded links appear as grid rows.
        core->FillLinkGrid();
    }

    // A window on the demo database, its client port `port`, started as the
    // program starts it.
    void initOnTheDemoDatabase(quint16 port)
    {
        DataSource source;
        source.databaseName = home(QStringLiteral("QorFireSystem.db"));
        QString error;
        // The database must exist before OnInitDialog, otherwise the window starts waiting for it,
        // as the next test shows.
        ASSERT_TRUE(demo::createDemoDatabase(source.databaseName, 40, &error)) << error.toStdString();
        // Replaces the port-0 window from SetUp with one that listens on `port`.
        dlg = std::make_unique<CFireServerDlg>(*core, port);
        // `started` is set only from initDone's ok flag. A failed init leaves it false, so the
        // wait below times out and prints the collected message-box texts.
        QObject::connect(dlg.get(), &CFireServerDlg::initDone, [this](bool ok) { started = ok; });
        dlg->OnInitDialog(source);
        ASSERT_TRUE(qortest::waitUntil([&] { return started; })) << messages.join(QLatin1Char('|')).toStdString();
    }

    // The window under test; some tests replace it with one built differently.
    std::unique_ptr<CFireServerDlg> dlg;
    bool started = false;
    int exitDone = 0;
    // Drivers in creation order, one per link that gets a driver; made[1] belongs to the second
    // link loaded.
    std::vector<qortest::FakeFacpLinkDriver*> made;
};

TEST_F(MainWindow, OpensWithCaptionsButtonsAndGrids)
{
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("QorKyn2.1 Server"));
    // Each of the three grids sits directly inside its own group box, so the box title is read
    // through the grid's parentWidget.
    EXPECT_EQ(dlg->findChildren<QGroupBox*>().size(), 3);
    EXPECT_EQ(dlg->LinkGrid()->parentWidget()->property("title").toString(),
        QStringLiteral("Communication With Fire-Controller"));
    EXPECT_EQ(
        dlg->ClientGrid()->parentWidget()->property("title").toString(), QStringLiteral("Communication With Clients"));
    EXPECT_EQ(dlg->LogGrid()->parentWidget()->property("title").toString(), QStringLiteral("Real Time Log"));

    // A table-driven check. SCOPED_TRACE labels each failure with the caption, and captions repeat
    // because the link group and the server group both have Config/Start/Test buttons.
    struct Button {
        QPushButton* button;
        const char* text;
        bool enabled;
    };
    // At start only link Test, link Start, server Test and Language Set are disabled.
    const Button buttons[] = {
        { dlg->BackgroundButton(), "Background", true },
        { dlg->ExitButton(), "Exit System", true },
        { dlg->ChangePasswordButton(), "Change PWD", true },
        { dlg->LinkTestButton(), "Test", false },
        { dlg->LinkConfigButton(), "Config", true },
        { dlg->LinkStartButton(), "Start", false },
        { dlg->UserConfigButton(), "Config", true },
        { dlg->ServerStartButton(), "Start", true },
        { dlg->ServerTestButton(), "Test", false },
        { dlg->LanguageButton(), "Language Set", false },
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(b.button->text(), QString::fromLatin1(b.text));
        EXPECT_EQ(b.button->isEnabled(), b.enabled);
        EXPECT_TRUE(b.button->isVisible());
    }
    // These two buttons exist on the window but are hidden.
    EXPECT_FALSE(dlg->DesignerButton()->isVisible()) << "nothing shows the buttons of the other programs";
    EXPECT_FALSE(dlg->DefiningToolButton()->isVisible());
    EXPECT_TRUE(dlg->BackgroundButton()->isDefault());

    EXPECT_EQ(headers(dlg->LinkGrid()),
        (QStringList { QStringLiteral("FACP Address"), QStringLiteral("FACP Type"), QStringLiteral("Serial Port"),
            QStringLiteral("Status") }));
    EXPECT_EQ(headers(dlg->ClientGrid()),
        (QStringList { QStringLiteral("UserID"), QStringLiteral("UserName"), QStringLiteral("Type"),
            QStringLiteral("Privilege"), QStringLiteral("Status") }));
    EXPECT_EQ(headers(dlg->LogGrid()),
        (QStringList {
            QStringLiteral("Source"), QStringLiteral("Time"), QStringLiteral("Type"), QStringLiteral("Message") }));
    // Column 0 of the client grid holds UserID and is hidden; column 4, Status, is 160 pixels
    // wide.
    EXPECT_TRUE(dlg->ClientGrid()->isColumnHidden(0));
    EXPECT_EQ(dlg->ClientGrid()->columnWidth(4), 160);
    EXPECT_EQ(dlg->LogGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_GE(dlg->width(), 600);
    EXPECT_GE(dlg->height(), 450);
}

// After a power cut the database is often up later than the server: the
// window waits for it, says so in its real-time log, and starts serving as
// soon as it opens.
TEST_F(MainWindow, ADatabaseNotThereYetIsWaitedForAndTheServerStartsWhenItOpens)
{
    DataSource source;
    // The path points to a database file that does not exist yet, so the first open fails.
    source.databaseName = home(QStringLiteral("QorFireSystem.db"));
    dlg->OnInitDialog(source);
    // Scans the core's own log rows; cell 3 is the Message column.
    const auto logSays = [this](const QString& text) {
        for (const GridRow& row : core->RealTimeLogRows()) {
            if (row.cells.value(3).contains(text))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(qortest::waitUntil([&] { return logSays(QStringLiteral("Open Database Failed")); }));
    // The failure is reported only in the log, never in a message box that would block start-up
    // until someone answers it.
    EXPECT_TRUE(messages.isEmpty()) << "no box stands in the way: " << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(dlg->IsTimerRunning());
    EXPECT_FALSE(core->IsListening());
    EXPECT_EQ(dlg->ServerStartButton()->text(), QStringLiteral("Start"));

    QString error;
    // Nothing else triggers the window after the database file appears. Listening within three
    // retry periods shows the window retries the open on its own timer.
    ASSERT_TRUE(demo::createDemoDatabase(source.databaseName, 40, &error)) << error.toStdString();
    EXPECT_TRUE(qortest::waitUntil(
        [&] { return core->IsListening(); }, std::chrono::milliseconds(3 * CFireServerCore::OpenRetryMs)));
    EXPECT_TRUE(dlg->IsTimerRunning());
    EXPECT_TRUE(logSays(QStringLiteral("The database is open")));
    EXPECT_EQ(dlg->ServerStartButton()->text(), QStringLiteral("Stop"));
}

TEST_F(MainWindow, InitWithTheDemoDatabaseListensAndTicks)
{
    // Client port 0 is passed through unchanged.
    ASSERT_NO_FATAL_FAILURE(initOnTheDemoDatabase(0));
    EXPECT_TRUE(core->IsListening());
    EXPECT_TRUE(dlg->IsTimerRunning());
    EXPECT_EQ(dlg->ServerStartButton()->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(dlg->UserConfigButton()->isEnabled());
    EXPECT_EQ(dlg->LinkModel()->rowCount(), int(core->m_info.m_arrLinks.size()));
    // After init the link grid has one row for each link in the core, and a first run creates at
    // least one link.
    EXPECT_GE(dlg->LinkModel()->rowCount(), 1) << "the first run makes a link from the panel table";
}

// Another socket holds the client port when the window starts the server:
// the window's real-time log says which port and the system's reason, red,
// once; the port is tried again and the log says when it is open.
TEST_F(MainWindow, AClientPortHeldAtStartIsToldInTheLogAndOpenedWhenFree)
{
    // The test holds a port of its own so the core's listen on that port fails.
    const quint16 port = qortest::freePort();
    ASSERT_NE(port, 0);
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::Any, port));
    ASSERT_NO_FATAL_FAILURE(initOnTheDemoDatabase(port));
    EXPECT_FALSE(core->IsListening());

    // Searches the window's log model rather than the core's rows, so it checks what the operator
    // actually sees.
    QAbstractItemModel& log = *dlg->LogGrid()->model();
    const auto rowsSaying = [&](const QString& text) {
        QList<int> rows;
        for (int r = 0; r < log.rowCount(); ++r) {
            if (log.index(r, 3).data().toString().contains(text))
                rows << r;
        }
        return rows;
    };
    // The fixed prefix comes before the system's reason, which sits in the parentheses.
    const QString told = QStringLiteral("The client port %1 cannot be opened (").arg(port);
    const QList<int> failed = rowsSaying(told);
    ASSERT_EQ(failed.size(), 1) << "the window shows why the server does not listen";
    // The reason is lowercased before the search, so the system error text may use any
    // capitalisation.
    EXPECT_TRUE(log.index(failed.front(), 3).data().toString().toLower().contains(QStringLiteral("already in use")))
        << log.index(failed.front(), 3).data().toString().toStdString();
    EXPECT_EQ(log.index(failed.front(), 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));

    // Freeing the port lets the core's next retry succeed within three retry periods. The failure
    // row must still be the only one, showing retries do not log the reason again.
    holder.reset();
    ASSERT_TRUE(qortest::waitUntil(
        [&] { return core->IsListening(); }, std::chrono::milliseconds(3 * CFireServerCore::OpenRetryMs)));
    EXPECT_EQ(core->GetPort(), port);
    EXPECT_EQ(rowsSaying(told).size(), 1) << "a reason is told once, not at every try";
    EXPECT_EQ(rowsSaying(QStringLiteral("The client port %1 is open now").arg(port)).size(), 1);
}

TEST_F(MainWindow, GridsShowTheCoresRows)
{
    addLinks({ 1, 2 });
    // Only link 2 is started, so its row should be green while link 1 stays grey (240, 240, 240).
    core->m_info.m_arrLinks[1]->m_bStarted = true;
    core->FillLinkGrid();
    ASSERT_EQ(dlg->LinkModel()->rowCount(), 2);
    QAbstractItemModel& links = *dlg->LinkGrid()->model();
    EXPECT_EQ(links.index(1, 0).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(links.index(1, 2).data().toString(), QStringLiteral("Com 2"));
    EXPECT_EQ(links.index(1, 3).data().toString(), QStringLiteral("Start"));
    EXPECT_EQ(links.index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
    EXPECT_EQ(links.index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(240, 240, 240));
    // The argument 2 refers to link 2, which sits at model row 1; `true` turns that row red.
    core->SetLinkRowColour(2, true);
    EXPECT_EQ(links.index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));

    // A newly added user has no connection, so its Status cell reads Disconnected.
    core->m_info.AddUser(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Remote"), 1);
    core->FillClientGrid();
    ASSERT_EQ(dlg->ClientModel()->rowCount(), 1);
    EXPECT_EQ(dlg->ClientGrid()->model()->index(0, 4).data().toString(), QStringLiteral("Disconnected"));

    QAbstractItemModel& log = *dlg->LogGrid()->model();
    // A row of type "prompt" gets a green background; a row of type mc_StrError gets red.
    core->AddRealTimeLogRow(
        QStringLiteral("FireSystem"), QStringLiteral("prompt"), QStringLiteral("Serial Port1 Is Opened"));
    core->AddRealTimeLogRow(QStringLiteral("FireSystem"), mc_StrError, QStringLiteral("Can't open The Serial Port 2"));
    ASSERT_EQ(log.rowCount(), 2);
    EXPECT_EQ(log.index(0, 3).data().toString(), QStringLiteral("Serial Port1 Is Opened"));
    EXPECT_EQ(log.index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
    EXPECT_EQ(log.index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // Fills the log to MaxRealTimeLogRows, which the next check expects to be 1000.
    for (int i = 2; i < CFireServerCore::MaxRealTimeLogRows; ++i)
        core->AddRealTimeLogRow(QStringLiteral("s"), QStringLiteral("t"), QString::number(i));
    EXPECT_EQ(log.rowCount(), 1000);
    // The log is not a rolling window: the row after the limit clears it, and that row becomes row
    // 0.
    core->AddRealTimeLogRow(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("the 1001st"));
    ASSERT_EQ(log.rowCount(), 1) << "the 1001st row starts the log again";
    EXPECT_EQ(log.index(0, 3).data().toString(), QStringLiteral("the 1001st"));
}

TEST_F(MainWindow, PanelRowClicksAndLinkButtons)
{
    addLinks({ 1, 2 });
    core->FillLinkGrid();
    dlg->show();
    // Clicking any column of model row 1 makes link 2 current. The grid numbers rows from 1 and
    // treats the header as 0.
    emit dlg->LinkGrid()->clicked(dlg->LinkGrid()->model()->index(1, 2));
    EXPECT_EQ(core->m_nCurLink, 2) << "the first data row is row 1";
    emit dlg->LinkGrid()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(core->m_nCurLink, 0) << "the header is row 0";

    // Test is enabled only when the link is both enabled and started; the caption reads Stop
    // exactly when the link is started.
    struct Case {
        bool enabled, started;
        const char* caption;
        bool testEnabled;
    };
    for (const Case& c : { Case { true, true, "Stop", true }, Case { true, false, "Start", false },
             Case { false, false, "Start", false } }) {
        dlg->SetLinkButtons(c.enabled, c.started);
        EXPECT_EQ(dlg->LinkStartButton()->isEnabled(), c.enabled);
        EXPECT_EQ(dlg->LinkStartButton()->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(dlg->LinkTestButton()->isEnabled(), c.testEnabled);
    }
    dlg->SetStatusText(QStringLiteral("Active"));
    EXPECT_EQ(dlg->StatusText(), QStringLiteral("Active"));
}

TEST_F(MainWindow, LinkStartButtonStaysDisabledUntilARowIsClicked)
{
    useFakeDrivers();
    dlg->show();
    // The link loaded last is the current one and opens at start-up.
    ASSERT_NO_FATAL_FAILURE(loadLinks({ { 1, false }, { 2, true } }));
    ASSERT_EQ(core->m_nCurLink, 2);
    // One fake driver is made per loaded link, in load order.
    ASSERT_EQ(made.size(), 2u);
    // Its open succeeded once the session is started.
    ASSERT_TRUE(qortest::waitUntil([&] { return made[1]->count(QStringLiteral("SendPanelCommand")) == 1; }));
    // A current, started link is not enough: the buttons stay off until the operator picks a row.
    EXPECT_FALSE(dlg->LinkStartButton()->isEnabled()) << "no row was clicked";
    EXPECT_FALSE(dlg->LinkTestButton()->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool startEnabled;
        const char* caption;
        bool testEnabled;
    };
    // Each step depends on the ones before it. A header click before any row click keeps the
    // buttons disabled, though the caption already follows started link 2. Row 0 (stopped link 1)
    // enables Start. Row 1 enables Stop and Test. A later header click leaves the buttons as they
    // were. ClearLinkSelection disables them and resets the caption to Start.
    const Step clicks[] = {
        { "header", [&] { emit dlg->LinkGrid()->horizontalHeader()->sectionClicked(0); }, false, "Stop", false },
        { "stopped link", [&] { emit dlg->LinkGrid()->clicked(dlg->LinkGrid()->model()->index(0, 1)); }, true, "Start",
            false },
        { "started link", [&] { emit dlg->LinkGrid()->clicked(dlg->LinkGrid()->model()->index(1, 0)); }, true, "Stop",
            true },
        { "header again", [&] { emit dlg->LinkGrid()->horizontalHeader()->sectionClicked(2); }, true, "Stop", true },
        { "rows moved", [&] { core->ClearLinkSelection(); }, false, "Start", false },
    };
    for (const Step& step : clicks) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(dlg->LinkStartButton()->isEnabled(), step.startEnabled);
        EXPECT_EQ(dlg->LinkStartButton()->text(), QString::fromLatin1(step.caption));
        EXPECT_EQ(dlg->LinkTestButton()->isEnabled(), step.testEnabled);
    }
}

TEST_F(MainWindow, ServerButtonListensAndStopsWithThePassword)
{
    // Starting the server asks for no password; only stopping it does.
    dlg->ServerStartButton()->click();
    ASSERT_TRUE(core->IsListening());
    EXPECT_EQ(dlg->ServerStartButton()->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(dlg->UserConfigButton()->isEnabled()) << "accounts are not changed while clients may log in";
    EXPECT_TRUE(dlg->ServerTestButton()->isEnabled());

    // Each queued step answers the next dialog the window runs, in order. This one cancels the
    // password prompt.
    steps.push_back(cancel());
    dlg->ServerStartButton()->click();
    EXPECT_TRUE(core->IsListening()) << "a cancelled prompt changes nothing";

    // "admin" is the password the fixture's core accepts (see the check in
    // WithoutADisplayAPromptIsCancelled).
    steps.push_back(typePassword(QStringLiteral("admin")));
    dlg->ServerStartButton()->click();
    EXPECT_FALSE(core->IsListening());
    EXPECT_EQ(dlg->ServerStartButton()->text(), QStringLiteral("Start"));
    EXPECT_TRUE(dlg->UserConfigButton()->isEnabled());
    EXPECT_FALSE(dlg->ServerTestButton()->isEnabled());
    // Exactly two dialogs ran, both password prompts for the stop clicks; starting ran none.
    EXPECT_EQ(dialogsRun, (QStringList { QStringLiteral("CPasswordDlg"), QStringLiteral("CPasswordDlg") }));
}

TEST_F(MainWindow, TestMessageGoesToEveryClient)
{
    dlg->ServerStartButton()->click();
    ASSERT_TRUE(core->IsListening());
    ProtocolTestClient client;
    ASSERT_TRUE(client.connectTo(quint16(core->GetPort())));
    // Sending only makes sense once the core has counted the client's connection.
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 1; }));
    // Fills in and accepts CSendTestMsgDlg. Returning result() tells the runner how the dialog
    // ended.
    steps.push_back([](QDialog& d) {
        auto& send = dynamic_cast<CSendTestMsgDlg&>(d);
        send.TextEdit()->setPlainText(QStringLiteral("Fire drill at noon"));
        send.OkButton()->click();
        return send.result();
    });
    dlg->ServerTestButton()->click();
    ASSERT_TRUE(client.waitFor(proto::MSG_TEXT));
    QString text;
    // The text is read from value 0 of the MSG_TEXT the client received.
    client.find(proto::MSG_TEXT)->GetValue(0, text);
    EXPECT_EQ(text, QStringLiteral("Fire drill at noon"));
}

TEST_F(MainWindow, SettingsButtonsAskForThePassword)
{
    addLinks({ 1 });
    // A started link blocks configuration before any password is asked.
    core->m_info.m_arrLinks[0]->m_bStarted = true;
    dlg->LinkConfigButton()->click();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Please stop the FACP first") });
    EXPECT_TRUE(dialogsRun.isEmpty());

    core->m_info.m_arrLinks[0]->m_bStarted = false;
    // A wrong password stops the flow before CComSettingDlg would open.
    steps.push_back(typePassword(QStringLiteral("wrong")));
    dlg->LinkConfigButton()->click();
    EXPECT_EQ(dialogsRun, QStringList { QStringLiteral("CPasswordDlg") }) << "no link list without the password";
    steps.push_back(typePassword(QStringLiteral("admin")));
    steps.push_back(cancel());
    dlg->LinkConfigButton()->click();
    steps.push_back(typePassword(QStringLiteral("admin")));
    steps.push_back(cancel());
    dlg->UserConfigButton()->click();
    // mid(1) skips the prompt from the wrong-password try. Each right password opens its editor,
    // and the editor is then cancelled.
    EXPECT_EQ(dialogsRun.mid(1),
        (QStringList { QStringLiteral("CPasswordDlg"), QStringLiteral("CComSettingDlg"), QStringLiteral("CPasswordDlg"),
            QStringLiteral("CUsersDlg") }));
}

TEST_F(MainWindow, WithoutADisplayAPromptIsCancelled)
{
    // An empty runner without a display cannot show dialogs, so every prompt counts as cancelled.
    setDialogRunner({});
    ASSERT_FALSE(hasDisplay());
    EXPECT_FALSE(dlg->VerifyPassword());
    dlg->ChangePasswordButton()->click();
    EXPECT_TRUE(core->m_info.CheckAdminPassword(QStringLiteral("admin"))) << "nothing changed";
}

TEST_F(MainWindow, ChangePasswordStoresTheNewOne)
{
    // The first prompt verifies the current password; the second, in change mode, takes the new
    // one twice.
    steps.push_back(typePassword(QStringLiteral("admin")));
    steps.push_back([](QDialog& d) {
        auto& prompt = dynamic_cast<CPasswordDlg&>(d);
        prompt.PasswordEdit()->setText(QStringLiteral("N3w-pass"));
        prompt.ConfirmEdit()->setText(QStringLiteral("N3w-pass"));
        prompt.OkButton()->click();
        return prompt.result();
    });
    dlg->ChangePasswordButton()->click();
    EXPECT_TRUE(core->m_info.CheckAdminPassword(QStringLiteral("N3w-pass")));
    EXPECT_FALSE(core->m_info.CheckAdminPassword(QStringLiteral("admin")));
    // Reloads the saved file into a fresh info to show the new password was written to disk, not
    // only kept in memory.
    CFireServerInfo saved;
    ASSERT_EQ(saved.LoadServerInfo(core->m_strConfigPath), CFireServerInfo::LoadResult::Loaded);
    EXPECT_TRUE(saved.CheckAdminPassword(QStringLiteral("N3w-pass")));
    // The raw file bytes must not contain the plain password.
    EXPECT_FALSE(qortest::readFile(core->m_strConfigPath).contains("N3w-pass")) << "never stored in the clear";
}

TEST_F(MainWindow, TrayAnimationAndHidingWithoutATray)
{
    EXPECT_EQ(dlg->TrayIconIndex(), 0);
    std::vector<int> shown;
    // TrayAnimateIcon cycles through three icons, 0 → 1 → 2 → 0, so four steps from 0 give 1, 2,
    // 0, 1.
    for (int i = 0; i < 4; ++i) {
        dlg->TrayAnimateIcon();
        shown.push_back(dlg->TrayIconIndex());
    }
    EXPECT_EQ(shown, (std::vector<int> { 1, 2, 0, 1 }));

    // The rest of this test relies on the platform having no tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    dlg->show();
    dlg->BackgroundButton()->click();
    EXPECT_TRUE(dlg->isMinimized()) << "without a tray the window is minimised, never lost";
    dlg->ShowFromTray();
    EXPECT_FALSE(dlg->isMinimized());
    // Closing the window minimises it instead of exiting, so exitDone stays 0.
    dlg->close();
    EXPECT_TRUE(dlg->isMinimized()) << "the close box does not end the server";
    EXPECT_FALSE(dlg->HasExited());
    EXPECT_EQ(exitDone, 0);
}

TEST_F(MainWindow, ClientTextsQueueInOneWindow)
{
    dlg->ShowClientText(QStringLiteral("anna"), QStringLiteral("hello"));
    dlg->ShowClientText(QStringLiteral("bert"), QStringLiteral("hi"));
    // The second text waits behind the first in the same window, and only one text window child
    // exists.
    ASSERT_TRUE(dlg->ClientTextWindow()->isVisible());
    EXPECT_EQ(dlg->ClientTextWindow()->CurrentText(), QStringLiteral("anna: hello"));
    EXPECT_EQ(dlg->ClientTextWindow()->WaitingCount(), 1);
    EXPECT_EQ(dlg->findChildren<CClientTextWindow*>().size(), 1);
}

// A client that floods the operator with long texts: what waits for the
// operator is bounded per account in count and size, a line says how many
// were dropped, and another account's texts still come through.
TEST_F(MainWindow, AFloodOfClientTextsWaitsBoundedPerAccount)
{
    // Each text is its index followed by 256 KiB of 'x', so a truncated text still shows which one
    // it was.
    const QString huge(256 * 1024, QLatin1Char('x'));
    for (int i = 0; i < 200; ++i)
        dlg->ShowClientText(QStringLiteral("mon"), QString::number(i) + huge);
    dlg->ShowClientText(QStringLiteral("anna"), QStringLiteral("fire drill at ten"));
    CClientTextWindow* texts = dlg->ClientTextWindow();
    const int max = ClientTextQueue::MaxWaitingPerAccount;
    // 200 texts minus MaxWaitingPerAccount kept gives the 180 dropped that the line reports. While
    // mon's first text is shown, the waiting ones are mon's max − 1 others, the drop line and
    // anna's text, totalling max + 1.
    EXPECT_EQ(texts->WaitingCount(), max + 1) << "mon's texts and its line, anna's text, one shown";
    QStringList seen;
    // Acknowledges texts until the window hides. The bound keeps a window that never hides from
    // looping forever.
    for (int i = 0; i < max + 2 && texts->isVisible(); ++i) {
        seen << texts->CurrentText();
        texts->OkButton()->click();
    }
    EXPECT_FALSE(texts->isVisible());
    ASSERT_EQ(seen.size(), max + 2);
    for (int i = 0; i < max; ++i) {
        EXPECT_TRUE(seen[i].startsWith(QStringLiteral("mon: %1x").arg(i))) << i;
        // The 5 extra bytes allowed are the "mon: " prefix added to a text cut to MaxTextBytes.
        EXPECT_LE(seen[i].toUtf8().size(), ClientTextQueue::MaxTextBytes + 5);
    }
    EXPECT_EQ(seen[max], QStringLiteral("mon: texts dropped while 20 of its texts waited to be read: 180"));
    EXPECT_EQ(seen[max + 1], QStringLiteral("anna: fire drill at ten"));
    // Read through, the account's texts are shown again.
    dlg->ShowClientText(QStringLiteral("mon"), QStringLiteral("sorry"));
    EXPECT_EQ(texts->CurrentText(), QStringLiteral("mon: sorry"));
}

TEST_F(MainWindow, LanguageButtonNeedsTwoFilesAndReloadsTheTexts)
{
    // With only one language file there is nothing to choose, so the button is disabled.
    ASSERT_TRUE(qortest::writeFile(home(QStringLiteral("Language/English.ini")), "[server]\n"));
    {
        // Scoped, so this temporary window is destroyed before the real one is built.
        CFireServerDlg one(*core, 0);
        EXPECT_FALSE(one.LanguageButton()->isEnabled());
    }
    ASSERT_TRUE(qortest::writeFile(
        home(QStringLiteral("Language/Deutsch.ini")), "[server]\nmc_StrBackground=Hintergrund\nmc_StrSource=Quelle\n"));
    // The window is rebuilt because the language files are checked when a window is constructed.
    dlg = std::make_unique<CFireServerDlg>(*core, 0);
    ASSERT_TRUE(dlg->LanguageButton()->isEnabled());
    steps.push_back([](QDialog& d) {
        auto& chooser = dynamic_cast<CLanguageSetDlg&>(d);
        // Emits activated with Deutsch's index, as a user pick would; only an activation counts as
        // a choice (see LanguageChooser).
        emit chooser.LanguageCombo()->activated(chooser.LanguageCombo()->findText(QStringLiteral("Deutsch")));
        chooser.OkButton()->click();
        return chooser.result();
    });
    dlg->LanguageButton()->click();
    EXPECT_EQ(dlg->BackgroundButton()->text(), QStringLiteral("Hintergrund"));
    EXPECT_EQ(dlg->LogGrid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Quelle"));
    // The Deutsch file has no key for Exit System, so that caption keeps its default.
    EXPECT_EQ(dlg->ExitButton()->text(), QStringLiteral("Exit System")) << "a key the file lacks keeps its default";
}

class ExitSystem : public MainWindow
{
protected:
    // Path of the autostart entry under the name QorFireServer.
    QString autostartEntry() const { return autostartEntryPath(QStringLiteral("QorFireServer")); }
};

TEST_F(ExitSystem, NoCancelAndWrongPasswordKeepTheServer)
{
    // Answering No to the confirmation ends the exit before any password prompt.
    answer = IDNO;
    dlg->ExitButton()->click();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Are you sure to exit?") });
    EXPECT_TRUE(dialogsRun.isEmpty());

    answer = IDYES;
    steps.push_back(cancel());
    // Yes followed by a cancelled prompt also keeps the server running.
    dlg->ExitButton()->click();
    steps.push_back(typePassword(QStringLiteral("nope")));
    // reject() goes through the same exit flow as the button. A wrong password then shows the
    // error message.
    dlg->reject(); // Escape is Exit System too
    EXPECT_EQ(dialogsRun.size(), 2);
    EXPECT_EQ(messages.last(), QStringLiteral("Your Password Is not Correct!"));
    EXPECT_FALSE(dlg->HasExited());
    EXPECT_EQ(exitDone, 0);
}

TEST_F(ExitSystem, TickedBoxRemovesTheStartupEntry)
{
    // Creates the autostart entry so the test can see it removed.
    ASSERT_TRUE(writeStartupValue(QStringLiteral("/opt/qorfire/QorFireServer")));
    ASSERT_TRUE(QFileInfo::exists(autostartEntry()));
    dlg->ServerStartButton()->click();
    ASSERT_TRUE(core->IsListening());
    answer = IDYES;
    // The second argument ticks "Don't auto run next time", which makes the exit remove the entry.
    steps.push_back(typePassword(QStringLiteral("admin"), true));
    dlg->ExitButton()->click();
    EXPECT_TRUE(dlg->HasExited());
    EXPECT_EQ(exitDone, 1);
    EXPECT_FALSE(dlg->IsTimerRunning());
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
    // A second click after exit emits nothing; the exit runs only once.
    dlg->ExitButton()->click();
    EXPECT_EQ(exitDone, 1) << "the exit runs once";
}

TEST_F(ExitSystem, TheStartupEntryIsDealtWithBeforeClientsAndLinksGo)
{
    useFakeDrivers();
    ASSERT_NO_FATAL_FAILURE(loadLinks({ { 1, false } }));
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(writeStartupValue(QStringLiteral("/opt/qorfire/QorFireServer")));
    dlg->ServerStartButton()->click();
    ASSERT_TRUE(core->IsListening());
    // Changed only in memory, so finding port 6 in the saved file proves the exit itself saved the
    // configuration.
    core->m_info.m_arrLinks[0]->m_nPort = 6; // a change only the exit saves
    struct AtRelease {
        bool seen = false, listening = true, entry = true, saved = false;
    } atRelease;
    // Runs when the link's driver is destroyed during exit and records what was already done at
    // that moment. By then the server has stopped listening, the entry is gone and the config is
    // saved.
    made[0]->onDestroyed = [&](const qortest::FakeFacpLinkDriver&) {
        atRelease.seen = true;
        atRelease.listening = core->IsListening();
        atRelease.entry = QFileInfo::exists(autostartEntry());
        CFireServerInfo saved;
        atRelease.saved = saved.LoadServerInfo(core->m_strConfigPath) == CFireServerInfo::LoadResult::Loaded
            && saved.m_arrLinks.size() == 1 && saved.m_arrLinks[0]->m_nPort == 6;
    };
    answer = IDYES;
    steps.push_back(typePassword(QStringLiteral("admin"), true));
    dlg->ExitButton()->click();
    ASSERT_TRUE(atRelease.seen);
    EXPECT_TRUE(atRelease.saved) << "the configuration was saved";
    EXPECT_FALSE(atRelease.entry) << "the start-up entry was removed";
    EXPECT_FALSE(atRelease.listening) << "the clients were told";
    EXPECT_EQ(exitDone, 1);
}

TEST_F(ExitSystem, UntickedBoxKeepsTheStartupEntry)
{
    answer = IDYES;
    // With the box unticked, the entry still exists after the exit.
    steps.push_back(typePassword(QStringLiteral("admin"), false));
    dlg->ExitButton()->click();
    EXPECT_EQ(exitDone, 1);
    EXPECT_TRUE(QFileInfo::exists(autostartEntry()));
}

TEST_F(ExitSystem, WithoutPromptsOnASignal)
{
    // A modal dialog is left open to show that the signal path closes it.
    QDialog open(dlg.get());
    open.setModal(true);
    open.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &open);
    // Exits without any message box or dialog and hides the open modal.
    dlg->ExitWithoutPrompts();
    EXPECT_TRUE(dlg->HasExited());
    EXPECT_EQ(exitDone, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(dialogsRun.isEmpty());
    EXPECT_FALSE(open.isVisible()) << "nobody is left to answer an open prompt";
    // After exit, a password check fails at once without asking.
    EXPECT_FALSE(dlg->VerifyPassword());
}

TEST_F(ExitSystem, SignalWhileThePromptIsOpenEndsOnce)
{
    answer = IDYES;
    // While the password prompt runs, this step triggers the signal exit and then accepts. The
    // prompt flow that resumes must not finish the exit a second time.
    steps.push_back([this](QDialog&) {
        dlg->ExitWithoutPrompts();
        return int(QDialog::Accepted);
    });
    dlg->ExitButton()->click();
    EXPECT_EQ(exitDone, 1);
    EXPECT_TRUE(steps.empty());
}

} // namespace
