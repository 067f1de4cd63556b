// A fire typed into the simulated panel, through the driver plugin, the
// server program and the control, ends in the monitoring client as the
// device's fire state and as its printed line.

#include "AlarmPathRig.h"

#include "AlarmDisplay.h"
#include "AlarmSounds.h"
#include "ClsStarDev.h"
#include "DisableList.h"
#include "FrmExceptionInfo.h"
#include "MessageBox.h"
#include "MessageIds.h"

#include <QTreeWidget>

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace alarmpath;

TEST(AlarmPath, AFireTypedIntoThePanelIsTheDevicesStateInTheMonitorAndItsPrintedLine)
{
    AlarmPathRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.start(&error)) << error.toStdString();

    const QStringList detectors = rig.panelOneDetectors();
    ASSERT_GE(detectors.size(), 2);
    const QString id = detectors.at(1);
    const auto dev = rig.device(id);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(rig.inFire(id));
    const QString other = detectors.at(0);

    rig.type("fire 1 " + id.toLatin1());
    // The printed line: the event word, panel, device, place and time.
    const QRegularExpression line(
        QStringLiteral("^FIRE-FACP:1-Devicenumber:%1-%2-\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")
            .arg(id, QRegularExpression::escape(dev->Mark)),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(runUntil([&] { return rig.inFire(id) && line.match(QString::fromUtf8(rig.printed())).hasMatch(); },
        std::chrono::seconds(90)))
        << "state " << dev->stat << "\nprinted:\n"
        << rig.printed().toStdString() << "\npanel:\n"
        << rig.simOut.toStdString() << "\nserver:\n"
        << rig.serverErr.toStdString();
    // Only the device that fired is in fire.
    EXPECT_FALSE(rig.inFire(other));
    EXPECT_FALSE(rig.printed().contains(("Devicenumber:" + other).toLatin1()));
}

namespace {

// The boxes of the whole process, the control's included, go to a handler
// for the scope's life.
class BoxScope
{
public:
    explicit BoxScope(qor::MessageBoxHandler handler)
        : m_saved(qor::setMessageBoxHandler(std::move(handler)))
    {
    }
    ~BoxScope() { qor::setMessageBoxHandler(m_saved); }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

private:
    qor::MessageBoxHandler m_saved;
};

} // namespace

// A text that the server's operator sends to all users, and a fire just
// after it: the fire is the device's state, in the abnormal-state list and
// on paper while the text still stands unanswered.
TEST(AlarmPath, AFireAfterAServersTextIsShownWhileTheTextStandsUnanswered)
{
    AlarmPathRig rig(qortest::binDir());
    rig.relay = std::make_unique<ServerRelay>();
    QString error;
    ASSERT_TRUE(rig.start(&error)) << error.toStdString();
    const QString id = rig.panelOneDetectors().value(0);
    ASSERT_FALSE(id.isEmpty());
    const auto dev = rig.device(id);
    ASSERT_TRUE(dev);

    // The operator clicks OK half a minute after the text came. A box that
    // waits for the click runs the event loop until then, as a modal box
    // does; one that does not wait stands open, unanswered, to the end.
    struct Box {
        QString text;
        unsigned type;
        bool fireBefore;
    };
    std::vector<Box> boxes;
    bool clicked = false;
    const BoxScope scope([&](const QString& text, const QString&, unsigned type) {
        boxes.push_back({ text, type, rig.inFire(id) });
        if (!(type & qor::MB_MODELESS)) {
            runUntil([] { return false; }, std::chrono::seconds(30));
            clicked = true;
        }
        return qor::IDOK;
    });

    CNetMessage text(qor::proto::MSG_TEXT);
    text.AddValue(QStringLiteral("Evacuation drill in building B at 10:00"));
    ASSERT_TRUE(rig.relay->sendToClient(text));
    rig.type("fire 1 " + id.toLatin1());

    const QRegularExpression line(
        QStringLiteral("^FIRE-FACP:1-Devicenumber:%1-").arg(id), QRegularExpression::MultilineOption);
    const auto listed = [&] {
        const FrmExceptionInfo* list = rig.client->listWindow();
        if (!list || !list->isVisible())
            return false;
        for (int i = 0; i < list->list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->list()->topLevelItem(i);
            for (int c = 0; c < row->columnCount(); ++c)
                if (row->text(c).contains(dev->DeviceNumber))
                    return true;
        }
        return false;
    };
    const auto shown
        = [&] { return rig.inFire(id) && listed() && line.match(QString::fromUtf8(rig.printed())).hasMatch(); };
    ASSERT_TRUE(runUntil(shown, std::chrono::seconds(90)))
        << "state " << dev->stat << ", listed " << listed() << "\nprinted:\n"
        << rig.printed().toStdString();
    EXPECT_FALSE(clicked) << "the fire waited for the text's OK";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Evacuation drill in building B at 10:00"));
    EXPECT_FALSE(boxes.at(0).fireBefore) << "the text came first";
}

// Resets among standing fires, the server sending its whole table again
// after each: a fire that came before a panel's reset is printed before the
// reset's line and never after it, and another panel's standing fire is not
// printed, sounded or shown again.
TEST(AlarmPath, AResetAmongStandingFiresRepeatsNothingAndLeavesTheOtherPanelAsItWas)
{
    AlarmPathRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.start(&error)) << error.toStdString();
    // The client's start-up clear comes first; the panel tells its alarms again.
    runUntil([&] { return rig.simOut.contains("< clear"); }, std::chrono::seconds(120));

    const QStringList one = rig.detectors(1);
    const QStringList four = rig.detectors(4);
    ASSERT_GE(one.size(), 2) << rig.state.colDevices.Count() << " devices, " << rig.state.colZones.Count()
                             << " zones, ready " << rig.state.bPrjReady << ", ended " << rig.ended;
    ASSERT_GE(four.size(), 1);
    const auto lineOf = [](int panel, const QString& id) {
        return "FIRE-FACP:" + QByteArray::number(panel) + "-Devicenumber:" + id.toLatin1() + '-';
    };
    rig.type("fire 4 " + four.at(0).toLatin1());
    ASSERT_TRUE(runUntil([&] { return rig.printed().contains(lineOf(4, four.at(0))); }, std::chrono::seconds(90)))
        << rig.printed().toStdString();
    ASSERT_TRUE(rig.inFire(four.at(0), 4));
    rig.client->alarms().sounds().Silence();

    // A fire on panel 1 and, before the client's next pass, its reset.
    const qsizetype paperAt = rig.printed().size();
    rig.type("fire 1 " + one.at(0).toLatin1() + "\nreset 1");
    const QByteArray resetLine = "FACP: 1 has been reseted";
    ASSERT_TRUE(runUntil([&] { return rig.printed().mid(paperAt).contains(resetLine); }, std::chrono::seconds(90)));
    // The server's table and the client's pass after it.
    runUntil([] { return false; }, std::chrono::seconds(25));
    QByteArray paper = rig.printed().mid(paperAt);
    const qsizetype fire = paper.indexOf(lineOf(1, one.at(0)));
    EXPECT_GE(fire, 0) << paper.toStdString();
    EXPECT_LT(fire, paper.indexOf(resetLine)) << paper.toStdString();
    EXPECT_EQ(paper.count(lineOf(1, one.at(0))), 1) << paper.toStdString();
    EXPECT_FALSE(rig.inFire(one.at(0)));
    EXPECT_FALSE(paper.contains(lineOf(4, four.at(0)))) << "printed again:\n" << paper.toStdString();
    EXPECT_TRUE(rig.inFire(four.at(0), 4));

    // Another reset of panel 1 alone: panel 4's fire stays silenced and the
    // view stays where it was.
    rig.client->alarms().sounds().Silence();
    const auto shown = rig.state.curZone;
    const qsizetype secondAt = rig.printed().size();
    rig.type("reset 1");
    ASSERT_TRUE(runUntil([&] { return rig.printed().mid(secondAt).contains(resetLine); }, std::chrono::seconds(90)));
    runUntil([] { return false; }, std::chrono::seconds(25));
    paper = rig.printed().mid(secondAt);
    EXPECT_FALSE(paper.contains("FIRE-")) << paper.toStdString();
    EXPECT_TRUE(rig.state.m_bmute);
    EXPECT_TRUE(rig.state.m_soundfile.isEmpty());
    EXPECT_EQ(rig.state.curZone, shown);
    EXPECT_TRUE(rig.inFire(four.at(0), 4));
}

// What the client keeps of the panel's isolations, against the real server
// and panel: after a login again within the run it holds what the panel
// holds (a zone released while it was away is over, a zone still isolated
// is told again), and after Synchron Disable the panel tells its
// isolations, zones too, again and they are listed again.
TEST(AlarmPath, TheDisableListIsWhatThePanelHoldsAfterALoginAgainAndAClear)
{
    AlarmPathRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.start(&error)) << error.toStdString();
    runUntil([&] { return rig.simOut.contains("< clear"); }, std::chrono::seconds(120));

    // Three zones of panel 1: one released while the client is away, one
    // that stays isolated, and one with a device isolated on its own.
    QStringList zones;
    QString single;
    for (const QString& id : rig.detectors(1)) {
        if (!zones.contains(id.left(3))) {
            zones << id.left(3);
            single = id;
        }
    }
    ASSERT_GE(zones.size(), 3);
    const QString released = zones.at(0) + QStringLiteral("*****");
    const QString kept = zones.at(1) + QStringLiteral("*****");
    const auto entries = [&] {
        QStringList out;
        for (const auto& e : rig.state.colIsoDevs)
            out << QStringLiteral("%1:%2").arg(e->ControllerID).arg(e->DeviceNumber);
        out.sort();
        return out;
    };
    const auto waitFor = [&](QStringList expected) {
        expected.sort();
        return runUntil([&] { return entries() == expected; }, std::chrono::seconds(60));
    };
    rig.type("event 1 0x201 0 " + released.toLatin1() + "\nevent 1 0x201 0 " + kept.toLatin1() + "\nisolate 1 "
        + single.toLatin1());
    const QStringList all { "1:" + single, "1:" + kept, "1:" + released };
    ASSERT_TRUE(waitFor(all)) << entries().join(' ').toStdString();
    const auto inKept = rig.device(rig.detectors(1).filter(QRegularExpression("^" + zones.at(1))).first());
    ASSERT_TRUE(inKept);
    EXPECT_TRUE(inKept->stat & DeviceEventProcessor::Disabled);

    // Away: the panel releases the first zone.
    rig.client->link().FireApi().DisConnectToServer();
    rig.type("event 1 0x401 0 " + released.toLatin1());
    ASSERT_TRUE(runUntil([&] { return rig.simOut.contains("event 1 1025"); }, std::chrono::seconds(30)));
    runUntil([] { return false; }, std::chrono::seconds(3));
    const qsizetype paperAt = rig.printed().size();
    rig.client->link().FireApi().ConnectToServer(rig.state.strCurServer, rig.state.strCurUser, rig.state.strCurPasswd);
    EXPECT_TRUE(waitFor({ "1:" + single, "1:" + kept })) << entries().join(' ').toStdString();
    EXPECT_TRUE(inKept->stat & DeviceEventProcessor::Disabled);
    // Nothing was released or isolated on the way.
    runUntil([] { return false; }, std::chrono::seconds(12));
    EXPECT_FALSE(rig.printed().mid(paperAt).contains("RELEASE-")) << rig.printed().mid(paperAt).toStdString();
    QStringList standing { "1:" + single, "1:" + kept };
    standing.sort();
    EXPECT_EQ(entries(), standing);

    // Synchron Disable: the panel's entries go, the panel tells them again.
    rig.client->disables().RemoveCleared(rig.client->disables().EntriesOf(1));
    rig.client->link().FireApi().ClearController(1);
    EXPECT_TRUE(waitFor({ "1:" + single, "1:" + kept })) << entries().join(' ').toStdString();
    EXPECT_TRUE(inKept->stat & DeviceEventProcessor::Disabled);
}
