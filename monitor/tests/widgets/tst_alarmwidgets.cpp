/*
 * Tests the monitoring client's widgets on their own: the exception list window driven by its
 * logic class, the zone tree's colours, the lamp strip, the sound player, WAV reading and the
 * looping sample source. A fixture builds a small project with a recording main window and a zone
 * tree logic over it. Tests place devices with a status and a time, call the logic as the client's
 * dispatch would, and check texts, row order, visibility and colours. The wave tests build RIFF
 * bytes in memory with little-endian helpers, write them to a temporary file and check which ones
 * ReadWaveFile accepts and what samples it returns.
 */
#include "../AlarmFixture.h"
#include "AlarmLamps.h"
#include "FrmExceptionInfo.h"
#include "FrmExceptionInfoLogic.h"
#include "MonitorLanguage.h"
#include "QtAlarmSoundPlayer.h"
#include "ZoneTreeWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::kTexts;
using alarmtest::RecordingWindow;

namespace {

// A list window without a main window to place it over: it stays where the
// system put it.
bool whereTheSystemPutsIt(QWidget&)
{
    return true;
}

QStringList tabTexts(const QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

// Texts of one column in the list's current row order, so a comparison also checks the sorting.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// Members are built in declaration order, and that order is needed: the window takes the project's
// state, and the tree logic takes the state, the window and the tree widget declared before it.
class AlarmWidgets : public ::testing::Test
{
protected:
    // The status is set after placing, so the device counts under whatever status the test gives
    // it the next time the logic recounts.
    std::shared_ptr<ClsDevice> device(
        const std::shared_ptr<ClsZone>& zone, const char* number, int stat, const char* time)
    {
        auto d = project.place(zone, 2, QString::fromLatin1(number), 1, 0, QString::fromLatin1(time));
        d->stat = stat;
        return d;
    }

    // Project type 0; the six-tab test builds its own type-1 project, window and logic instead of
    // using these.
    AlarmProject project { 0 };
    RecordingWindow window { project.state };
    ZoneTreeWidget treeWidget;
    ZoneTreeLogic tree { project.state, window, treeWidget };
};

} // namespace

TEST_F(AlarmWidgets, ListWindowPopsUpWithItsTabsAndSortsNewestFirst)
{
    auto z1 = project.addZone(QStringLiteral("Z1"));
    auto z2 = project.addZone(QStringLiteral("Z2"));
    // Three devices get 0x100 and one gets 0x10, matching the expected tab captions "FIRE (1)" and
    // "FAULT (3)"; the times are out of order so that the sorting has work to do.
    device(z1, "001001", 0x100, "2026-03-01 08:00:00");
    device(z2, "002001", 0x100, "2026-03-01 09:30:00");
    device(z1, "001002", 0x100, "2026-03-01 09:00:00");
    device(z2, "002002", 0x10, "2026-03-01 07:00:00");
    FrmExceptionInfoLogic logic(project.state, kTexts, window);
    QWidget owner;
    FrmExceptionInfo frm(logic, whereTheSystemPutsIt, &owner);
    EXPECT_FALSE(frm.isVisible());

    logic.SetDeviceEvent(); // as the dispatch does after a batch
    ASSERT_TRUE(frm.isVisible()) << "anything counted shows the list";
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Exception Information"));
    EXPECT_EQ(tabTexts(frm.tabStrip()), (QStringList { "FIRE (1)", "FAULT (3)", " DISABLE ", " ACTION ", "Others " }));
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 0);
    // On the first tab only the device given 0x10 is listed.
    EXPECT_EQ(column(frm.list(), 4), QStringList { "00200201" });
    EXPECT_EQ(frm.list()->headerItem()->text(2), QStringLiteral("FACP ID"));

    frm.tabStrip()->setCurrentIndex(1); // the operator picks "fault"
    // The first column numbers the rows from 001 in display order, not in the order the devices
    // were placed.
    EXPECT_EQ(column(frm.list(), 0), (QStringList { "001", "002", "003" }));
    EXPECT_EQ(
        column(frm.list(), 1), (QStringList { "2026-03-01 09:30:00", "2026-03-01 09:00:00", "2026-03-01 08:00:00" }));
    // Newest first: 002001 at 09:30, then 001002 at 09:00, then 001001 at 08:00.
    EXPECT_EQ(column(frm.list(), 4), (QStringList { "00200101", "00100201", "00100101" }));
    EXPECT_EQ(frm.list()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(frm.list()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A double-click on the second row brings the plan to that device.
    window.calls.clear();
    QTreeWidgetItem* second = frm.list()->topLevelItem(1);
    // After the sort, the second row is 001002 in zone Z1, which is why the plan is expected to
    // switch to Z1 and outline 001002.
    emit frm.list()->itemDoubleClicked(second, 0);
    EXPECT_EQ(window.calls, (QStringList { "uncheckAuto", "SetZone Z1", "ShowBorder 001002" }));

    // Closed by the operator: back with the next recount.
    frm.close();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(logic.isLoaded());
    logic.SetDeviceEvent();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 0) << "a new window starts on its first tab";
}

TEST_F(AlarmWidgets, ListWindowOfProjectType1HasSixTabs)
{
    AlarmProject p1(1);
    auto z = p1.addZone(QStringLiteral("Z1"));
    p1.place(z, 1, QStringLiteral("001001"), 45, 160)->stat = 0x80;
    RecordingWindow w(p1.state);
    FrmExceptionInfoLogic logic(p1.state, kTexts, w);
    FrmExceptionInfo frm(logic, whereTheSystemPutsIt);
    // The expectations show that ShowTab(5) lands on index 4, the fifth tab ("Supervise"), which
    // carries the only count.
    logic.ShowTab(5);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(tabTexts(frm.tabStrip()),
        (QStringList { "FIRE ", "FAULT ", " DISABLE ", " Plant ", " Supervise  (1)", "Others " }));
    EXPECT_EQ(frm.tabStrip()->currentIndex(), 4);
    EXPECT_EQ(column(frm.list(), 4), QStringList { "00100145" });
    EXPECT_EQ(frm.list()->headerItem()->text(2), QStringLiteral("FacpAddress"));
}

TEST_F(AlarmWidgets, ZoneTreeShowsTheNodesInTheirColours)
{
    project.state.strPrjName = QStringLiteral("Site");
    project.addZone(QStringLiteral("Z1"));
    auto z2 = project.addZone(QStringLiteral("Z2"), QStringLiteral("Boiler house"));
    ZoneTreeWidget& widget = treeWidget;
    // The back colour is set before loading so the test can see it on both the widget's base and
    // each zone item: (192, 255, 255).
    tree.SetTreeBackColor(ZoneTreeLogic::NormalColour);
    ASSERT_TRUE(tree.LoadTreeNode());
    ASSERT_EQ(widget.topLevelItemCount(), 1);
    QTreeWidgetItem* root = widget.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Site"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Boiler house"));
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(192, 255, 255));
    EXPECT_EQ(widget.palette().color(QPalette::Base), QColor(192, 255, 255));

    // The zone's cfire flag is set together with the event: with cfire true and 0x10 the node
    // turns red, and with it cleared and 0x100 the node turns yellow.
    z2->cfire = true;
    tree.SetAlarmZone(0x10, z2);
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(255, 0, 0));
    z2->cfire = false;
    tree.SetAlarmZone(0x100, z2);
    EXPECT_EQ(root->child(1)->background(0).color(), QColor(255, 255, 0));
}

TEST_F(AlarmWidgets, LampsColouredShownByProjectTypeAndLabelledWithCounts)
{
    // The lamps and labels are children of a strip that is shown, because a child's isVisible
    // stays false while its parent is hidden, and that would hide the effect of setProjectType.
    QWidget strip;
    AlarmLamps::Labels lamps {};
    AlarmLamps::Labels labels {};
    for (int i = 0; i < AlarmLamps::Count; ++i) {
        lamps[std::size_t(i)] = new QLabel(&strip);
        lamps[std::size_t(i)]->setFixedSize(16, 16);
        labels[std::size_t(i)] = new QLabel(&strip);
    }
    auto* fire = new QLabel(&strip);
    strip.show();
    AlarmLamps shown(lamps, labels, fire);
    auto lamp = [&](AlarmLamp l) { return lamps[std::size_t(l)]; };
    auto label = [&](AlarmLamp l) { return labels[std::size_t(l)]; };

    // The colour values keep red in the low byte: 0x0000FF paints red and 0x00FFFF paints yellow,
    // read at the centre pixel (8, 8) of the 16 by 16 lamp.
    EXPECT_EQ(shown.lampColour(AlarmLamp::Fire), 0x00FF00) << "green at rest";
    shown.setLampColour(AlarmLamp::Fire, 0x0000FF);
    const QImage red = lamp(AlarmLamp::Fire)->pixmap().toImage();
    EXPECT_EQ(QColor(red.pixel(8, 8)), QColor(255, 0, 0));
    shown.setLampColour(AlarmLamp::Fault, 0x00FFFF);
    EXPECT_EQ(QColor(lamp(AlarmLamp::Fault)->pixmap().toImage().pixel(8, 8)), QColor(255, 255, 0));

    struct Case {
        int type;
        std::vector<AlarmLamp> visible;
    };
    const std::vector<Case> cases = {
        { 0, { AlarmLamp::Fire, AlarmLamp::Action, AlarmLamp::Fault, AlarmLamp::Disable } },
        { 1, { AlarmLamp::Fire, AlarmLamp::Plant, AlarmLamp::Supervise, AlarmLamp::Fault, AlarmLamp::Disable } },
    };
    for (const Case& c : cases) {
        shown.setProjectType(c.type);
        for (int i = 0; i < AlarmLamps::Count; ++i) {
            // Every lamp and label not named for the type must be hidden, so a lamp that stays
            // shown by mistake also fails.
            const bool expected = std::find(c.visible.begin(), c.visible.end(), AlarmLamp(i)) != c.visible.end();
            EXPECT_EQ(lamp(AlarmLamp(i))->isVisible(), expected) << c.type << " " << i;
            EXPECT_EQ(label(AlarmLamp(i))->isVisible(), expected) << c.type << " " << i;
        }
    }

    AlarmCounts n;
    n.nFireCount = 2;
    n.nIsoCount = 1;
    // A count appears in its label's caption only where it is set here; Fault and Supervise keep
    // their bare names.
    shown.setCounts(n);
    EXPECT_EQ(label(AlarmLamp::Fire)->text(), QStringLiteral("Fire (2)"));
    EXPECT_EQ(label(AlarmLamp::Disable)->text(), QStringLiteral("Disable (1)"));
    EXPECT_EQ(label(AlarmLamp::Fault)->text(), QStringLiteral("Fault"));
    EXPECT_EQ(label(AlarmLamp::Supervise)->text(), QStringLiteral("Supervise"));

    shown.setFireInfoColour(0x0000FF);
    EXPECT_EQ(fire->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(AlarmWidgets, SoundPlayerTakesAFileAndStopsWithOrWithoutASoundDevice)
{
    // No sound device is required: play records the source and stop clears it whether or not any
    // audio came out.
    QtAlarmSoundPlayer player;
    const QString fire = QDir(qortest::sourceDir()).filePath(QStringLiteral("Data/Fire.wav"));
    player.play(fire);
    EXPECT_EQ(player.source(), fire);
    QApplication::processEvents();
    player.stop();
    EXPECT_TRUE(player.source().isEmpty());
    EXPECT_FALSE(player.isAudible());
    player.play(QStringLiteral("/nonexistent/Fault.wav")); // nothing to play, nothing reported
    EXPECT_EQ(player.source(), QStringLiteral("/nonexistent/Fault.wav"));
    EXPECT_FALSE(player.isAudible());
    player.stop();
}

namespace {

// Little-endian bytes, lowest first: le(16000, 4) gives 0x80 0x3E 0x00 0x00.
QByteArray le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// statedSize lets the header claim a length the body does not have. An odd body gets a zero pad
// byte that the stated size leaves out: "abc" is stated as 3 but takes 4 bytes.
QByteArray chunk(const QByteArray& id, const QByteArray& body, qint64 statedSize = -1)
{
    QByteArray out = id + le(quint32(statedSize < 0 ? body.size() : statedSize), 4) + body;
    if (body.size() % 2)
        out += char(0);
    return out;
}

// The byte rate and block size are derived from the other fields: 2 channels of 16 bits give a
// 4-byte frame and, at 16000 Hz, 64000 bytes a second.
QByteArray fmtChunk(int tag, int channels, int rate, int bits)
{
    const int frame = channels * bits / 8;
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * frame, 4) + le(frame, 2) + le(bits, 2));
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size counts the "WAVE" tag plus all the chunks, but not the eight bytes of the RIFF
    // header itself.
    return "RIFF" + le(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

} // namespace

TEST_F(AlarmWidgets, WaveFilesOfIntegerPcmAreReadWholeAndOthersRefused)
{
    // Six bytes: three 16-bit mono frames, six 8-bit frames, or one and a half stereo 16-bit
    // frames.
    const QByteArray samples("\x01\x02\x03\x04\x05\x06", 6);
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<QAudioFormat::SampleFormat> format; // none: refused
        QByteArray expected;
    };
    // A case with no format must be refused outright. The padded "LIST" chunk checks that the
    // reader skips the pad byte, and the stereo case keeps 4 of the 6 bytes.
    const Case cases[] = {
        { "16-bit mono", riff(fmtChunk(1, 1, 16000, 16) + chunk("data", samples)), QAudioFormat::Int16, samples },
        { "8-bit, an odd-sized chunk before the data",
            riff(fmtChunk(1, 1, 8000, 8) + chunk("LIST", "abc") + chunk("data", samples)), QAudioFormat::UInt8,
            samples },
        { "half a frame at the end is left out", riff(fmtChunk(1, 2, 16000, 16) + chunk("data", samples)),
            QAudioFormat::Int16, samples.left(4) },
        { "float samples", riff(fmtChunk(3, 1, 16000, 32) + chunk("data", samples)), std::nullopt, {} },
        { "24-bit samples", riff(fmtChunk(1, 1, 16000, 24) + chunk("data", samples)), std::nullopt, {} },
        { "no channels", riff(fmtChunk(1, 0, 16000, 16) + chunk("data", samples)), std::nullopt, {} },
        { "data before its format", riff(chunk("data", samples) + fmtChunk(1, 1, 16000, 16)), std::nullopt, {} },
        { "data longer than the file", riff(fmtChunk(1, 1, 16000, 16) + chunk("data", samples, 1000)), std::nullopt,
            {} },
        { "no data", riff(fmtChunk(1, 1, 16000, 16)), std::nullopt, {} },
        { "not a wave file", QByteArray("RIFX....WAVEfmt "), std::nullopt, {} },
        { "cut in its header", riff(fmtChunk(1, 1, 16000, 16)).left(20), std::nullopt, {} },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        // Each case overwrites the same file, so a result cannot come from an earlier case.
        const QString path = dir.filePath(QStringLiteral("sound.wav"));
        ASSERT_TRUE(qortest::writeFile(path, c.file));
        const std::optional<WaveSound> sound = ReadWaveFile(path);
        ASSERT_EQ(sound.has_value(), c.format.has_value()) << c.name;
        if (sound) {
            EXPECT_EQ(sound->format.sampleFormat(), *c.format) << c.name;
            EXPECT_EQ(sound->samples, c.expected) << c.name;
        }
    }
    EXPECT_FALSE(ReadWaveFile(dir.filePath(QStringLiteral("missing.wav"))));

    // The sounds the client ships with.
    for (const char* name : { "Fire", "Fire1", "Fault", "Fault1", "Supervise" }) {
        const auto sound
            = ReadWaveFile(QDir(qortest::sourceDir()).filePath(QStringLiteral("Data/%1.wav").arg(QLatin1String(name))));
        ASSERT_TRUE(sound) << name;
        EXPECT_EQ(sound->format.sampleFormat(), QAudioFormat::Int16) << name;
        EXPECT_EQ(sound->format.channelCount(), 1) << name;
        // For 16-bit mono every frame is two bytes, so more bytes than the sample rate means more
        // than half a second.
        EXPECT_GT(sound->samples.size(), sound->format.sampleRate()) << name << ": at least half a second";
    }
}

TEST_F(AlarmWidgets, TheSoundLoopsWithoutAGap)
{
    // Reads wrap round the three bytes and carry on where the last read stopped: 8 bytes give
    // "abcabcab", and the next 2 start at "c".
    LoopingSamples loop(QByteArray("abc"));
    ASSERT_TRUE(loop.open(QIODevice::ReadOnly));
    EXPECT_EQ(loop.read(8), QByteArray("abcabcab"));
    EXPECT_EQ(loop.read(2), QByteArray("ca"));
    EXPECT_EQ(loop.read(3), QByteArray("bca"));
    // The source never runs dry, so a player reading from it never sees an end.
    EXPECT_GE(loop.bytesAvailable(), 3);
}
