// The monitoring client as the program composes it, driven where the
// operator met its faults.
#include "AlarmDisplay.h"
#include "AlarmIndication.h"
#include "ClientFixture.h"
#include "DoubleClickLabel.h"
#include "EventPath.h"
#include "FrmCntOpt.h"
#include "FrmConfirm.h"
#include "FrmExceptionInfo.h"
#include "FrmExceptionInfoLogic.h"
#include "FrmLangSetLogic.h"
#include "FrmMain.h"
#include "FrmMainLogic.h"
#include "FrmMsgBox.h"
#include "FrmSysMsg.h"
#include "MainDialogs.h"
#include "MessageBox.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "TestSupport.h"
#include "ZoneTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace qor::monitor;

namespace {

// Counts the times a window is raised.
class RaiseCounter : public QObject
{
public:
    int raised = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++raised;
        return QObject::eventFilter(watched, event);
    }
};

// The client over a shown plan of a project with `zoneCount` zones, one
// smoke detector on each, its control a recording stand-in and the
// re-confirmation timed by a clock the test moves.
class MonitorClientTest : public widgettest::ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        answer = qor::IDYES;
        useFakeControl();
        state().colControllers.Add(1);
        state().bPrjReady = true;
        state().strCurUser = QStringLiteral("operator");
        state().strCurPasswd = QStringLiteral("fire-1");
    }
    void compose(int zoneCount = 2)
    {
        for (int i = 1; i <= zoneCount; ++i) {
            auto zone = project.addZone(QStringLiteral("Zone %1").arg(i));
            zone->Width = 400;
            zone->Height = 300;
            smokes.push_back(project.place(zone, 1, QStringLiteral("%1001").arg(i, 3, 10, QLatin1Char('0')), 3));
        }
        makeClient();
        confirmed(); // commands pass unasked unless a test says
        showWindow();
        logic().SetCurrentZone(1);
    }
    FrmExceptionInfoLogic& lists() { return client->events().lists; }
    QStringList tabKeys()
    {
        QStringList keys;
        for (const TabCaption& tab : lists().tabs())
            keys << tab.key;
        return keys;
    }
    // One device event queued as the control queues it, and the dispatch
    // tick that takes it.
    void deviceEvent(const std::shared_ptr<ClsDevice>& dev, std::int32_t status)
    {
        auto ev = std::make_shared<ClsDevEvent>();
        ev->mControllerID = dev->ControllerID;
        ev->mDeviceNumber = dev->DeviceNumber + QStringLiteral("%1").arg(dev->DeviceTypeID, 2, 10, QLatin1Char('0'));
        ev->mStatus = status;
        ev->mDescript = QStringLiteral("2026-05-01 12:05:00");
        state().colDevEvents.Add(ev);
        client->events().dispatch.TimerStatus_Timer();
        // The dispatch lets the window's events run after each device event
        // and recounts after the batch.
        ASSERT_TRUE(qortest::waitUntil([&] { return dev->stat == status; }, std::chrono::seconds(10)));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int sent(const char* method) const
    {
        int n = 0;
        for (const auto& call : fake.calls)
            n += call.method == QLatin1String(method);
        return n;
    }

    std::vector<std::shared_ptr<ClsDevice>> smokes;
};

} // namespace

TEST_F(MonitorClientTest, TheListsTabsFollowTheLoadedProjectsType)
{
    // The panel reset at start-up recounts before the project has come.
    project.state.m_nZoneType = 0;
    compose();
    lists().SetDeviceEvent();
    EXPECT_EQ(tabKeys(), (QStringList { "fire", "fault", "isolation", "switch", "others" }));

    // The project that downloads is of type 1.
    state().m_nZoneType = 1;
    for (const auto& zone : state().colZones)
        zone->ntype = 1;
    lists().SetDeviceEvent();
    EXPECT_EQ(tabKeys(), (QStringList { "fire", "fault", "isolation", "plant", "supervise", "others" }));
    client->window().LabPlant->onDoubleClick();
    EXPECT_EQ(lists().selectedTabKey(), QStringLiteral("plant"));
    client->window().LabSupervise->onDoubleClick();
    EXPECT_EQ(lists().selectedTabKey(), QStringLiteral("supervise"));
    EXPECT_EQ(client->listWindow()->tabStrip()->count(), 6);

    // A reload to a project of type 0: the tabs follow again.
    state().m_nZoneType = 0;
    client->window().LabAction->onDoubleClick();
    EXPECT_EQ(lists().selectedTabKey(), QStringLiteral("switch"));
    EXPECT_EQ(client->listWindow()->tabStrip()->count(), 5);
}

TEST_F(MonitorClientTest, EachCommandRestartsTheConfirmationsMinute)
{
    compose();
    state().bConnected = true;
    client->gate().m_bConfirm = true; // as after start-up
    int asked = 0;
    dialogs.confirm = [&](FrmConfirm& dialog) {
        ++asked;
        dialog.TextPasswd->setText(QStringLiteral("fire-1"));
        dialog.CmdLogin->click();
    };
    state().curDevice = smokes[0];
    // An operator isolating devices every 30 to 45 s is asked once: the
    // minute counts from the entry and each command, not from the clock's
    // zero, which lies hours back.
    const qint64 start = now;
    for (const qint64 at : { 0, 30000, 75000, 110000, 150000 }) {
        now = start + at;
        logic().menuOperation_Click(5);
        EXPECT_EQ(asked, 1) << "at " << at << " ms";
    }
    EXPECT_EQ(sent("SetDeviceState"), 5);
    // A minute without a command: asked again.
    now = start + 150000 + ConfirmGate::LifetimeMs + 1;
    logic().menuOperation_Click(5);
    EXPECT_EQ(asked, 2);
}

TEST_F(MonitorClientTest, ClosingAMessageBoxNeverEndsTheProgram)
{
    compose();
    // At start-up the main window is still hidden when the login dialog's
    // message box closes.
    client->window().hide();
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, [reached] {
        // A message box as the program shows one with a display: no parent.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Message"),
            QStringLiteral("Please input the server's name"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        QTimer::singleShot(50, box, &QWidget::close);
        QTimer::singleShot(400, [reached] {
            *reached = true;
            QCoreApplication::exit(7);
        });
    });
    const int code = QCoreApplication::exec();
    EXPECT_TRUE(*reached) << "the program ended with the message box";
    EXPECT_EQ(code, 7);
}

TEST_F(MonitorClientTest, AnAlarmMarksItsZoneInTheTreeAndScrollsItIntoViewAtOnce)
{
    compose(60);
    client->LoadTreeNode();
    ZoneTreeWidget* tree = client->alarms().treeWidget();
    ASSERT_NE(tree, nullptr);
    QApplication::processEvents();
    QTreeWidgetItem* last = tree->topLevelItem(0)->child(59);
    ASSERT_NE(last, nullptr);
    ASSERT_FALSE(tree->viewport()->rect().intersects(tree->visualItemRect(last))) << "out of view at first";

    // No alarm tick runs between the event and the look.
    deviceEvent(smokes[59], 0x10);
    EXPECT_EQ(last->background(0).color(), QColor(255, 0, 0));
    EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualItemRect(last)));
}

TEST_F(MonitorClientTest, AZoneMarkedAtOnceIsClearedByTheTickWhenItsAlarmWentBeforeTheTickRan)
{
    compose();
    client->LoadTreeNode();
    ZoneTreeWidget* tree = client->alarms().treeWidget();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* second = tree->topLevelItem(0)->child(1);
    ASSERT_NE(second, nullptr);
    const QColor normal = second->background(0).color();

    // A fire and the reset that ends it, both before the next alarm tick.
    deviceEvent(smokes[1], 0x10);
    ASSERT_EQ(second->background(0).color(), QColor(255, 0, 0));
    deviceEvent(smokes[1], 0);
    client->events().indication.TimerDraw_Timer();
    EXPECT_EQ(second->background(0).color(), normal) << "no alarm is counted in the zone";
}

TEST_F(MonitorClientTest, TheListWindowIsOwnedByTheMainWindowAndANewFireBringsItUp)
{
    compose();
    smokes[0]->stat = 0x10;
    smokes[0]->updatetime = QStringLiteral("2026-05-01 12:00:00");
    lists().SetDeviceEvent();
    FrmExceptionInfo* list = client->listWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // It stays above the main window: a window of the main window's own.
    EXPECT_EQ(list->parentWidget(), &client->window());
    EXPECT_EQ(list->windowType(), Qt::Tool);
    EXPECT_EQ(list->windowHandle()->transientParent(), client->window().windowHandle());

    RaiseCounter counter;
    list->installEventFilter(&counter);
    lists().SetDeviceEvent();
    EXPECT_EQ(counter.raised, 0) << "a recount with no new fire leaves the windows as they are";
    deviceEvent(smokes[1], 0x10);
    EXPECT_EQ(state().counts.nFireCount, 2);
    EXPECT_GE(counter.raised, 1) << "a new fire brings the list up";
}

TEST_F(MonitorClientTest, TheBannersStayAboveTheMonitorsOwnWindowsOnly)
{
    compose();
    client->window().hide(); // as before the first login
    MonitorView& view = *client;
    view.ShowSysMsg(QStringLiteral("Updating configure files: 3 left"));
    view.ShowSysMsgLogin(QStringLiteral("Can't connect to the server"));
    for (FrmSysMsg* banner : { client->dialogs().sysMsg(), static_cast<FrmSysMsg*>(client->dialogs().sysMsgLogin()) }) {
        ASSERT_NE(banner, nullptr);
        ASSERT_TRUE(banner->isVisible());
        EXPECT_FALSE(banner->windowFlags() & Qt::WindowStaysOnTopHint);
        ASSERT_NE(banner->windowHandle(), nullptr);
        EXPECT_EQ(banner->windowHandle()->transientParent(), client->window().windowHandle())
            << "stacked with the monitor's windows";
        // The countdown's next text does not lift it over whatever the
        // operator brought up meanwhile.
        RaiseCounter counter;
        banner->installEventFilter(&counter);
        view.ShowSysMsg(QStringLiteral("Updating configure files: 2 left"));
        view.ShowSysMsgLogin(QStringLiteral("Can't connect to the server"));
        EXPECT_EQ(counter.raised, 0);
        banner->removeEventFilter(&counter);
    }
}

TEST_F(MonitorClientTest, NoPanelCommandIsTheDefaultButtonOfThePanelOperations)
{
    compose();
    client->window().cmdSys->click();
    FrmCntOpt* ops = client->dialogs().cntOpt();
    ASSERT_NE(ops, nullptr);
    ASSERT_TRUE(ops->isVisible());
    for (QPushButton* button : ops->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    // A stray Enter sends nothing.
    const int before = int(fake.calls.size());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(ops, &enter);
    EXPECT_EQ(int(fake.calls.size()), before);
    EXPECT_EQ(sent("ResetController"), 0);
}

TEST_F(MonitorClientTest, TheMessageLogKeepsNoUndoHistory)
{
    compose();
    for (int i = 0; i < 4000; ++i)
        client->WriteMessageLog(QStringLiteral("line %1").arg(i));
    FrmMsgBox* box = client->dialogs().msgBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TextBox->document()->availableUndoSteps(), 0);
    EXPECT_FALSE(box->TextBox->document()->isUndoRedoEnabled());
    EXPECT_LE(box->TextBox->document()->blockCount(), 3001);
}

// The language is read once, as the program starts: the window's own
// start-up reads it no more. A change to the file after that first read is
// what would show a second one.
TEST_F(MonitorClientTest, TheLanguageIsReadOnceAtStart)
{
    const auto writeLanguage = [this](const char* caption) {
        QFile file(dir.filePath(QStringLiteral("Language/Test.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Monitor]\nmc_StrFrmCaption=") + caption + '\n');
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Language")));
    {
        QFile selection(dir.filePath(QStringLiteral("LangSet.ini")));
        ASSERT_TRUE(selection.open(QIODevice::WriteOnly));
        selection.write("[Language]\nSel=Test\n");
    }
    writeLanguage("Read at start");
    // As the program starts: the language, then the client and its window.
    ASSERT_EQ(FrmLangSetLogic(texts).FormLoad(), FrmLangSetLogic::Start::MainWindow);
    ASSERT_EQ(texts.mc_StrFrmCaption, QStringLiteral("Read at start"));
    compose();
    writeLanguage("Read again");
    client->window().Start(
        UnattendedLogin { QStringLiteral("127.0.0.1:6001"), QStringLiteral("operator"), QStringLiteral("fire-1") });
    logic().StopTimers();
    EXPECT_EQ(texts.mc_StrFrmCaption, QStringLiteral("Read at start"));
    EXPECT_EQ(client->window().windowTitle(), QStringLiteral("Read at start"));
}
