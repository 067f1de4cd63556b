#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qor::monitor {

// A RIFF wave file of integer PCM (8, 16 or 32 bits a sample, 1 to
// MaxChannels channels, 1 to MaxSampleRate samples a second): its format
// and its samples, whole frames only. Anything else, a file cut short or a
// chunk that claims more bytes than there are, is no wave file here.
class WaveFile
{
public:
    // Alarm sounds are a few seconds long; a file far larger is not one.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    static constexpr int MaxChannels = 32;
    static constexpr int MaxSampleRate = 384000;

    // The file's bytes read.
    static std::optional<WaveFile> parse(const QByteArray& bytes);
    // The file at path read: only a regular file of at most MaxFileBytes.
    static std::optional<WaveFile> read(const QString& path);

    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    int bitsPerSample() const { return m_bitsPerSample; }
    int bytesPerFrame() const { return m_channels * m_bitsPerSample / 8; }
    // Never empty; a whole number of frames.
    const QByteArray& samples() const { return m_samples; }

private:
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;
    QByteArray m_samples;
};

} // namespace qor::monitor
