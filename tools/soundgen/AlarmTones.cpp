/*
 * Builds the alarm tones as sample data and packs them into wave files. toneSamples picks a recipe
 * by file name and appends faded tone bursts and silent pauses, as unscaled floating-point values,
 * to one buffer. scaled then sets the whole buffer's peak to kAmplitude and rounds it to 16-bit
 * samples, which waveFile wraps in a 44-byte header. alarmTones lists the names toneSamples
 * recognises; any other name leaves the buffer empty and gives no samples.
 */
#include "AlarmTones.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qor::soundgen {

namespace {

constexpr double kAmplitude = 0.8 * 32767; // the loudest sample
constexpr double kRampSeconds = 0.005; // fade in and out against clicks

// A burst of a square-ish tone (a sine with its third harmonic, which
// carries better through small speakers), faded at both ends.
void burst(std::vector<double>& out, double seconds, double fromHz, double toHz)
{
    // At 16000 samples a second, a 0.125 s burst is 2000 samples and the ramp is 80 samples.
    const int n = int(std::lround(seconds * kSampleRate));
    const int ramp = int(std::lround(kRampSeconds * kSampleRate));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        // The frequency moves linearly from fromHz to toHz over the burst. Adding up the phase a
        // sample at a time keeps the wave continuous while it sweeps; at 960 Hz each sample
        // advances the phase by about 0.377 rad.
        const double hz = fromHz + (toHz - fromHz) * t;
        phase += 2 * std::numbers::pi * hz / kSampleRate;
        double gain = 1;
        // The gain rises from 0 over the first ramp samples and falls back to exactly 0 at the
        // last sample, i = n - 1, so every burst starts and ends at silence.
        if (i < ramp)
            gain = double(i) / ramp;
        else if (i >= n - ramp)
            gain = double(n - 1 - i) / ramp;
        // The sum can exceed 1 in magnitude; scaled fixes the final level, so no gain is applied
        // here.
        out.push_back(gain * (std::sin(phase) + std::sin(3 * phase) / 3));
    }
}

void pause(std::vector<double>& out, double seconds)
{
    // Appends silent samples in the same sample count as a burst of that length.
    out.insert(out.end(), std::size_t(std::lround(seconds * kSampleRate)), 0.0);
}

std::vector<qint16> scaled(const std::vector<double>& wave)
{
    // One peak is taken over the whole buffer, so all bursts of a tone keep their relative level.
    double peak = 0;
    for (const double v : wave)
        peak = std::max(peak, std::fabs(v));
    // Each value is scaled so the largest magnitude becomes 0.8 * 32767 (about 26214), which
    // leaves headroom below clipping. An empty or all-zero buffer yields zeros or nothing, with no
    // division by zero.
    std::vector<qint16> samples;
    samples.reserve(wave.size());
    for (const double v : wave)
        samples.push_back(qint16(std::lround(peak > 0 ? v * kAmplitude / peak : 0)));
    return samples;
}

} // namespace

const std::vector<AlarmTone>& alarmTones()
{
    // Built once on the first call and returned by reference, so the pointers stay valid for the
    // program's life.
    static const std::vector<AlarmTone> tones = {
        { "Fire.wav", "fire: fast two-tone 960/640 Hz" },
        { "Fire1.wav", "fire: rising whoop 500 to 1200 Hz" },
        { "Supervise.wav", "action and supervise: double chirp 1400 Hz" },
        { "Fault.wav", "fault: one 440 Hz beep a second" },
        { "Fault1.wav", "fault: two falling beeps 520/390 Hz" },
    };
    return tones;
}

std::vector<qint16> toneSamples(const QString& file)
{
    std::vector<double> w;
    // Every recipe lasts one second, 16000 samples. Fire is four pairs of 0.125 s bursts;
    // Supervise is 0.1 + 0.08 + 0.1 + 0.72 s; Fault1 is 0.2 + 0.1 + 0.2 + 0.5 s.
    if (file == QLatin1String("Fire.wav")) {
        for (int i = 0; i < 4; ++i) {
            burst(w, 0.125, 960, 960);
            burst(w, 0.125, 640, 640);
        }
    } else if (file == QLatin1String("Fire1.wav")) {
        burst(w, 0.8, 500, 1200);
        pause(w, 0.2);
    } else if (file == QLatin1String("Supervise.wav")) {
        burst(w, 0.1, 1400, 1400);
        pause(w, 0.08);
        burst(w, 0.1, 1400, 1400);
        pause(w, 0.72);
    } else if (file == QLatin1String("Fault.wav")) {
        burst(w, 0.3, 440, 440);
        pause(w, 0.7);
    } else if (file == QLatin1String("Fault1.wav")) {
        burst(w, 0.2, 520, 520);
        pause(w, 0.1);
        burst(w, 0.2, 390, 390);
        pause(w, 0.5);
    }
    return scaled(w);
}

QByteArray waveFile(const std::vector<qint16>& samples)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    u32(36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    u32(16); // PCM format block
    u16(1); // PCM
    u16(1); // mono
    u32(kSampleRate);
    u32(kSampleRate * 2); // bytes a second
    u16(2); // block align
    u16(16); // bits a sample
    out.append("data", 4);
    u32(dataBytes);
    for (const qint16 s : samples)
        u16(quint16(s));
    return out;
}

} // namespace qor::soundgen
