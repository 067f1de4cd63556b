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

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace alarmpath;
using namespace std::chrono_literals;

namespace {

// Whether the client's queue holds the end of a login's stream.
bool streamEndQueued(const MonitorState& state)
{
    for (const auto& ev : state.colSysEvents) {
        if (ev && ev->mEventType == SystemEventProcessor::DeviceCount && ev->mValue == 0)
            return true;
    }
    return false;
}

// The disable list as "panel:id", sorted.
QStringList listedIn(const MonitorState& state)
{
    QStringList out;
    for (const auto& e : state.colIsoDevs)
        out << QStringLiteral("%1:%2").arg(e->ControllerID).arg(e->DeviceNumber);
    out.sort();
    return out;
}

// The devices the client shows with any of the bits, placed or on no plan,
// as "panel:id", sorted.
QStringList showingIn(const MonitorState& state, std::int32_t bits)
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

// A monitoring client made and logged in beside the rig's, as its program
// makes one: a monitor started anew.
struct OtherMonitor {
    MonitorState state;
    ModLng texts = ModLng::english();
    ScreenDialogs screen;
    std::unique_ptr<MonitorClient> client;
    bool ended = false;
    bool streamEnds = false;
};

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

    // Runs the event loop until the condition holds, the clients' dispatch
    // pass run every tenth of a second rather than every ten seconds. The
    // end of a login's stream is noted as it reaches a client's queue.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        QElapsedTimer pass;
        pass.start();
        return runUntil(
            [&] {
                streamEnds = streamEnds || streamEndQueued(state);
                if (other)
                    other->streamEnds = other->streamEnds || streamEndQueued(other->state);
                if (pass.elapsed() >= 100) {
                    client->events().dispatch.TimerStatus_Timer();
                    if (other && other->client)
                        other->client->events().dispatch.TimerStatus_Timer();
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

    QStringList listed() const { return listedIn(state); }
    QStringList showing(std::int32_t bits) const { return showingIn(state, bits); }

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

    // A monitor started anew beside the rig's, logged in as the user, once
    // it has loaded the project and its login's stream has ended in it.
    bool startOther(const QString& user, const QString& password)
    {
        other = std::make_unique<OtherMonitor>();
        other->client = startMonitor(
            other->state, other->texts, other->screen, user, password, [this](int) { other->ended = true; });
        return settle(
                   [&] {
                       return other->ended
                           || (other->state.bPrjReady && other->state.bConnected && other->streamEnds
                               && other->state.colSysEvents.isEmpty() && other->state.colDevEvents.isEmpty());
                   },
                   120s)
            && !other->ended;
    }

    // What the panels of the simulator on the serial line hold isolated, as
    // "panel:id" (a group's pattern or a device's id).
    QStringList heldByPanels(int serial)
    {
        const qsizetype from = simOutput(serial).size();
        type("held", serial);
        static const QRegularExpression end(QStringLiteral("^held (\\d+)$"), QRegularExpression::MultilineOption);
        if (!runUntil([&] { return end.match(QString::fromUtf8(simOutput(serial).mid(from))).hasMatch(); }, 30s))
            return { QStringLiteral("(no answer)") };
        QStringList held;
        static const QRegularExpression line(
            QStringLiteral("^isolated (\\d+) (\\S+)"), QRegularExpression::MultilineOption);
        auto it = line.globalMatch(QString::fromUtf8(simOutput(serial).mid(from)));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            held << m.captured(1) + QLatin1Char(':') + m.captured(2);
        }
        return held;
    }

    bool streamEnds = false;
    std::unique_ptr<OtherMonitor> other;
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

namespace {

// The site of a panel network beside a panel of the same type: panels 2
// and 3 (type 160) networked, zones 1-3 on panel 2 and 4-5 on panel 3 across
// the network, reached through panel 2's link on serial line 1; panel 4
// (type 160) alone on line 2, its zones 1-4 numbered like the network's.
// Two more accounts: the api account reads the server's table, "second"
// logs a monitor in beside the operator's.
const QString SecondPassword = QStringLiteral("second-monitor-7");

bool shapeNetworkSite(const AlarmPathRig& rig, const QString& server, QString* error)
{
    const QString name = QStringLiteral("network-site");
    bool shaped = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(server).filePath(QStringLiteral("QorFireSystem.db")));
        shaped = db.open();
        const QString key = QStringLiteral("(select ControllerID from ControllerInfo where ID = %1)");
        const QStringList statements {
            QStringLiteral("delete from deviceinfo where ControllerID in (select ControllerID from ControllerInfo "
                           "where ID not in (2, 3, 4))"),
            QStringLiteral("delete from zoneinfo where ControllerID in (select ControllerID from ControllerInfo "
                           "where ID not in (2, 3, 4))"),
            QStringLiteral("delete from ControllerInfo where ID not in (2, 3, 4)"),
            QStringLiteral("delete from deviceinfo where ControllerID = %1 and ZoneNumber > 3").arg(key.arg(2)),
            QStringLiteral("delete from zoneinfo where ControllerID = %1 and ZoneNumber > 3").arg(key.arg(2)),
            QStringLiteral("delete from deviceinfo where ControllerID = %1 and ZoneNumber > 2").arg(key.arg(3)),
            QStringLiteral("delete from zoneinfo where ControllerID = %1 and ZoneNumber > 2").arg(key.arg(3)),
            QStringLiteral("update ControllerInfo set StartZone = 4 where ID = 3"),
            QStringLiteral("update ControllerInfo set ControllerType = 160, Net = 0 where ID = 4"),
        };
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (shaped && !query.exec(statement)) {
                *error = statement + QStringLiteral(": ") + query.lastError().text();
                shaped = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!shaped)
        return false;

    QFile password(QDir(server).filePath(QStringLiteral("second.txt")));
    if (!password.open(QIODevice::WriteOnly) || password.write(SecondPassword.toUtf8() + '\n') < 0)
        return false;
    password.close();
    const QString home = QStringLiteral("--home");
    const std::vector<QStringList> changes {
        { home, server, QStringLiteral("--remove-link"), QStringLiteral("1") },
        { home, server, QStringLiteral("--link"), QStringLiteral("2"), QStringLiteral("--port"), QStringLiteral("1"),
            QStringLiteral("--type"), QStringLiteral("160") },
        { home, server, QStringLiteral("--link"), QStringLiteral("4"), QStringLiteral("--port"), QStringLiteral("2"),
            QStringLiteral("--type"), QStringLiteral("160") },
        { home, server, QStringLiteral("--user"), QStringLiteral("second"), QStringLiteral("--kind"),
            QStringLiteral("Local"), QStringLiteral("--password-file"), password.fileName() },
    };
    for (const QStringList& change : changes) {
        if (!rig.run(QStringLiteral("qor-server-account"), change, error))
            return false;
    }
    return true;
}

// One group event of a panel and what every view shows after it: the
// disable list ("panel:pattern") and the isolated devices, by "panel:zone"
// (the zone's detectors, device types up to 11), "panel:zone+" (every
// device of the zone but its sounders) or "panel:all" (every device of the
// panel).
struct NetworkStep {
    QString what;
    int panel;
    QByteArray event; // code, value and pattern, as the simulator takes them
    QStringList listed;
    QStringList isolated;
};

// A network's group events as an operator met them, with the network's panels
// `a` and `b` in the roles of panels 3 and 2 (and the other way round);
// panel 4 holds its zone 4 isolated throughout.
std::vector<NetworkStep> networkSteps(int a, int b)
{
    const QString own = QStringLiteral("4:004*****");
    const QString ownZone = QStringLiteral("4:004");
    const auto entry = [](int panel, const char* pattern) { return QStringLiteral("%1:%2").arg(panel).arg(pattern); };
    return {
        { QStringLiteral("panel %1 isolates network zone 4").arg(a), a, "0x201 0 004*****",
            { entry(a, "004*****"), own }, { QStringLiteral("3:004"), ownZone } },
        { QStringLiteral("panel %1 releases network zone 4").arg(b), b, "0x401 0 004*****", { own }, { ownZone } },
        { QStringLiteral("panel %1 isolates every device of the network").arg(b), b, "0x200 0 ********",
            { entry(b, "********"), own }, { QStringLiteral("2:all"), QStringLiteral("3:all"), ownZone } },
        { QStringLiteral("panel %1 releases every device").arg(a), a, "0x400 0 ********", { own }, { ownZone } },
        // The zone isolated whole and released as a zone: the release ends
        // the isolation, which lets go of the zone's modules too.
        { QStringLiteral("panel %1 isolates network zone 4 whole").arg(a), a, "0x200 0 004*****",
            { entry(a, "004*****"), own }, { QStringLiteral("3:004+"), ownZone } },
        { QStringLiteral("panel %1 releases network zone 4 as a zone").arg(b), b, "0x401 0 004*****", { own },
            { ownZone } },
    };
}

// The placed devices the step's "panel:zone" and "panel:all" name.
QStringList devicesNamed(const MonitorState& state, const QStringList& named)
{
    QStringList out;
    for (const auto& dev : state.colDevices) {
        const QString id = DisableList::DeviceId(*dev);
        const QString panel = QString::number(dev->ControllerID);
        const QString zone = panel + QLatin1Char(':') + id.left(3);
        if (named.contains(panel + QStringLiteral(":all")) || (dev->DeviceTypeID <= 11 && named.contains(zone))
            || (dev->DeviceTypeID != DisableList::SounderType && named.contains(zone + QLatin1Char('+'))))
            out << panel + QLatin1Char(':') + id;
    }
    out.sort();
    return out;
}

} // namespace

// A panel network's group events, from either of its panels, through the
// real programs: after every event the monitor that stayed connected, a
// monitor started anew, the server's table and the simulated panels hold
// the same isolations; each monitor shows the same devices isolated and
// counts the same. Panel 4, alone with a zone numbered like the network's,
// keeps its own zone isolated through all of it. A zone isolated whole and
// released as a zone frees its modules as well as its detectors.
TEST(IsolationPath, ANetworksGroupEventsShowTheSameInEveryMonitorAndAsThePanelsHoldThem)
{
    IsolationRig rig(qortest::binDir());
    rig.lines = 2;
    rig.prepareSite = [&rig](const QString& server, QString* error) { return shapeNetworkSite(rig, server, error); };
    QString error;
    ASSERT_TRUE(rig.begin(&error)) << error.toStdString();
    ASSERT_TRUE(rig.settle([&] { return rig.simOutput(2).contains("session started"); }, 120s))
        << rig.simOutput(2).toStdString();
    EXPECT_EQ(rig.state.netPanels, (std::set<std::int16_t> { 2, 3 }));
    ASSERT_FALSE(devicesNamed(rig.state, { QStringLiteral("3:004") }).isEmpty()) << "no detector in network zone 4";
    ASSERT_FALSE(devicesNamed(rig.state, { QStringLiteral("4:004") }).isEmpty()) << "no detector in panel 4's zone 4";
    // The modules a zone's whole isolation holds beside its detectors.
    for (const QString& zone : { QStringLiteral("3:004"), QStringLiteral("4:004") }) {
        ASSERT_GT(devicesNamed(rig.state, { zone + QLatin1Char('+') }).size(), devicesNamed(rig.state, { zone }).size())
            << "no module in " << zone.toStdString();
    }

    const auto check = [&](const QStringList& listed, const QStringList& isolatedNamed) {
        QStringList expected = listed;
        expected.sort();
        const QStringList isolated = devicesNamed(rig.state, isolatedNamed);
        const auto shown = [&] {
            return rig.listed() == expected && rig.showing(DeviceEventProcessor::Disabled) == isolated
                && rig.state.colDevEvents.isEmpty();
        };
        EXPECT_TRUE(rig.settle(shown, 60s)) << text(rig.listed()) << " / " << text(rig.showing(0x200));
        EXPECT_EQ(int(rig.state.counts.nIsoCount), int(expected.size()));

        // What the panels hold.
        QStringList held = rig.heldByPanels(1) + rig.heldByPanels(2);
        held.sort();
        EXPECT_EQ(text(held), text(expected)) << "the simulated panels";
        // What the server tells a login.
        const auto table = rig.table();
        ASSERT_TRUE(table);
        EXPECT_EQ(text(table->isolations()), text(expected)) << "the server's table";
        // A monitor started anew.
        ASSERT_TRUE(rig.startOther(QStringLiteral("second"), SecondPassword)) << "the second monitor";
        EXPECT_EQ(text(listedIn(rig.other->state)), text(expected)) << "the monitor started anew";
        EXPECT_EQ(text(showingIn(rig.other->state, DeviceEventProcessor::Disabled)), text(isolated))
            << "the monitor started anew";
        EXPECT_EQ(int(rig.other->state.counts.nIsoCount), int(expected.size())) << "the monitor started anew";
        rig.other.reset();
    };

    rig.type("event 4 0x201 0 004*****", 2);
    check({ QStringLiteral("4:004*****") }, { QStringLiteral("4:004") });
    for (const auto& [a, b] : { std::pair { 3, 2 }, std::pair { 2, 3 } }) {
        for (const NetworkStep& step : networkSteps(a, b)) {
            SCOPED_TRACE(step.what.toStdString());
            rig.type("event " + QByteArray::number(step.panel) + ' ' + step.event, 1);
            check(step.listed, step.isolated);
        }
    }
    // Panel 4 alone: its zone isolated whole in place of its detectors, then
    // released as a zone.
    rig.type("event 4 0x200 0 004*****", 2);
    check({ QStringLiteral("4:004*****") }, { QStringLiteral("4:004+") });
    rig.type("event 4 0x401 0 004*****", 2);
    check({}, {});
}
