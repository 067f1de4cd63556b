// Feeds arbitrary bytes, as an alarm sound, to the wave file reader.
//
// Checks, aborting on a mismatch:
// - a sound read has a format that can be played: 1 to MaxChannels
//   channels, 1 to MaxSampleRate samples a second, 8, 16 or 32 bits;
// - its samples are a whole number of frames, never none, and are bytes of
//   the file.
#include "FuzzInput.h"
#include "WaveFile.h"

#include <QByteArray>

using qor::monitor::WaveFile;

namespace {

[[noreturn]] void fail(const char* what)
{
    qor::fuzz::fail("fuzz_wave_reader", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<WaveFile> wave = WaveFile::parse(bytes);
    if (!wave)
        return 0;
    if (wave->channels() < 1 || wave->channels() > WaveFile::MaxChannels)
        fail("a channel count out of range");
    if (wave->sampleRate() < 1 || wave->sampleRate() > WaveFile::MaxSampleRate)
        fail("a rate out of range");
    if (wave->bitsPerSample() != 8 && wave->bitsPerSample() != 16 && wave->bitsPerSample() != 32)
        fail("a sample size that cannot be played");
    if (wave->samples().isEmpty() || wave->samples().size() % wave->bytesPerFrame() != 0)
        fail("samples that are not whole frames");
    if (!bytes.contains(wave->samples()))
        fail("samples that are not the file's");
    return 0;
}
