#include "QtAlarmSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>

namespace qor::monitor {

namespace {

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

LoopingSamples::LoopingSamples(QByteArray samples, QObject* parent)
    : QIODevice(parent)
    , m_samples(std::move(samples))
{
}

qint64 LoopingSamples::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + m_samples.size();
}

qint64 LoopingSamples::readData(char* data, qint64 maxSize)
{
    if (m_samples.isEmpty())
        return -1;
    qint64 done = 0;
    while (done < maxSize) {
        const qint64 part = std::min<qint64>(maxSize - done, m_samples.size() - m_at);
        std::copy_n(m_samples.constData() + m_at, part, data + done);
        done += part;
        m_at = (m_at + part) % m_samples.size();
    }
    return done;
}

std::optional<WaveSound> ReadWaveFile(const QString& path)
{
    QFile file(path);
    // Alarm sounds are a few seconds long; anything far larger is not one.
    constexpr qint64 MaxBytes = 64 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;

    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = le32(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || le16(bytes.constData() + body) != 1) // integer PCM only
                return std::nullopt;
            const int channels = le16(bytes.constData() + body + 2);
            const quint32 rate = le32(bytes.constData() + body + 4);
            const int bits = le16(bytes.constData() + body + 14);
            QAudioFormat f;
            f.setChannelCount(channels);
            f.setSampleRate(int(rate));
            f.setSampleFormat(bits == 8 ? QAudioFormat::UInt8
                    : bits == 16        ? QAudioFormat::Int16
                    : bits == 32        ? QAudioFormat::Int32
                                        : QAudioFormat::Unknown);
            if (channels < 1 || rate == 0 || rate > 384000 || !f.isValid())
                return std::nullopt;
            format = f;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            const int frame = format->bytesPerFrame();
            const qint64 whole = size - size % frame;
            if (whole <= 0)
                return std::nullopt;
            return WaveSound { *format, bytes.mid(body, whole) };
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return std::nullopt;
}

QtAlarmSoundPlayer::QtAlarmSoundPlayer(QObject* parent)
    : QObject(parent)
{
}

QtAlarmSoundPlayer::~QtAlarmSoundPlayer()
{
    release();
}

void QtAlarmSoundPlayer::play(const QString& path)
{
    release();
    m_source = path;
    const std::optional<WaveSound> sound = ReadWaveFile(path);
    if (!sound)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(sound->format))
        return;
    m_loop = new LoopingSamples(sound->samples, this);
    m_loop->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, sound->format, this);
    m_sink->start(m_loop);
}

void QtAlarmSoundPlayer::stop()
{
    release();
    m_source.clear();
}

void QtAlarmSoundPlayer::release()
{
    if (m_sink) {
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
