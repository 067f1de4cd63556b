#pragma once

#include "LinkFrame.h"

#include <QByteArray>
#include <deque>

namespace qor::facp {

// Turns the bytes of a serial line, as they arrive, into frames. Append the
// bytes, then call next() until it says NeedMore. A damaged frame (bad
// escape, wrong length, bad CRC, cut short by a new STX, too long) gives
// Corrupt once; the decoder then looks for the next STX, so one damaged
// frame never takes the following ones with it. Bytes outside a frame are
// line noise and are skipped.
class FrameDecoder
{
public:
    enum class Result { Frame, NeedMore, Corrupt };

    void append(const QByteArray& bytes);
    Result next(LinkFrame& out);
    void clear();

    // Bytes skipped outside frames since the last clear().
    qsizetype noiseBytes() const { return m_noise; }

private:
    struct Item {
        Result result;
        LinkFrame frame;
    };
    void finishFrame();

    std::deque<Item> m_ready;
    QByteArray m_body;
    bool m_inFrame = false;
    bool m_escape = false;
    bool m_bad = false;
    qsizetype m_noise = 0;
};

} // namespace qor::facp
