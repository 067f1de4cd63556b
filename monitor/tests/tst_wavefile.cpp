/*
 * Tests WaveFile::parse against RIFF images built in memory with the riff, chunk, fmtChunk and le
 * helpers. Each case in the table either yields channels, rate, bit depth and sample bytes, or is
 * refused with nullopt. The second test reads from disk through WaveFile::read: it takes a regular
 * file but refuses a missing file, a FIFO and a file past MaxFileBytes. The FIFO must be refused
 * without blocking.
 */
#include "WaveFile.h"

#include "TestSupport.h"
#include "WaveBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace qor::monitor;
using namespace wavetest;

namespace {

// The format fields and exact sample bytes that a readable case must produce.
struct Expected {
    int channels;
    int rate;
    int bits;
    QByteArray samples;
};

// One table row, labelled by name; an empty expected means parse must refuse the bytes.
struct WaveCase {
    const char* name;
    QByteArray file;
    std::optional<Expected> expected; // none: refused
};

} // namespace

TEST(WaveFile, IntegerPcmIsReadAndEveryOtherFileRefused)
{
    // Six sample bytes make frame trimming visible. With 16-bit stereo (4-byte frames) 4 bytes are
    // kept. With 32-bit stereo, 12 bytes become 8. Six bytes under an 8-byte frame are refused.
    const QByteArray samples("\x01\x02\x03\x04\x05\x06", 6);
    // mono16 is a whole format chunk with its 8-byte header, so mid(8) is its 16-byte body. mid(8,
    // 14) is a 14-byte body, too short for a PCM format.
    const QByteArray mono16 = fmtChunk(1, 1, 16000, 16);
    // The cut lengths follow the layout: a 12-byte RIFF header, then the format chunk up to byte
    // 36, then the data chunk's header up to byte 44. So left(10), left(30) and left(40) each end
    // inside one of these parts. A third chunk argument declares a size other than the bytes
    // given.
    const WaveCase cases[] = {
        // Read.
        { "16-bit mono", riff(mono16 + chunk("data", samples)), Expected { 1, 16000, 16, samples } },
        { "8-bit, an odd-sized chunk (padded) before the data",
            riff(fmtChunk(1, 1, 8000, 8) + chunk("LIST", "abc") + chunk("data", samples)),
            Expected { 1, 8000, 8, samples } },
        { "32-bit stereo at the highest rate", riff(fmtChunk(1, 2, 384000, 32) + chunk("data", samples + samples)),
            Expected { 2, 384000, 32, (samples + samples).left(8) } },
        { "half a frame at the end is left out", riff(fmtChunk(1, 2, 16000, 16) + chunk("data", samples)),
            Expected { 2, 16000, 16, samples.left(4) } },
        { "an odd-sized data chunk, its pad missing at the end of the file",
            riff(fmtChunk(1, 1, 8000, 8) + chunk("data", "abc")).chopped(1), Expected { 1, 8000, 8, "abc" } },
        { "a longer format chunk (with extra bytes)",
            riff(chunk("fmt ", mono16.mid(8) + le(0, 2)) + chunk("data", samples)),
            Expected { 1, 16000, 16, samples } },
        // Cut short.
        { "empty", QByteArray(), std::nullopt },
        { "cut in the file's header", riff(mono16).left(10), std::nullopt },
        { "cut in the format chunk", riff(mono16 + chunk("data", samples)).left(30), std::nullopt },
        { "cut in a chunk's header", riff(mono16 + chunk("data", samples)).left(40), std::nullopt },
        { "a format chunk shorter than a format", riff(chunk("fmt ", mono16.mid(8, 14)) + chunk("data", samples)),
            std::nullopt },
        // Sizes past the end.
        { "data longer than the file", riff(mono16 + chunk("data", samples, 1000)), std::nullopt },
        { "data of 4 GiB", riff(mono16 + chunk("data", samples, 0xFFFFFFFF)), std::nullopt },
        { "a chunk before the data of 4 GiB", riff(mono16 + chunk("LIST", "ab", 0xFFFFFFFF) + chunk("data", samples)),
            std::nullopt },
        { "a format chunk past the end", riff(chunk("fmt ", mono16.mid(8), 0x7FFFFFFF)), std::nullopt },
        // Formats not played.
        { "float samples", riff(fmtChunk(3, 1, 16000, 32) + chunk("data", samples)), std::nullopt },
        { "an extensible format", riff(fmtChunk(0xFFFE, 1, 16000, 16) + chunk("data", samples)), std::nullopt },
        { "24-bit samples", riff(fmtChunk(1, 1, 16000, 24) + chunk("data", samples)), std::nullopt },
        { "0-bit samples", riff(fmtChunk(1, 1, 16000, 0) + chunk("data", samples)), std::nullopt },
        { "no channels", riff(fmtChunk(1, 0, 16000, 16) + chunk("data", samples)), std::nullopt },
        { "65535 channels", riff(fmtChunk(1, 65535, 8000, 8) + chunk("data", QByteArray(65536, 'x'))), std::nullopt },
        { "a rate of 0", riff(fmtChunk(1, 1, 0, 16) + chunk("data", samples)), std::nullopt },
        { "a rate of 4 billion", riff(fmtChunk(1, 1, -1, 8) + chunk("data", samples)), std::nullopt },
        // No samples.
        { "data before its format", riff(chunk("data", samples) + mono16), std::nullopt },
        { "no data", riff(mono16), std::nullopt },
        { "empty data", riff(mono16 + chunk("data", QByteArray())), std::nullopt },
        { "less than a frame of data", riff(fmtChunk(1, 2, 16000, 32) + chunk("data", samples)), std::nullopt },
        { "not a wave file", QByteArray("RIFX....WAVEfmt "), std::nullopt },
    };
    // ASSERT stops the whole test on a mismatch, so expected is never dereferenced when it holds
    // no value.
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WaveFile> wave = WaveFile::parse(c.file);
        ASSERT_EQ(wave.has_value(), c.expected.has_value());
        if (!wave)
            continue;
        EXPECT_EQ(wave->channels(), c.expected->channels);
        EXPECT_EQ(wave->sampleRate(), c.expected->rate);
        EXPECT_EQ(wave->bitsPerSample(), c.expected->bits);
        EXPECT_EQ(wave->samples(), c.expected->samples);
    }
}

// From a path only a regular file is read, never one far too large for a
// sound, and nothing is waited on.
TEST(WaveFile, OnlyARegularFileOfASoundsSizeIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray sound = riff(fmtChunk(1, 1, 8000, 8) + chunk("data", "abcd"));
    const QString path = dir.filePath(QStringLiteral("sound.wav"));
    ASSERT_TRUE(qortest::writeFile(path, sound));
    // A real file on disk must give the same samples as parse does on its bytes.
    const std::optional<WaveFile> read = WaveFile::read(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->samples(), QByteArray("abcd"));

    EXPECT_FALSE(WaveFile::read(dir.filePath(QStringLiteral("missing.wav"))));

    const QString fifo = dir.filePath(QStringLiteral("fifo.wav"));
    // Opening a named pipe for reading blocks until a writer appears, so read must refuse it
    // without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    bool refused = false;
    // The read runs in the helper, which returns false if it waits on the FIFO.
    EXPECT_TRUE(qortest::endsWithoutWaitingOn(fifo, [&] { refused = !WaveFile::read(fifo); }));
    EXPECT_TRUE(refused);

    // A sound followed by more than the limit of anything (a sparse file).
    const QString large = dir.filePath(QStringLiteral("large.wav"));
    ASSERT_TRUE(qortest::writeFile(large, sound));
    // The valid sound stays at the head of the file, so only the size can cause the refusal.
    ASSERT_TRUE(QFile::resize(large, WaveFile::MaxFileBytes + 1));
    EXPECT_FALSE(WaveFile::read(large));
}
