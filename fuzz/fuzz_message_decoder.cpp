// Feeds arbitrary bytes to the message decoder as a peer's stream.
//
// Checks, aborting on a mismatch:
// - the messages and the final state do not depend on how the bytes are cut
//   into reads (all at once versus chunks whose sizes come from the bytes);
// - every decoded message, encoded again, decodes to the same message with
//   no byte left over, and its encoding is stable.
#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Result = MessageDecoder::Result;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_message_decoder: %s\n", what);
    std::abort();
}

// Takes every whole message out of the decoder; returns what ended it.
Result drain(MessageDecoder& decoder, std::vector<CNetMessage>& out)
{
    for (;;) {
        CNetMessage message;
        const Result r = decoder.Next(message);
        if (r != Result::Message)
            return r;
        out.push_back(std::move(message));
    }
}

void checkState(const MessageDecoder& decoder, Result end, size_t fed)
{
    if (end == Result::Error) {
        if (!decoder.HasError() || decoder.ErrorText().isEmpty())
            fail("an error without its text");
        if (decoder.BufferedBytes() != 0)
            fail("bytes kept after an error");
    } else if (decoder.HasError()) {
        fail("NeedMore while in error");
    } else if (decoder.BufferedBytes() < 0 || size_t(decoder.BufferedBytes()) > fed) {
        fail("more bytes buffered than were fed");
    }
}

void checkRoundTrip(const CNetMessage& message)
{
    const QByteArray bytes = message.Encode();
    MessageDecoder decoder;
    decoder.Append(bytes);
    CNetMessage back;
    if (decoder.Next(back) != Result::Message)
        fail("an encoded message does not decode");
    if (!(back == message))
        fail("an encoded message decodes to another message");
    if (decoder.BufferedBytes() != 0)
        fail("bytes left after an encoded message");
    if (back.Encode() != bytes)
        fail("encoding a decoded message changes its bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    MessageDecoder whole;
    whole.Append(bytes, qsizetype(size));
    std::vector<CNetMessage> expected;
    const Result wholeEnd = drain(whole, expected);
    checkState(whole, wholeEnd, size);

    // The size of each read is taken from the byte it starts with, so the
    // fuzzer steers the cuts along with the content.
    MessageDecoder chunked;
    std::vector<CNetMessage> got;
    Result chunkedEnd = Result::NeedMore;
    size_t pos = 0;
    while (pos < size && chunkedEnd != Result::Error) {
        const size_t n = std::min<size_t>(size - pos, 1 + data[pos] % 23);
        chunked.Append(bytes + pos, qsizetype(n));
        pos += n;
        chunkedEnd = drain(chunked, got);
    }
    if (size == 0)
        chunkedEnd = drain(chunked, got);
    checkState(chunked, chunkedEnd, size);

    if (chunkedEnd != wholeEnd)
        fail("the final state depends on how the bytes were cut");
    if (got != expected)
        fail("the messages depend on how the bytes were cut");

    for (const CNetMessage& message : expected)
        checkRoundTrip(message);
    return 0;
}
