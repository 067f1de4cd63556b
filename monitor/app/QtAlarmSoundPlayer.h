#pragma once

#include "AlarmSoundPlayer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QObject>

#include <optional>

class QAudioSink;

namespace qor::monitor {

// A PCM wave file read whole: its format and its samples.
struct WaveSound {
    QAudioFormat format;
    QByteArray samples;
};

// Reads a wave file (WaveFile) in the format the audio sink takes; nothing
// for a file that is missing, cut short or of another kind.
std::optional<WaveSound> ReadWaveFile(const QString& path);

// Plays samples over and over: every read is filled, from where the last
// one ended, wrapping at the end.
class LoopingSamples : public QIODevice
{
public:
    LoopingSamples(QByteArray samples, QObject* parent = nullptr);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_samples;
    qint64 m_at = 0;
};

// The alarm sound through Qt Multimedia: one wave file looping until it is
// stopped or replaced. The file is read at once and played from memory by
// an audio sink, so nothing loads behind the program's back. Without a
// sound device, or with a file that cannot be read, nothing is heard, and
// play says which.
class QtAlarmSoundPlayer : public QObject, public AlarmSoundPlayer
{
public:
    explicit QtAlarmSoundPlayer(QObject* parent = nullptr);
    ~QtAlarmSoundPlayer() override;

    Outcome play(const QString& path) override;
    void stop() override;

    // The file set to play (empty after a stop).
    QString source() const;
    // Whether a sound device is playing it.
    bool isAudible() const;

private:
    void release();

    QString m_source;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_loop = nullptr;
};

} // namespace qor::monitor
