#include "AlarmDisplay.h"
#include "AlarmIndication.h"
#include "ClientFixture.h"
#include "CommandResults.h"
#include "EventPath.h"
#include "FrmCntOpt.h"
#include "FrmConfirm.h"
#include "FrmDevice.h"
#include "FrmExceptionInfo.h"
#include "FrmHistory.h"
#include "FrmLogin.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "FrmMsgBox.h"
#include "FrmProperty.h"
#include "FrmSysMsg.h"
#include "MainDialogs.h"
#include "MonitorClient.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PlanCanvas.h"
#include "PlanGeometry.h"
#include "StatusText.h"
#include "SystemEventProcessor.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace qor::monitor;

namespace {

// The main window with every part installed, in a program folder of its own.
class DialogPartsTest : public widgettest::ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        makeClient();
    }

    // One command through the window's gate, the dialog (if any) driven by
    // `drive`: "passed", "refused", or "" when it never ended.
    std::string gated(std::function<void(FrmConfirm&)> drive, int* opened)
    {
        *opened = 0;
        dialogs.confirm = [&](FrmConfirm& dialog) {
            ++*opened;
            drive(dialog);
        };
        std::string outcome;
        logic().RunGate([&] { outcome = "passed"; }, [&] { outcome = "refused"; });
        qortest::waitUntil([&] { return !outcome.empty(); }, std::chrono::seconds(20));
        dialogs.confirm = {};
        return outcome;
    }
};

} // namespace

TEST_F(DialogPartsTest, TheWindowsGateAsksOnItsOwnValuesAndFailsClosed)
{
    state().strCurUser = QStringLiteral("operator");
    state().strCurPasswd = QStringLiteral("fire-1");
    client->gate().m_bConfirm = true;
    int opened = 0;
    EXPECT_EQ(gated([](FrmConfirm& dialog) { dialog.CmdCancel->click(); }, &opened), "refused");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(client->gate().m_bConfirm);
    EXPECT_EQ(gated(
                  [](FrmConfirm& dialog) {
                      dialog.TextPasswd->setText(QStringLiteral("fire-1"));
                      dialog.CmdLogin->click();
                  },
                  &opened),
        "passed");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(client->gate().m_bconfirmok);
}

TEST_F(DialogPartsTest, OfTheWaysTheLoginDialogEndsOnlyCancelClosesTheProgram)
{
    struct Case {
        const char* name;
        std::function<void(FrmLogin&)> answer; // null: left open
        std::function<void()> after; // what ends a dialog left open
        bool cancelled;
    };
    const Case cases[] = {
        { "Login",
            [](FrmLogin& d) {
                d.TextServer->setText(QStringLiteral("127.0.0.1:6001"));
                d.TextUser->setText(QStringLiteral("operator"));
                d.CmdLogin->click();
            },
            {}, false },
        { "the window box", [](FrmLogin& d) { d.close(); }, {}, false },
        { "closed by the dispatch once connected", {}, [this] { client->CloseLogin(); }, false },
        { "Cancel", [](FrmLogin& d) { d.CmdCancel->click(); }, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.login = [&](FrmLogin& dialog) {
            if (c.answer)
                c.answer(dialog);
        };
        std::optional<bool> cancelled;
        client->dialogs().showLogin([&](bool wasCancelled) { cancelled = wasCancelled; });
        if (c.after)
            c.after();
        ASSERT_TRUE(cancelled.has_value());
        EXPECT_EQ(*cancelled, c.cancelled);
        EXPECT_EQ(logic().m_bCancle, c.cancelled);
        EXPECT_EQ(exits.size(), c.cancelled ? 1u : 0u);
    }
}

TEST_F(DialogPartsTest, AnUnattendedStartReadsPrintIniAndLogsInWithoutStoringThePassword)
{
    useFakeControl();
    {
        QFile ini(dir.filePath(QStringLiteral("Print.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Print]\r\nbIsPrint=1\r\nstrContend=000000\r\n");
    }
    state().bIsPrint = false;
    window->Start(
        UnattendedLogin { QStringLiteral("127.0.0.1:6001"), QStringLiteral("operator"), QStringLiteral("s3cret") });
    EXPECT_TRUE(state().bIsPrint);
    EXPECT_TRUE(state().bPrintFire);
    EXPECT_EQ(state().strCurServer, QStringLiteral("127.0.0.1:6001"));
    EXPECT_EQ(state().strCurUser, QStringLiteral("operator"));
    EXPECT_EQ(state().strCurPasswd, QStringLiteral("s3cret"));
    QFile userinfo(dir.filePath(QStringLiteral("Userinfo.ini")));
    ASSERT_TRUE(userinfo.open(QIODevice::ReadOnly));
    const QByteArray stored = userinfo.readAll();
    EXPECT_TRUE(stored.contains("operator"));
    EXPECT_FALSE(stored.contains("s3cret"));
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls[0].method, QStringLiteral("ConnectToServer"));
    EXPECT_EQ(fake.calls[0].args.value(2).toString(), QStringLiteral("s3cret"));
    // Logged in, the parts' timers run at the window's intervals.
    const struct {
        const char* name;
        const RepeatingTimer& timer;
        int ms;
    } timers[] = {
        { "event dispatch", client->events().dispatch.TimerStatus, 500 },
        { "alarm indication", client->events().indication.TimerDraw, 1000 },
        { "connection watch", client->events().watch.TimerConnect, 2000 },
    };
    for (const auto& t : timers) {
        EXPECT_TRUE(t.timer.isActive()) << t.name;
        EXPECT_EQ(t.timer.interval(), t.ms) << t.name;
    }
    logic().StopTimers();
    for (const auto& t : timers)
        EXPECT_FALSE(t.timer.isActive()) << t.name;
}

namespace {

// The main window with every part installed over a shown plan with two
// devices, and the client's control a recording stand-in.
class WiredDialogsTest : public widgettest::ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        useFakeControl();
        zone = project.addZone(QStringLiteral("Ground floor"));
        zone->Width = 400;
        zone->Height = 300;
        zone->backcolor = 0xFFFFFF;
        smoke = project.place(zone, 1, QStringLiteral("001001"), 3);
        smoke->Mark = QStringLiteral("Office 12");
        heat = project.place(zone, 3, QStringLiteral("001002"), 4);
        // The icons at (20,20) and (120,20), 32 pixels square.
        int left = 20;
        for (const auto& icon : zone->devices) {
            icon->LeftOld = icon->Left = std::int16_t(left);
            icon->TopOld = icon->Top = 20;
            icon->WidthOld = icon->Width = 32;
            icon->HeightOld = icon->Height = 32;
            icon->Mark = QStringLiteral("Office 12");
            left += 100;
        }
        state().colControllers.Add(1);
        state().colControllers.Add(3);
        state().bPrjReady = true;
        state().bShowDevMsg = true;
        state().strCurUser = QStringLiteral("operator");
        makeClient();
        confirmed(); // commands pass unasked unless a test says
        showWindow();
        logic().SetCurrentZone(1);
    }

    // The main window's own windows of exactly this class (not a subclass).
    template <typename T> QList<T*> windowsOf() const
    {
        QList<T*> found;
        for (T* w : window->findChildren<T*>()) {
            if (w->metaObject() == &T::staticMetaObject)
                found << w;
        }
        return found;
    }
    // The one shown window of the class (a closed one may wait for its
    // deletion), or null.
    template <typename T> T* shown() const
    {
        QList<T*> visible;
        for (T* w : windowsOf<T>()) {
            if (w->isVisible())
                visible << w;
        }
        return visible.size() == 1 ? visible.first() : nullptr;
    }
    // A pass of the event dispatch over one queued connection event.
    void connectionEvent(std::int32_t value)
    {
        auto ev = std::make_shared<ClsSysEvent>();
        ev->mEventType = SystemEventProcessor::Connection;
        ev->mValue = value;
        state().colSysEvents.Add(ev);
        client->events().dispatch.TimerStatus_Timer();
    }

    std::shared_ptr<ClsZone> zone;
    std::shared_ptr<ClsDevice> smoke, heat;
};

} // namespace

TEST_F(WiredDialogsTest, EachWayInOpensItsWindowAndOpeningAgainMakesNoSecond)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> shownWindow;
        std::function<int()> count;
    };
    const Case cases[] = {
        { "the System button: panel operations", [this] { window->cmdSys->click(); },
            [this] { return shown<FrmCntOpt>(); }, [this] { return int(windowsOf<FrmCntOpt>().size()); } },
        { "the device menu's Property: the property window",
            [this] {
                state().curDevice = smoke;
                window->menuOperation[1]->trigger();
            },
            [this] { return shown<FrmProperty>(); }, [this] { return int(windowsOf<FrmProperty>().size()); } },
        { "a line for the operator: the message log",
            [this] { client->WriteMessageLog(QStringLiteral("FACP: 1 has been muted")); },
            [this] { return shown<FrmMsgBox>(); }, [this] { return int(windowsOf<FrmMsgBox>().size()); } },
        { "SystemLog in panel operations: the history window",
            [this] {
                window->cmdSys->click();
                FrmCntOpt* ops = shown<FrmCntOpt>();
                ASSERT_NE(ops, nullptr);
                ops->CmdSysLog->click();
            },
            [this] { return shown<FrmHistory>(); }, [this] { return int(windowsOf<FrmHistory>().size()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QWidget* first = c.shownWindow();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->parentWidget(), window);
        c.open();
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(c.shownWindow(), first);
    }
    EXPECT_TRUE(client->IsPropertyVisible());
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text(), QStringLiteral("FACP: 1 has been muted\r\nFACP: 1 has been muted"));
}

TEST_F(WiredDialogsTest, PanelOperationsSetTheCurrentPanelAndSilenceTheClientOnceTheMuteWasSent)
{
    window->cmdSys->click();
    FrmCntOpt* ops = shown<FrmCntOpt>();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(logic().nCurID, 1);
    ops->CmbControllerID->setCurrentText(QStringLiteral("3"));
    EXPECT_EQ(logic().nCurID, 3);

    AlarmDisplay* alarm = &client->alarms();
    ASSERT_NE(alarm, nullptr);
    state().m_bmute = false;
    state().m_soundstat = 1;
    fake.result = 1; // the control could not send it
    ops->CmdMute->click();
    EXPECT_FALSE(state().m_bmute);
    EXPECT_EQ(state().m_soundstat, 1);

    window->cmdSys->click();
    ops = shown<FrmCntOpt>();
    ASSERT_NE(ops, nullptr);
    fake.result = 0;
    ops->CmdMute->click();
    EXPECT_TRUE(state().m_bmute);
    EXPECT_EQ(state().m_soundstat, 0);
    QStringList mutes;
    for (const auto& call : fake.calls) {
        if (call.method == QLatin1String("MuteController"))
            mutes << call.args.value(0).toString();
    }
    // The first went to the panel chosen, the second window starts on the
    // first panel again.
    EXPECT_EQ(mutes, (QStringList { "3", "1" }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<FrmCntOpt>().isEmpty());
}

TEST_F(WiredDialogsTest, ThePropertyWindowFollowsTheClickedDeviceOnlyWhileItIsOpen)
{
    // A left click while no property window is open opens none.
    logic().BGPic_MouseDown(FrmMainLogic::LeftButton, 30, 30);
    logic().BGPic_MouseUp();
    EXPECT_FALSE(client->IsPropertyVisible());
    EXPECT_TRUE(windowsOf<FrmProperty>().isEmpty());

    state().curDevice = smoke;
    logic().menuOperation_Click(1);
    FrmProperty* property = shown<FrmProperty>();
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->TextDeviceNumber->text(), QStringLiteral("00100103"));
    logic().BGPic_MouseDown(FrmMainLogic::LeftButton, 130, 30);
    logic().BGPic_MouseUp();
    EXPECT_EQ(property->TextDeviceNumber->text(), QStringLiteral("00100204"));
    EXPECT_EQ(property->TextControllerID->text(), QStringLiteral("3"));

    property->close();
    EXPECT_FALSE(client->IsPropertyVisible());
    logic().BGPic_MouseDown(FrmMainLogic::LeftButton, 30, 30);
    logic().BGPic_MouseUp();
    EXPECT_FALSE(property->isVisible());
    EXPECT_EQ(property->TextDeviceNumber->text(), QStringLiteral("00100204"));
}

TEST_F(WiredDialogsTest, TheHoverTipShowsTheDeviceUnderTheMouseAndHidesOffIt)
{
    logic().BGPic_MouseMove(30, 30);
    FrmDevice* tip = shown<FrmDevice>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Label7->text(), QStringLiteral("001001"));
    EXPECT_EQ(tip->Label8->text(), QStringLiteral("1"));
    EXPECT_EQ(tip->Text1->toPlainText(), QStringLiteral("Office 12"));
    EXPECT_FALSE(tip->size().isEmpty());

    logic().BGPic_MouseMove(130, 30);
    EXPECT_EQ(shown<FrmDevice>(), tip);
    EXPECT_EQ(tip->Label7->text(), QStringLiteral("001002"));

    logic().BGPic_MouseMove(300, 200);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(windowsOf<FrmDevice>().size(), 1);

    // Leaving the plan, or a context menu opening, takes it away.
    const std::pair<const char*, std::function<void()>> goes[] = {
        { "the mouse leaves the plan",
            [this] {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(window->BGPic, &leave);
            } },
        { "the device menu opens", [this] { Q_EMIT window->menuOpt->aboutToShow(); } },
        { "the zone menu opens", [this] { Q_EMIT window->menupage->aboutToShow(); } },
    };
    for (const auto& [name, go] : goes) {
        SCOPED_TRACE(name);
        logic().BGPic_MouseMove(300, 200);
        logic().BGPic_MouseMove(30, 30);
        ASSERT_TRUE(tip->isVisible());
        go();
        EXPECT_FALSE(tip->isVisible());
    }

    state().bShowDevMsg = false;
    logic().BGPic_MouseMove(30, 30);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(WiredDialogsTest, TheDispatchsConnectionEventsPopTheSystemMessagesUpAndDown)
{
    connectionEvent(10);
    FrmSysMsg* plain = shown<FrmSysMsg>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->msg->text(), texts.mc_StrCommuDisconnServerFacp);
    connectionEvent(12);
    EXPECT_FALSE(plain->isVisible());

    connectionEvent(SystemEventProcessor::ConnectFailed);
    FrmSysMsgLogin* login = shown<FrmSysMsgLogin>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->msg->text(), texts.mc_StrCanntConnServer);
    connectionEvent(11);
    ASSERT_NE(shown<FrmSysMsg>(), nullptr);
    EXPECT_EQ(plain->msg->text(), texts.mc_StrFacpNoReply);
    EXPECT_EQ(windowsOf<FrmSysMsg>().size(), 1);

    // Connected again: both go.
    connectionEvent(SystemEventProcessor::Connected);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(login->isVisible());

    // The operator's Login button asks for the login, next of all events.
    connectionEvent(SystemEventProcessor::ConnectFailed);
    ASSERT_EQ(shown<FrmSysMsgLogin>(), login);
    auto queued = std::make_shared<ClsSysEvent>();
    queued->mEventType = SystemEventProcessor::Connection;
    queued->mValue = 12;
    state().colSysEvents.Add(queued);
    login->CmdRelogin->click();
    EXPECT_FALSE(login->isVisible());
    ASSERT_EQ(state().colSysEvents.Count(), 2);
    EXPECT_EQ(state().colSysEvents.Item(1)->mValue, SystemEventProcessor::Relogin);
}

// The server was down, then answers and turns the login away for the moment
// (a flood of wrong passwords from the client's network): the "cannot
// connect" pop-up and its Login button say what is no longer so, and a
// press on it would ask a person for a login the control is trying again
// by itself. It goes; the refusal is told in the status bar and the log,
// and the plans and the lists stay.
TEST_F(WiredDialogsTest, ARefusalForTheMomentTakesDownTheCannotConnectPopUp)
{
    connectionEvent(SystemEventProcessor::Connected);
    connectionEvent(2); // the server stops
    connectionEvent(SystemEventProcessor::ConnectFailed);
    FrmSysMsgLogin* login = shown<FrmSysMsgLogin>();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(login->msg->text(), texts.mc_StrCanntConnServer);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        connectionEvent(SystemEventProcessor::LoginRefusedForNow);
        connectionEvent(2); // the server closes the refused connection
        EXPECT_EQ(shown<FrmSysMsgLogin>(), nullptr);
        EXPECT_EQ(WholeForm(window->StatusPanels[1]->text()),
            texts.mc_StrSysMsg + QLatin1Char(':') + texts.mc_StrLoginRefusedForNow);
    }
    EXPECT_EQ(dialogs.loginsShown, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(state().colShowZones.Count(), 1);
    EXPECT_EQ(state().curZone, zone);
}

TEST_F(WiredDialogsTest, DuringAnOutageTheStatusBarTellsOneMessageForEachState)
{
    const QString said = texts.mc_StrSysMsg + QLatin1Char(':');
    ConnectionWatch& watch = client->events().watch;
    fake.connected = 1;
    connectionEvent(SystemEventProcessor::Connected);
    watch.TimerConnect_Timer();
    ASSERT_EQ(WholeForm(window->StatusPanels[1]->text()), said + texts.mc_StrCnnOkCS);

    // The server falls silent: the watch finds the connection broken, the
    // control ends it (sending failed) and then tries to connect again in
    // vain, one attempt a dispatch pass, the watch ticking between them.
    fake.connected = 0;
    QStringList told;
    const auto note = [&] {
        const QString now = WholeForm(window->StatusPanels[1]->text());
        if (told.isEmpty() || told.last() != now)
            told << now;
    };
    watch.TimerConnect_Timer();
    note();
    connectionEvent(4);
    note();
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int tick = 0; tick < 5; ++tick) {
            watch.TimerConnect_Timer();
            note();
        }
        connectionEvent(SystemEventProcessor::ConnectFailed);
        note();
    }
    EXPECT_EQ(told,
        (QStringList {
            said + texts.mc_StrCnnBknCS, said + texts.mc_StrFailSendMsg, said + texts.mc_StrCanntConnServer }));
    ASSERT_NE(shown<FrmSysMsgLogin>(), nullptr);
}

TEST_F(WiredDialogsTest, TheLogRowsReachTheHistoryWindowOnlyWhileItIsOpen)
{
    auto queueRow = [this](const QString& content) {
        auto row = std::make_shared<ClsSyslog>();
        row->user = QStringLiteral("operator");
        row->controller = QStringLiteral("1");
        row->action = QStringLiteral("Reset");
        row->atime = QStringLiteral("2026-05-01 12:00:00");
        row->content = content;
        state().colSyslogs.Add(row);
    };
    // No history window: the row is taken and dropped.
    queueRow(QStringLiteral("before"));
    client->events().watch.Timerlog_Timer();
    EXPECT_TRUE(state().colSyslogs.isEmpty());

    window->cmdSys->click();
    ASSERT_NE(shown<FrmCntOpt>(), nullptr);
    shown<FrmCntOpt>()->CmdSysLog->click();
    FrmHistory* history = shown<FrmHistory>();
    ASSERT_NE(history, nullptr);
    // A query's rows come through the client's control: the wrapper starts
    // the client's log timer, which hands them on one by one and stops once
    // none are left.
    client->link().FireApi();
    ASSERT_NE(fake.sink, nullptr);
    for (const char* content : { "first", "second" }) {
        fake.sink->OnFireSyslogEvent(QStringLiteral("operator"), QStringLiteral("Reset"), QLatin1String(content),
            QStringLiteral("1"), QStringLiteral("2026-05-01 12:00:00"));
    }
    EXPECT_TRUE(client->events().watch.Timerlog.isActive());
    ASSERT_TRUE(qortest::waitUntil([&] { return history->rows().size() == 2u; }, std::chrono::seconds(10)));
    EXPECT_TRUE(
        qortest::waitUntil([&] { return !client->events().watch.Timerlog.isActive(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(state().colSyslogs.isEmpty());
    const auto rows = history->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], QStringLiteral("first"));
    EXPECT_EQ(rows[1][3], QStringLiteral("second"));
    EXPECT_EQ(rows[0][0], QStringLiteral("operator"));

    history->Command1->click();
    queueRow(QStringLiteral("after"));
    client->events().watch.Timerlog_Timer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<FrmHistory>().isEmpty());
}

TEST_F(WiredDialogsTest, TheMessageLogWindowKeepsItsBound)
{
    constexpr int Max = FrmMsgBoxLogic::MaxLines;
    for (int i = 1; i <= Max + 2; ++i)
        client->WriteMessageLog(QStringLiteral("line %1").arg(i));
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);
    const QStringList lines = log->TextBox->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), Max);
    EXPECT_EQ(lines.first(), QStringLiteral("line %1").arg(Max + 2));
    EXPECT_EQ(lines.last(), QStringLiteral("line 3"));

    // Lines with breaks of their own, at the top and falling off the end:
    // the window shows exactly the log's text.
    client->WriteMessageLog(QStringLiteral("two\r\nparts"));
    for (int i = 0; i < Max; ++i)
        client->WriteMessageLog(QStringLiteral("more %1").arg(i));
    client->WriteMessageLog(QStringLiteral("three\r\nmore\r\nparts"));
    client->WriteMessageLog(QStringLiteral("last"));
    EXPECT_EQ(log->TextBox->toPlainText(), QString(log->text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    log->CmdClear->click();
    client->WriteMessageLog(QStringLiteral("fresh"));
    EXPECT_EQ(log->TextBox->toPlainText(), QStringLiteral("fresh"));
}

// The lowest line the message log shows stands whole above its horizontal
// scroll bar.
TEST_F(WiredDialogsTest, TheMessageLogShowsItsLinesWhole)
{
    for (int i = 1; i <= 40; ++i)
        client->WriteMessageLog(QStringLiteral("FACP: %1 has been reseted").arg(i));
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);
    QApplication::processEvents();
    const int bottom = log->TextBox->viewport()->height();
    int whole = 0;
    for (QTextBlock block = log->TextBox->document()->begin(); block.isValid(); block = block.next()) {
        const QRect line = log->TextBox->cursorRect(QTextCursor(block));
        if (line.top() >= bottom)
            break;
        EXPECT_LE(line.bottom(), bottom - 1) << block.text().toStdString() << " is cut";
        ++whole;
    }
    EXPECT_GE(whole, 8);
}

// The abnormal-state list and the message log stand in a column beside the
// plan, the list at its top and the log at its bottom: the plan narrows for
// them, so neither covers a device, and the list shows the device number and
// the location without scrolling sideways. Where they opened they follow the
// column; moved by the operator they stay; with both gone the plan takes the
// column back. They used to open over the plan's right side.
TEST_F(WiredDialogsTest, TheListAndTheLogStandBesideThePlanClearOfItsDevices)
{
    // The whole window on the (small, offscreen) screen, its tree folded
    // to leave the plan room beside the column.
    window->move(0, 0);
    window->resize(window->screen()->availableGeometry().size() - QSize(20, 20));
    logic().Image2_Click();
    QApplication::processEvents();
    const auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect wholePlan = onScreen(window->PicContainerRight);
    ASSERT_FALSE(wholePlan.isEmpty());
    // Every device of the plan where the screen shows it.
    const auto devicesOnScreen = [&] {
        std::vector<QRect> shown;
        for (const auto& dev : zone->devices)
            shown.push_back(
                QRect(window->BGPic->mapToGlobal(QPoint(dev->Left - logic().hValue(), dev->Top - logic().vValue())),
                    QSize(dev->Width, dev->Height)));
        return shown;
    };

    FrmExceptionInfo* list = client->listWindow();
    ASSERT_NE(list, nullptr);
    client->ShowExceptionInfo(1);
    QApplication::processEvents();
    ASSERT_TRUE(list->isVisible());
    client->WriteMessageLog(QStringLiteral("FACP: 1 has been reseted"));
    QApplication::processEvents();
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);

    const QRect plan = onScreen(window->PicContainerRight);
    EXPECT_EQ(plan.left(), wholePlan.left());
    EXPECT_LT(plan.width(), wholePlan.width()) << "the plan narrows for the column";
    for (QWidget* w : { static_cast<QWidget*>(list), static_cast<QWidget*>(log) }) {
        const QRect at = w->frameGeometry();
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(at.intersects(plan)) << "beside the plan, not over it";
        EXPECT_TRUE(wholePlan.contains(at)) << "in the column, inside the window";
        EXPECT_FALSE(at.intersects(onScreen(window->Picture2))) << "clear of the buttons";
        EXPECT_FALSE(at.intersects(onScreen(window->TreeView))) << "clear of the tree";
        for (const QRect& device : devicesOnScreen())
            EXPECT_FALSE(at.intersects(device));
    }
    EXPECT_EQ(list->frameGeometry().top(), plan.top() + plan::PopupGap);
    EXPECT_EQ(log->frameGeometry().bottom(), plan.bottom() - plan::PopupGap);
    EXPECT_FALSE(log->frameGeometry().intersects(list->frameGeometry())) << "the log clear of the list";
    // The log fills the column's width as the list above it does.
    EXPECT_EQ(log->frameGeometry().left(), list->frameGeometry().left());
    EXPECT_EQ(log->frameGeometry().right(), list->frameGeometry().right());
    EXPECT_EQ(log->frameGeometry().left(), plan.right() + 1 + plan::PopupGap) << "no gap beside it";

    // The time and the device number show whole without scrolling sideways;
    // the location too where the column has the room the list asks for
    // (on a narrow screen the plan keeps its room first).
    const QHeaderView* header = list->list()->header();
    const int viewWidth = list->list()->viewport()->width();
    const bool roomy = list->width() >= list->sizeHint().width();
    const struct {
        int column;
        const char* text;
        bool shown;
    } whole[] = { { 1, "2026-12-15 12:05:00", true }, { 4, "00300505", true },
        { 8, "Building 12, floor 30, room 3005", roomy } };
    for (const auto& w : whole) {
        if (!w.shown)
            continue;
        EXPECT_LE(header->sectionViewportPosition(w.column) + header->sectionSize(w.column), viewWidth) << w.text;
        EXPECT_LE(
            list->list()->fontMetrics().horizontalAdvance(QLatin1String(w.text)), header->sectionSize(w.column) - 8)
            << w.text;
    }

    // A narrower window: the column and what stands in it follow.
    window->resize(window->size() - QSize(60, 0));
    QApplication::processEvents();
    EXPECT_FALSE(list->frameGeometry().intersects(onScreen(window->PicContainerRight)));
    EXPECT_EQ(log->frameGeometry().left(), list->frameGeometry().left());
    EXPECT_EQ(log->frameGeometry().width(), list->frameGeometry().width());

    // Moved by the operator, later lines leave the log there; closed, the
    // next line opens a new one at the bottom of the column again.
    log->move(plan.left() + 7, plan.top() + 9);
    const QPoint moved = log->pos();
    client->WriteMessageLog(QStringLiteral("FACP: 1 has been muted"));
    EXPECT_EQ(log->pos(), moved);
    log->CmdClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    client->WriteMessageLog(QStringLiteral("again"));
    QApplication::processEvents();
    FrmMsgBox* again = shown<FrmMsgBox>();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->frameGeometry().intersects(onScreen(window->PicContainerRight)));

    // Both gone: the plan takes the column back.
    again->CmdClose->click();
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(
        onScreen(window->PicContainerRight).width(), window->centralWidget()->width() - window->PicContainerRight->x());
}

// The clock's commands go out on their own; one that cannot be carried out
// is not sent and says nothing: not while there is no connection (the
// control's boxes stacked over the login dialog), and not under a login
// without control right (the message log told so at every start).
// At 1024 x 768 the list and the log beside the plan leave it room to be
// read, and the list still shows the device number whole.
TEST_F(WiredDialogsTest, OnANarrowScreenTheListAndTheLogLeaveThePlanRoom)
{
    window->resize(1024, 768);
    client->ShowExceptionInfo(1);
    client->WriteMessageLog(QStringLiteral("FACP: 1 has been reseted"));
    QApplication::processEvents();
    FrmExceptionInfo* list = client->listWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);

    const int plan = window->PicContainerRight->width();
    EXPECT_GE(plan, 1024 * 2 / 5) << "the plan keeps room to be read";
    const QRect side = logic().panes().layout.side;
    EXPECT_EQ(window->PicContainerRight->geometry().right() + 1, side.left());
    for (QWidget* w : { static_cast<QWidget*>(list), static_cast<QWidget*>(log) })
        EXPECT_LE(w->frameGeometry().width(), side.width()) << w->objectName().toStdString() << " fits its column";
    const QHeaderView* header = list->list()->header();
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4), list->list()->viewport()->width())
        << "the device number shows whole";
}

TEST_F(WiredDialogsTest, TheClocksCommandsAreSentOnlyWhereTheyCanBeCarriedOut)
{
    const auto clockCalls = [this] {
        int n = 0;
        for (const auto& call : fake.calls)
            n += call.method == QLatin1String("SetFireSystemTime") || call.method == QLatin1String("ClearController");
        return n;
    };
    const auto syncNow = [this] {
        logic().m_nTimeSyncCount = 360;
        logic().TimerSetTime_Timer();
    };
    logic().m_bFirstSync = true;
    state().bConnected = false;
    syncNow();
    EXPECT_EQ(clockCalls(), 0);
    EXPECT_TRUE(messages.isEmpty());

    connectionEvent(SystemEventProcessor::Connected);
    ASSERT_TRUE(state().bConnected);
    logic().m_bFirstSync = true;
    syncNow();
    ASSERT_EQ(clockCalls(), 2);
    const QString refusal = QStringLiteral("You have not control right!");
    fake.sink->OnFireCommandEvent(1, refusal, NoControlRight);
    fake.sink->OnFireCommandEvent(1, refusal, NoControlRight);
    client->events().dispatch.TimerStatus_Timer();
    EXPECT_EQ(shown<FrmMsgBox>(), nullptr) << "the answers to the clock's commands were shown";
    syncNow();
    EXPECT_EQ(clockCalls(), 2) << "sent again under a login without control right";

    // The operator's own command is answered as always.
    fake.sink->OnFireCommandEvent(1, refusal, NoControlRight);
    client->events().dispatch.TimerStatus_Timer();
    FrmMsgBox* log = shown<FrmMsgBox>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->text().contains(refusal)) << log->text().toStdString();

    // A login with the right has its clock set again.
    ++state().nLoginSerial;
    syncNow();
    EXPECT_EQ(clockCalls(), 3);
}
