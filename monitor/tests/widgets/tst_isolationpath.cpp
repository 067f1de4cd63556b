// What the monitoring client shows of isolations and alarms, against the
// server's table as a login of its own reads it, on the real programs:
// QorPanelSim, QorFireServer and the monitor's composition logged in
// through the real control.

#include "AlarmPathRig.h"
#include "ServerTable.h"

#include "ClsStarDev.h"
#include "ConnectionWatch.h"
#include "DisableList.h"
#include "EventPath.h"
#include "FrmMsgBox.h"
#include "MainDialogs.h"
#include "MonitorEvents.h"
#include "SystemEventProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace alarmpath;
using namespace std::chrono_literals;

namespace {

class IsolationRig : public AlarmPathRig
{
public:
    using AlarmPathRig::AlarmPathRig;

    // Starts the programs, then waits for the client's start-up clear, after
    // which the panel has told its state.
    bool begin(QString* error)
    {
        if (!start(error))
            return false;
        if (apiPassword.isEmpty()) {
            *error = QStringLiteral("no password of the api account");
            return false;
        }
        runUntil([&] { return simOut.contains("< clear"); }, 120s);
        return true;
    }

    // Runs the event loop until the condition holds, the client's dispatch
    // pass run every tenth of a second rather than every ten seconds. The
    // end of a login's stream is noted as it reaches the client's queue.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        QElapsedTimer pass;
        pass.start();
        return runUntil(
            [&] {
                for (const auto& ev : state.colSysEvents) {
                    if (ev && ev->mEventType == SystemEventProcessor::DeviceCount && ev->mValue == 0)
                        streamEnds = true;
                }
                if (pass.elapsed() >= 100) {
                    client->events().dispatch.TimerStatus_Timer();
                    pass.restart();
                }
                return done();
            },
            limit);
    }

    // Whether the message log holds the line.
    bool told(const QString& line) const
    {
        const FrmMsgBox* box = client->dialogs().msgBox();
        return box && box->text().contains(line);
    }

    // The disable list as "panel:id", sorted.
    QStringList listed() const
    {
        QStringList out;
        for (const auto& e : state.colIsoDevs)
            out << QStringLiteral("%1:%2").arg(e->ControllerID).arg(e->DeviceNumber);
        out.sort();
        return out;
    }

    // The devices the client shows with any of the bits, placed or on no
    // plan, as "panel:id", sorted.
    QStringList showing(std::int32_t bits) const
    {
        QStringList out;
        for (const auto& dev : state.colDevices) {
            if (dev->stat & bits)
                out << QStringLiteral("%1:%2").arg(dev->ControllerID).arg(DisableList::DeviceId(*dev));
        }
        for (const auto& ev : state.colOtherEvents) {
            if (ev->mStatus & bits)
                out << QStringLiteral("%1:%2").arg(ev->mControllerID).arg(ev->mDeviceNumber);
        }
        out.sort();
        return out;
    }

    std::optional<ServerTable> table() { return readServerTable(serverPort, QStringLiteral("api"), apiPassword, 60s); }

    // Logs the monitor out and in again, and waits until its new login's
    // stream has ended in it.
    bool logInAgain()
    {
        client->link().FireApi().DisConnectToServer();
        if (!settle([&] { return !state.bConnected; }, 60s))
            return false;
        streamEnds = false;
        client->link().FireApi().ConnectToServer(state.strCurServer, state.strCurUser, state.strCurPasswd);
        return settle([&] { return state.bConnected && streamEnds && state.colSysEvents.isEmpty(); }, 120s);
    }

    bool streamEnds = false;
};

// Detectors of panel 1 by zone.
std::map<QString, QStringList> zonesOf(const QStringList& detectors)
{
    std::map<QString, QStringList> zones;
    for (const QString& id : detectors)
        zones[id.left(3)] << id;
    return zones;
}

std::string text(const QStringList& list)
{
    return list.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// A device isolated on its own inside a zone that is isolated and released,
// then isolated again and told again by a login: after each step the
// monitor lists what the server's table holds, the device's own entry
// beside the zone's, and counts it so; the device stays isolated until its
// own release.
TEST(IsolationPath, ADeviceIsolatedOnItsOwnStaysSoThroughItsZonesIsolationAndRelease)
{
    IsolationRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.begin(&error)) << error.toStdString();

    QString own, other;
    for (const auto& [zone, ids] : zonesOf(rig.detectors(1))) {
        if (ids.size() >= 2) {
            own = ids.at(0);
            other = ids.at(1);
            break;
        }
    }
    ASSERT_FALSE(own.isEmpty()) << "no zone of panel 1 with two detectors";
    const QString zone = own.left(3) + QStringLiteral("*****");
    const auto ownDevice = rig.device(own);
    const auto otherDevice = rig.device(other);
    ASSERT_TRUE(ownDevice && otherDevice);

    struct Step {
        const char* what;
        QByteArray typed; // into the panel; empty for a login again
        QStringList listed;
        bool otherIsolated;
    };
    const QString ownEntry = QStringLiteral("1:") + own;
    const QString zoneEntry = QStringLiteral("1:") + zone;
    const std::vector<Step> steps {
        { "the device on its own", "isolate 1 " + own.toLatin1(), { ownEntry }, false },
        { "its zone", "event 1 0x201 0 " + zone.toLatin1(), { ownEntry, zoneEntry }, true },
        { "the zone released", "event 1 0x401 0 " + zone.toLatin1(), { ownEntry }, false },
        { "a login again", {}, { ownEntry }, false },
        { "the zone again", "event 1 0x201 0 " + zone.toLatin1(), { ownEntry, zoneEntry }, true },
        { "a login again, the zone told after the device", {}, { ownEntry, zoneEntry }, true },
        { "the zone released again", "event 1 0x401 0 " + zone.toLatin1(), { ownEntry }, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QStringList expected = step.listed;
        expected.sort();
        if (step.typed.isEmpty()) {
            ASSERT_TRUE(rig.logInAgain()) << "connected " << rig.state.bConnected;
        } else {
            rig.type(step.typed);
        }
        // The client's list becomes the step's, and stays the server's.
        EXPECT_TRUE(rig.settle([&] { return rig.listed() == expected && rig.state.colDevEvents.isEmpty(); }, 60s))
            << text(rig.listed());
        const auto table = rig.table();
        ASSERT_TRUE(table);
        EXPECT_EQ(text(table->isolations()), text(expected));
        EXPECT_EQ(text(rig.listed()), text(table->isolations()));
        EXPECT_EQ(int(rig.state.counts.nIsoCount), int(table->isolations().size()));
        EXPECT_TRUE(ownDevice->stat & DeviceEventProcessor::Disabled);
        EXPECT_FALSE(ownDevice->bIsStar);
        EXPECT_EQ(bool(otherDevice->stat & DeviceEventProcessor::Disabled), step.otherIsolated);
    }

    rig.type("release 1 " + own.toLatin1());
    EXPECT_TRUE(rig.settle([&] { return rig.listed().isEmpty(); }, 60s)) << text(rig.listed());
    EXPECT_FALSE(ownDevice->stat & DeviceEventProcessor::Disabled);
    EXPECT_EQ(rig.state.counts.nIsoCount, 0);
}

// A monitor logs in while the server, started again, is still learning the
// panel (the panel holds back its answer to the server's clear). Meanwhile
// the alarms it holds stand and so does the zone isolation: the stream of
// a panel not yet known ends nothing, and the operator is told that what is
// shown may be over. Once the panel has told its conditions the monitor
// shows exactly the server's table: the fire reset and the fault restored
// while it was away are over, the zone still isolated; the operator is told
// so.
TEST(IsolationPath, ALoginDuringTheRelearningEndsWithTheServersTable)
{
    IsolationRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.begin(&error)) << error.toStdString();

    const auto zones = zonesOf(rig.detectors(1));
    ASSERT_GE(zones.size(), 3u);
    auto zone = zones.begin();
    const QString fire = (zone++)->second.at(0);
    const QString fault = (zone++)->second.at(0);
    const QString isolated = zone->first + QStringLiteral("*****");
    const QString zoneEntry = QStringLiteral("1:") + isolated;
    rig.type(
        "fire 1 " + fire.toLatin1() + "\nfault 1 " + fault.toLatin1() + "\nevent 1 0x201 0 " + isolated.toLatin1());
    ASSERT_TRUE(rig.settle(
        [&] {
            return rig.showing(DeviceEventProcessor::Fire) == QStringList { QStringLiteral("1:") + fire }
            && rig.showing(DeviceEventProcessor::Fault) == QStringList { QStringLiteral("1:") + fault }
            && rig.listed() == QStringList { zoneEntry };
        },
        90s))
        << text(rig.showing(DeviceEventProcessor::Fire)) << " / " << text(rig.listed());

    // Away: the panel is reset and the fault restored; the server is killed
    // and started again, and its clear goes unanswered.
    rig.client->link().FireApi().DisConnectToServer();
    ASSERT_TRUE(rig.settle([&] { return !rig.state.bConnected; }, 60s));
    rig.type("reset 1\nrestore 1 " + fault.toLatin1());
    ASSERT_TRUE(rig.settle(
        [&] {
            const auto table = rig.table();
            return table && table->count(DeviceEventProcessor::Fire | DeviceEventProcessor::Fault) == 0;
        },
        90s));
    rig.type("answer clear 6");
    ASSERT_TRUE(runUntil([&] { return rig.simOut.contains("answer clear 6"); }, 30s));
    const qsizetype simAt = rig.simOut.size();
    ASSERT_TRUE(rig.restartServer()) << rig.serverErr.toStdString();
    ASSERT_TRUE(runUntil([&] { return rig.simOut.mid(simAt).contains("clear 1: told to stay silent"); }, 90s))
        << rig.simOut.mid(simAt).toStdString();

    // The login during the learning: its stream, whatever it brings, ends
    // neither the zone nor an alarm the server has not learned are over.
    rig.streamEnds = false;
    rig.client->link().FireApi().ConnectToServer(rig.state.strCurServer, rig.state.strCurUser, rig.state.strCurPasswd);
    ASSERT_TRUE(rig.settle([&] { return rig.state.bConnected; }, 60s));
    bool zoneKept = true;
    rig.settle(
        [&] {
            zoneKept = zoneKept && rig.listed().contains(zoneEntry);
            return rig.streamEnds && rig.state.colSysEvents.isEmpty();
        },
        15s);
    EXPECT_TRUE(zoneKept) << "the zone went while the panel was being learned";
    EXPECT_FALSE(rig.simOut.mid(simAt).contains("clear 1: accepted")) << "the learning is over already";
    EXPECT_EQ(text(rig.showing(DeviceEventProcessor::Fire)), text({ QStringLiteral("1:") + fire }));
    // Held for as long as the panel keeps its answer back, the monitor shows
    // the fire that is over: the operator is told that what is shown may
    // have ended meanwhile.
    EXPECT_TRUE(rig.settle([&] { return rig.told(ConnectionWatch::StreamOpenText); }, 90s))
        << "the operator was not told that the state shown is not yet the server's";
    EXPECT_FALSE(rig.told(ConnectionWatch::StreamEndedText));
    EXPECT_FALSE(rig.simOut.mid(simAt).contains("clear 1: accepted")) << "the learning is over already";

    // The panel answers: it tells the zone, nothing else.
    rig.type("answer clear 0");
    const auto same = [&] {
        return rig.showing(DeviceEventProcessor::Fire).isEmpty() && rig.showing(DeviceEventProcessor::Fault).isEmpty()
            && rig.listed() == QStringList { zoneEntry } && rig.state.colDevEvents.isEmpty();
    };
    EXPECT_TRUE(rig.settle(same, 90s)) << "fire " << text(rig.showing(DeviceEventProcessor::Fire)) << ", fault "
                                       << text(rig.showing(DeviceEventProcessor::Fault)) << ", listed "
                                       << text(rig.listed());
    const auto table = rig.table();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->count(DeviceEventProcessor::Fire | DeviceEventProcessor::Fault), 0);
    EXPECT_EQ(text(table->isolations()), text({ zoneEntry }));
    EXPECT_EQ(text(rig.listed()), text(table->isolations()));
    EXPECT_EQ(rig.state.counts.nFireCount, 0);
    EXPECT_EQ(rig.state.counts.nFaultCount, 0);
    EXPECT_EQ(rig.state.counts.nOtherCount, 0);
    EXPECT_EQ(rig.state.counts.nIsoCount, 1);
    // The state shown can match the server's before the stream's end has
    // come: its end is told when it comes.
    EXPECT_TRUE(rig.settle([&] { return rig.told(ConnectionWatch::StreamEndedText); }, 60s));
}
