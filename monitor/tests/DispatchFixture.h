#pragma once

// The client's event path as MonitorClient makes it (EventPath: the disable
// list, the abnormal-state list's logic and its recount, the panel-wide
// alarm actions, the processors, the dispatch, the connection watch and the
// alarm indication), with what lies outside it faked: the control
// (FakeFireApiCtl), the main window (a recording view), the list window (a
// recording list), the alarm sounds (a recording player), the zone tree's
// widget, and the one clock of every timer, which the test advances by hand.
// The printer and the re-confirmation gate are the real ones. Projects are
// written as config.xml into the client project folder of a temporary
// program folder.

#include "AlarmFixture.h"
#include "AlarmSounds.h"
#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "DispatchClock.h"
#include "EventPath.h"
#include "FakeClock.h"
#include "FakeFireApiCtl.h"
#include "FireApiLink.h"
#include "MessageBox.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PathNames.h"
#include "PrintQueue.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "UndrawnTree.h"
#include "ZoneTreeLogic.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace dispatchtest {

using namespace qor::monitor;

inline const QString kData = QStringLiteral("/opt/qor/Data");

using qortest::FakeClock;

// The main window as the event path sees it: every call recorded, the zone
// shown and the "Auto" box kept as the window does (alarmtest's
// RecordingWindow); the path's timers started, stopped and set as the
// client's composition does.
class RecordingView : public alarmtest::RecordingWindow
{
public:
    explicit RecordingView(MonitorState& state)
        : RecordingWindow(state)
    {
    }

    // The path whose timers the window runs.
    EventPath* path = nullptr;

    int treeLoads = 0;
    std::vector<int> intervals;
    std::vector<QString> statusHistory; // panel 1
    bool sysMsgShown = false;
    QString sysMsgText;
    std::vector<QString> sysMsgTexts;
    bool sysMsgLoginShown = false;
    QString sysMsgLoginText;
    int loginCloses = 0;
    std::vector<std::function<void(bool)>> loginRequests;
    std::vector<std::pair<int, std::shared_ptr<ClsZone>>> alarmZones;
    std::vector<std::shared_ptr<ClsZone>> zoneJumps;
    std::vector<int> positionJumps;
    std::vector<int> lampArrangements;
    bool exitRequested = false;
    int windowCloses = 0;
    bool historyVisible = false;
    std::vector<ClsSyslog> historyRows;

    void LoadTreeNode() override { ++treeLoads; }
    bool IsLogTimerEnabled() const override { return path->watch.Timerlog.isActive(); }
    void EnableLogTimer() override { path->watch.Timerlog.start(); }
    void StartTimers() override { path->StartTimers(); }
    void StopTimers() override { path->StopTimers(); }
    // A jump to a position (the paging, the first zone after a load).
    void SetCurrentZone(int index) override
    {
        positionJumps.push_back(index);
        RecordingWindow::SetCurrentZone(index);
    }
    // A jump to a zone (the newest fire, a row of the list).
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) override
    {
        for (int i = 1; zone && i <= state.colShowZones.Count(); ++i) {
            if (state.colShowZones.Item(i) == zone) {
                zoneJumps.push_back(zone);
                RecordingWindow::SetCurrentZone(i);
                return true;
            }
        }
        return false;
    }
    void SetStatusText(int panel, const QString& text) override
    {
        RecordingWindow::SetStatusText(panel, text);
        if (panel == 1)
            statusHistory.push_back(WholeForm(text));
    }
    void SetDispatchInterval(int ms) override
    {
        intervals.push_back(ms);
        path->dispatch.TimerStatus.setInterval(ms);
    }
    void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone) override
    {
        alarmZones.emplace_back(nStatus, zone);
    }
    void ShowSysMsg(const QString& text) override
    {
        sysMsgShown = true;
        sysMsgText = text;
        sysMsgTexts.push_back(text);
    }
    void HideSysMsg() override { sysMsgShown = false; }
    void ShowSysMsgLogin(const QString& text) override
    {
        sysMsgLoginShown = true;
        sysMsgLoginText = text;
    }
    void HideSysMsgLogin() override { sysMsgLoginShown = false; }
    void ShowLogin(std::function<void(bool)> done) override { loginRequests.push_back(std::move(done)); }
    void CloseLogin() override { ++loginCloses; }
    void ArrangeAlarmLamps(int type) override { lampArrangements.push_back(type); }
    bool IsExitRequested() const override { return exitRequested; }
    void CloseMainWindow() override { ++windowCloses; }
    bool IsHistoryVisible() const override { return historyVisible; }
    void AddHistoryLog(const ClsSyslog& row) override { historyRows.push_back(row); }
};

// One device of a written project.
struct ProjectDevice {
    int controller;
    QString number;
    int type;
    QString mark = QStringLiteral("Hall");
    int controllerType = 25;
};

struct ProjectZone {
    QString name;
    std::vector<ProjectDevice> devices;
    int type = 0;
};

class DispatchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qor::setProgramFolder(home.path());
        ASSERT_TRUE(QDir().mkpath(home.filePath(QLatin1String(qor::paths::ProjectClient))));
        view.path = &path;
        lists.setView(&list);
        oldHandler = qor::setMessageBoxHandler([this](const QString& text, const QString& title, unsigned) {
            boxes.push_back(title + QLatin1Char('|') + text);
            return qor::IDOK;
        });
        link.FireApi(); // advises the fake, so that it can raise events
        ASSERT_NE(fake.sink, nullptr);
    }
    void TearDown() override { qor::setMessageBoxHandler(oldHandler); }

    // ---- The server's side, through the control ----------------------------
    void raiseSystem(short type, std::int32_t value, short panel = 1)
    {
        fake.sink->OnFireSystemEvent(panel, type, value);
    }
    void raiseDevice(short panel, const QString& id, short status,
        const QString& time = QStringLiteral("2025-03-01 08:15:00"), const QString& zoneDescription = QString())
    {
        fake.sink->OnFireDeviceEvent(panel, id, time + QStringLiteral(" event"), status, QStringLiteral("Type"),
            zoneDescription, QStringLiteral("001-001"), 0);
    }
    void raiseGroup(short panel, const QString& pattern, short code)
    {
        raiseDevice(panel, pattern, code, QStringLiteral("2025-03-01 09:00:00"), QStringLiteral("star"));
    }
    void raiseCommand(short panel, const QString& command, std::int32_t result)
    {
        fake.sink->OnFireCommandEvent(panel, command, result);
    }

    // ---- The project -------------------------------------------------------
    // `network` names the networked panels as the designer writes them.
    void writeProject(const std::vector<ProjectZone>& zones, const QString& network = QString())
    {
        QByteArray xml = R"(<project name="Site" width="800" height="600" backpic="")";
        if (!network.isEmpty())
            xml += QStringLiteral(R"( network="%1")").arg(network).toUtf8();
        xml += ">";
        for (const ProjectZone& z : zones) {
            xml += QStringLiteral(
                R"(<zone name="%1" backcolor="0" description="" picpath="" width="800" height="600" type="%2">)")
                       .arg(z.name)
                       .arg(z.type)
                       .toUtf8();
            int left = 10;
            for (const ProjectDevice& d : z.devices) {
                xml += QStringLiteral(
                    R"(<device controllerid="%1" devicenumber="%2" deviceTypeid="%3" )"
                    R"(devicetypename="T" devprop="0" height="16" imageid="1" left="%4" loopnumber="1" )"
                    R"(mark="%5" onecode="1" top="10" width="16" zonenumber="1" hideico="false" )"
                    R"(controllertype="%6"/>)")
                           .arg(d.controller)
                           .arg(d.number)
                           .arg(d.type)
                           .arg(left)
                           .arg(d.mark)
                           .arg(d.controllerType)
                           .toUtf8();
                left += 20;
            }
            xml += "</zone>";
        }
        xml += "</project>";
        ASSERT_TRUE(qortest::writeFile(projectFile(), xml));
    }
    QString projectFile() const
    {
        return home.filePath(QLatin1String(qor::paths::ProjectClient) + QStringLiteral("/config.xml"));
    }

    // Connected, the files downloaded and the project loaded, as after a login.
    void connectAndLoad()
    {
        raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
        raiseSystem(SystemEventProcessor::Download, 0);
        tick();
        ASSERT_TRUE(state.bPrjReady);
    }

    // One tick of the dispatch timer and time enough for its pauses.
    void tick(qint64 time = 60000)
    {
        dispatch.TimerStatus_Timer();
        clock.advance(time);
    }

    std::shared_ptr<ClsDevice> device(int controller, const QString& number, int type)
    {
        const QString key = DeviceKeyOf(controller, number, type);
        return state.colDevices.Contains(key) ? state.colDevices.Item(key) : nullptr;
    }

    std::vector<QString> printed() const
    {
        std::vector<QString> lines;
        for (const auto& call : fake.calls) {
            if (call.method == QLatin1String("PrintNote"))
                lines.push_back(call.args.at(1).toString());
        }
        return lines;
    }
    std::vector<FakeFireApiCtl::Call> callsOf(const char* method) const
    {
        std::vector<FakeFireApiCtl::Call> out;
        for (const auto& call : fake.calls) {
            if (call.method == QLatin1String(method))
                out.push_back(call);
        }
        return out;
    }
    void printEverything(bool on = true)
    {
        state.bIsPrint = state.bPrintFire = state.bPrintReset = on;
        state.bPrintStart = state.bPrintAction = state.bPrintFault = on;
        state.bPrintIsolation = state.bPrintMute = state.bPrintSupervise = on;
    }

    // The recounts run: the list logic refreshes its window once for each.
    int recounts() const { return list.refreshes; }

    QTemporaryDir home;
    FakeFireApiCtl fake; // outlives the wrapper
    MonitorState state;
    RecordingView view { state };
    // The control's wrapper over the fake, made as the client makes it.
    FireApiLink link { state, view, [this](IQorFireApiCtl** pp) { return fake.Create(pp); } };
    // The same window, where a test looks at what the alarm side did to it.
    alarmtest::RecordingWindow& window = view;
    ModLng texts = ModLng::english();
    FakeClock clock;
    PrintQueue printer { state, link, view, clock };
    alarmtest::RecordingList list;
    alarmtest::RecordingPlayer player;
    AlarmSounds sounds { state, player, view, kData };
    UndrawnTree treeView;
    ZoneTreeLogic tree { state, view, treeView };
    ConfirmGate gate { state, [this] { return clock.now(); } };
    EventPath path { state, link, texts, view, gate, printer, sounds, tree, clock };
    // The path's parts, by the names the tests use.
    DisableList& disableList = path.disables;
    FrmExceptionInfoLogic& lists = path.lists;
    PanelAlarmActions& actions = path.actions;
    DeviceEventProcessor& devices = path.devices;
    SystemEventProcessor& system = path.system;
    EventDispatch& dispatch = path.dispatch;
    ConnectionWatch& watch = path.watch;
    AlarmIndication& indication = path.indication;
    std::vector<QString> boxes;
    qor::MessageBoxHandler oldHandler;
};

} // namespace dispatchtest
