#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace qor::soundgen {

// The alarm sounds of the monitoring client, made here so that the files in
// Data/ can be checked and made again: each a short mono 16-bit PCM wave
// that loops without a click, each category recognisably its own.
inline constexpr int kSampleRate = 16000;

struct AlarmTone {
    const char* file; // the name in Data/
    const char* what;
};

// Fire.wav (fast two-tone, project type 0), Fire1.wav (rising whoop,
// project type 1), Supervise.wav (double chirp, action and supervise),
// Fault.wav (one low beep a second), Fault1.wav (two low beeps, falling).
const std::vector<AlarmTone>& alarmTones();

// The samples of a tone by its file name; empty for an unknown name.
std::vector<qint16> toneSamples(const QString& file);

// A complete RIFF/WAVE file of mono 16-bit samples at kSampleRate.
QByteArray waveFile(const std::vector<qint16>& samples);

} // namespace qor::soundgen
