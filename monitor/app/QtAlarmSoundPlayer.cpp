/*
 * Plays an alarm wave file on a loop through Qt Multimedia. play frees any earlier sink and loop,
 * checks the default output device, reads the whole file with ReadWaveFile and gives a
 * LoopingSamples device to a new QAudioSink. release tears both down and runs before each play, on
 * stop and in the destructor.
 */
#include "QtAlarmSoundPlayer.h"

#include "WaveFile.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace qor::monitor {

LoopingSamples::LoopingSamples(QByteArray samples, QObject* parent)
    : QIODevice(parent)
    , m_samples(std::move(samples))
{
}

qint64 LoopingSamples::bytesAvailable() const
{
    // The whole sample buffer counts as available on top of what QIODevice holds, so the sink
    // always finds data to read.
    return QIODevice::bytesAvailable() + m_samples.size();
}

qint64 LoopingSamples::readData(char* data, qint64 maxSize)
{
    // With no samples the stream ends here; the loop below would otherwise take a modulo by zero.
    if (m_samples.isEmpty())
        return -1;
    qint64 done = 0;
    while (done < maxSize) {
        // Example: with 1000 sample bytes, m_at at 900 and maxSize 250, it copies 100, wraps to 0,
        // copies 150 and leaves m_at at 150.
        const qint64 part = std::min<qint64>(maxSize - done, m_samples.size() - m_at);
        std::copy_n(m_samples.constData() + m_at, part, data + done);
        done += part;
        m_at = (m_at + part) % m_samples.size();
    }
    return done;
}

std::optional<WaveSound> ReadWaveFile(const QString& path)
{
    const std::optional<WaveFile> wave = WaveFile::read(path);
    if (!wave)
        return std::nullopt;
    QAudioFormat format;
    format.setChannelCount(wave->channels());
    format.setSampleRate(wave->sampleRate());
    // 8-bit samples are unsigned and 16-bit are signed; any other width is taken as 32-bit signed.
    format.setSampleFormat(wave->bitsPerSample() == 8 ? QAudioFormat::UInt8
            : wave->bitsPerSample() == 16            ? QAudioFormat::Int16
                                                     : QAudioFormat::Int32);
    return WaveSound { format, wave->samples() };
}

QtAlarmSoundPlayer::QtAlarmSoundPlayer(QObject* parent)
    : QObject(parent)
{
}

QtAlarmSoundPlayer::~QtAlarmSoundPlayer()
{
    release();
}

AlarmSoundPlayer::Outcome QtAlarmSoundPlayer::play(const QString& path)
{
    release();
    // The path is kept before the checks, so source names the file even when play fails.
    m_source = path;
    // The device first: without one the file is not read at all.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return Outcome::NoSoundDevice;
    const std::optional<WaveSound> sound = ReadWaveFile(path);
    if (!sound)
        return Outcome::Unreadable;
    // A format the device cannot take counts as no sound device, not as an unreadable file.
    if (!device.isFormatSupported(sound->format))
        return Outcome::NoSoundDevice;
    m_loop = new LoopingSamples(sound->samples, this);
    m_loop->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, sound->format, this);
    m_sink->start(m_loop);
    // If the device failed to open, sink and loop are freed again and isAudible reports false.
    if (m_sink->error() == QAudio::OpenError) {
        release();
        return Outcome::NoSoundDevice;
    }
    return Outcome::Heard;
}

void QtAlarmSoundPlayer::stop()
{
    release();
    m_source.clear();
}

void QtAlarmSoundPlayer::release()
{
    if (m_sink) {
        // The sink is stopped and deleted before the loop device it reads from.
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    delete m_loop;
    m_loop = nullptr;
}

QString QtAlarmSoundPlayer::source() const
{
    return m_source;
}

bool QtAlarmSoundPlayer::isAudible() const
{
    return m_sink && m_sink->state() == QAudio::ActiveState;
}

} // namespace qor::monitor
