/*
 * Checks that the committed sound files equal what the generator makes, that the wave header
 * fields sit at their expected byte offsets, and that the tones are loud, start and end near
 * silence, and differ by pitch. samplesOf reads samples back from a wave file, and strengthAt
 * measures one frequency with the Goertzel recurrence so the tones can be compared at their
 * pitches.
 */
#include "AlarmTones.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

using namespace qor::soundgen;

namespace {

std::vector<qint16> samplesOf(const QByteArray& wave)
{
    std::vector<qint16> out;
    // Samples begin after the 44-byte header that waveFile writes. The i + 1 bound ignores a
    // trailing odd byte.
    for (qsizetype i = 44; i + 1 < wave.size(); i += 2)
        out.push_back(qFromLittleEndian<qint16>(wave.constData() + i));
    return out;
}

// The strength of one frequency in the samples (Goertzel), per sample.
double strengthAt(const std::vector<qint16>& s, double hz)
{
    // k is 2cos(2π·hz/rate), the coefficient of the Goertzel recurrence that the loop below runs
    // over every sample.
    const double k = 2 * std::cos(2 * M_PI * hz / kSampleRate);
    double s1 = 0, s2 = 0;
    for (const qint16 v : s) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // This gives the magnitude at hz from the last two states. max clamps a tiny negative value
    // caused by rounding, and the division by the count makes tones of different lengths
    // comparable.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / double(s.size());
}

} // namespace

// The sounds in Data/ are what the tool makes: a change of a tone is
// committed together with the files made again.
TEST(SoundGen, CommittedSoundsAreTheToolsOutput)
{
    const QDir data(QDir(qortest::sourceDir()).filePath("Data"));
    for (const auto& tone : alarmTones()) {
        SCOPED_TRACE(tone.file);
        QFile file(data.filePath(QString::fromLatin1(tone.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "make them with: soundgen Data";
        const QByteArray committed = file.readAll();
        const QByteArray made = waveFile(toneSamples(QString::fromLatin1(tone.file)));
        // Equal sizes mean the sample loop over a stays within b.
        ASSERT_EQ(committed.size(), made.size());
        EXPECT_EQ(committed.left(44), made.left(44));
        // The last bit of a sample may round another way with another maths
        // library; nothing more may differ.
        const auto a = samplesOf(committed);
        const auto b = samplesOf(made);
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST(SoundGen, WaveHeaderIsMono16BitPcm)
{
    // Three samples make 6 data bytes, so the RIFF size field reads 36 + 6 = 42.
    const QByteArray w = waveFile({ 1, -1, 300 });
    ASSERT_EQ(w.size(), 44 + 6);
    EXPECT_EQ(w.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(w.constData() + 4), 36u + 6u);
    EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
    // The offsets follow waveFile's write order: 20 is the format, 22 the channels, 24 the rate,
    // 34 the bits per sample and 40 the data size.
    EXPECT_EQ(qFromLittleEndian<quint16>(w.constData() + 20), 1); // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(w.constData() + 22), 1); // mono
    EXPECT_EQ(qFromLittleEndian<quint32>(w.constData() + 24), quint32(kSampleRate));
    EXPECT_EQ(qFromLittleEndian<quint16>(w.constData() + 34), 16);
    EXPECT_EQ(w.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(w.constData() + 40), 6u);
    // -1 survives the round trip through the quint16 cast as 0xFFFF.
    EXPECT_EQ(samplesOf(w), (std::vector<qint16> { 1, -1, 300 }));
}

TEST(SoundGen, TonesAreLoudLoopCleanlyAndDifferByCategory)
{
    std::set<std::vector<qint16>> distinct;
    for (const auto& tone : alarmTones()) {
        SCOPED_TRACE(tone.file);
        const auto s = toneSamples(QString::fromLatin1(tone.file));
        // Allows 8000 to 32000 samples; every recipe gives 16000.
        ASSERT_GE(s.size(), std::size_t(kSampleRate / 2));
        EXPECT_LE(s.size(), std::size_t(2 * kSampleRate));
        int peak = 0;
        for (const qint16 v : s)
            peak = std::max(peak, std::abs(int(v)));
        // scaled puts every peak near 26214, between these bounds.
        EXPECT_GT(peak, 16000) << "clearly audible";
        EXPECT_LT(peak, 32767) << "not clipped";
        // The fade ramps end on a zero gain, and Fire1 and the others end on a pause, so both ends
        // are at or near zero.
        EXPECT_LT(std::abs(int(s.front())), 200) << "the loop starts near silence";
        EXPECT_LT(std::abs(int(s.back())), 200) << "and ends there";
        distinct.insert(s);
    }
    // The set drops duplicate sample vectors, so equal sizes mean all the tones differ.
    EXPECT_EQ(distinct.size(), alarmTones().size());
    // Each category has a pitch of its own: at its pitch it is the loudest
    // of the sounds.
    const std::vector<std::pair<const char*, double>> pitches
        = { { "Fire.wav", 960 }, { "Supervise.wav", 1400 }, { "Fault.wav", 440 }, { "Fault1.wav", 390 } };
    for (const auto& [file, hz] : pitches) {
        const double own = strengthAt(toneSamples(file), hz);
        for (const auto& [other, unused] : pitches) {
            if (QLatin1String(other) != QLatin1String(file)) {
                // The factor of 2 requires a clear margin, not just a higher value. For example,
                // Fault at 440 Hz must be at least twice as strong as Fault1 measured at 440 Hz.
                EXPECT_GT(own, 2 * strengthAt(toneSamples(other), hz)) << file << " against " << other;
            }
        }
    }
    EXPECT_TRUE(toneSamples("Unknown.wav").empty());
}
