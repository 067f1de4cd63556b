#pragma once

// The event dispatch of the main window with everything around it faked: the
// control (FakeFireApiCtl), the window (a recording view), the alarm sounds
// (a recording player) and the clock of the printer's pauses, which the test
// advances by hand. The panel-wide alarm handling and the printer are the
// real ones. Projects are written as config.xml into the client project
// folder of a temporary program folder.

#include "AlarmFixture.h"
#include "AlarmIndication.h"
#include "AlarmSounds.h"
#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "DispatchClock.h"
#include "EventDispatch.h"
#include "FakeClock.h"
#include "FakeFireApiCtl.h"
#include "FireApiLink.h"
#include "MessageBox.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "PanelAlarmActions.h"
#include "PathNames.h"
#include "PrintQueue.h"
#include "ProgramFolder.h"
#include "QuietMonitorView.h"
#include "SystemEventProcessor.h"
#include "TestSupport.h"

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

// The main window as the dispatch sees it: every call recorded; the parts'
// timers started, stopped and set as the client's composition does.
class RecordingView : public QuietMonitorView
{
public:
    explicit RecordingView(MonitorState& state)
        : m_state(state)
    {
    }

    // The parts whose timers the window runs.
    EventDispatch* dispatch = nullptr;
    ConnectionWatch* watch = nullptr;
    AlarmIndication* indication = nullptr;

    int treeLoads = 0;
    std::vector<int> intervals;
    std::map<int, QString> status;
    std::vector<QString> statusHistory; // panel 1
    std::vector<QString> messageLog;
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
    bool IsLogTimerEnabled() const override { return watch->Timerlog.isActive(); }
    void EnableLogTimer() override { watch->Timerlog.start(); }
    void StartTimers() override
    {
        dispatch->TimerStatus.start();
        if (indication)
            indication->TimerDraw.start();
        watch->TimerConnect.start();
    }
    void StopTimers() override
    {
        dispatch->TimerStatus.stop();
        if (indication)
            indication->TimerDraw.stop();
        watch->TimerConnect.stop();
        watch->Timerlog.stop();
    }
    void SetCurrentZone(int index) override
    {
        positionJumps.push_back(index);
        if (index >= 1 && index <= m_state.colShowZones.Count())
            m_state.curZone = m_state.colShowZones.Item(index);
    }
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) override
    {
        for (const auto& shown : m_state.colShowZones) {
            if (shown == zone) {
                zoneJumps.push_back(zone);
                m_state.curZone = zone;
                return true;
            }
        }
        return false;
    }
    void SetStatusText(int panel, const QString& text) override
    {
        status[panel] = text;
        if (panel == 1)
            statusHistory.push_back(text);
    }
    void SetDispatchInterval(int ms) override
    {
        intervals.push_back(ms);
        dispatch->TimerStatus.setInterval(ms);
    }
    void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone) override
    {
        alarmZones.emplace_back(nStatus, zone);
    }
    void WriteMessageLog(const QString& line) override { messageLog.push_back(line); }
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

private:
    MonitorState& m_state;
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
        view.dispatch = &dispatch;
        view.watch = &watch;
        dispatch.recount = [this] { ++recounts; };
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
    void writeProject(const std::vector<ProjectZone>& zones)
    {
        QByteArray xml = R"(<project name="Site" width="800" height="600" backpic="">)";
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

    QTemporaryDir home;
    FakeFireApiCtl fake; // outlives the wrapper
    MonitorState state;
    RecordingView view { state };
    // The control's wrapper over the fake, made as the client makes it.
    FireApiLink link { state, view, [this](IQorFireApiCtl** pp) { return fake.Create(pp); } };
    ModLng texts = ModLng::english();
    FakeClock clock;
    PrintQueue printer { state, link, view, clock };
    alarmtest::RecordingWindow window { state };
    alarmtest::RecordingList list;
    alarmtest::RecordingPlayer player;
    AlarmSounds sounds { state, player, view, kData };
    PanelAlarmActions actions { state, texts, window, list, printer };
    DisableList disableList { state };
    DeviceEventProcessor devices { state, texts, view, disableList, printer };
    SystemEventProcessor system { state, link, texts, view, actions, sounds, printer, disableList };
    EventDispatch dispatch { state, texts, view, system, devices, clock };
    ConfirmGate gate { state, [this] { return clock.now(); } };
    ConnectionWatch watch { state, link, texts, view, gate, clock };
    int recounts = 0;
    std::vector<QString> boxes;
    qor::MessageBoxHandler oldHandler;
};

} // namespace dispatchtest
