/*
 * Decodes a byte at a time. STX opens a frame and resets the body, DLE marks the next byte as
 * escaped, and ETX hands the body to finishFrame(), which checks length and CRC and queues a Frame
 * or a Corrupt item in m_ready. next() pops these in arrival order, so one append() can yield
 * several results. Once m_bad is set, the rest of the frame is skipped until ETX or a new STX.
 */
#include "FrameDecoder.h"

namespace qor::facp {

namespace {
// Largest unescaped body: 4 header bytes + 255 payload + 2 CRC = 261.
constexpr qsizetype MAX_BODY = frame::HEADER_BYTES + frame::MAX_PAYLOAD + frame::CRC_BYTES;
}

void FrameDecoder::append(const QByteArray& bytes)
{
    for (char c : bytes) {
        const quint8 b = quint8(c);
        // Tested before the escape state, since a raw STX never appears inside a stuffed body,
        // even after DLE.
        if (b == frame::STX) {
            // A new frame starts; one still open was cut short.
            if (m_inFrame)
                m_ready.push_back({ Result::Corrupt, {} });
            m_inFrame = true;
            m_escape = false;
            m_bad = false;
            m_body.clear();
            continue;
        }
        if (!m_inFrame) {
            ++m_noise;
            continue;
        }
        if (b == frame::ETX) {
            // A DLE right before ETX leaves an escape with no byte to apply it to.
            if (m_escape)
                m_bad = true;
            finishFrame();
            continue;
        }
        if (m_bad)
            continue;
        if (m_escape) {
            // For example, an escaped 0x22 becomes 0x22 ^ 0x20 = 0x02 (STX); any result other than
            // the three stuffed bytes marks the frame bad.
            const quint8 plain = b ^ frame::ESCAPE_XOR;
            if (plain != frame::STX && plain != frame::ETX && plain != frame::DLE)
                m_bad = true;
            else
                m_body.append(char(plain));
            m_escape = false;
        } else if (b == frame::DLE) {
            m_escape = true;
        } else {
            m_body.append(c);
        }
        // Bounds memory when an ETX never arrives.
        if (m_body.size() > MAX_BODY)
            m_bad = true;
    }
}

void FrameDecoder::finishFrame()
{
    m_inFrame = false;
    m_escape = false;
    // Byte 3 is the payload length; for example, a length of 5 needs exactly 4 + 5 + 2 = 11 body
    // bytes.
    const bool fits = !m_bad && m_body.size() >= frame::HEADER_BYTES + frame::CRC_BYTES
        && m_body.size() == frame::HEADER_BYTES + quint8(m_body.at(3)) + frame::CRC_BYTES;
    // The last two bytes hold the big-endian CRC of everything before them.
    if (!fits || crc16(m_body.left(m_body.size() - frame::CRC_BYTES)) != readUint16(m_body, m_body.size() - 2)) {
        m_ready.push_back({ Result::Corrupt, {} });
        m_body.clear();
        m_bad = false;
        return;
    }
    LinkFrame f;
    f.address = quint8(m_body.at(0));
    f.sequence = quint8(m_body.at(1));
    f.type = quint8(m_body.at(2));
    f.payload = m_body.mid(frame::HEADER_BYTES, quint8(m_body.at(3)));
    m_ready.push_back({ Result::Frame, f });
    m_body.clear();
}

FrameDecoder::Result FrameDecoder::next(LinkFrame& out)
{
    if (m_ready.empty())
        return Result::NeedMore;
    Item item = std::move(m_ready.front());
    m_ready.pop_front();
    if (item.result == Result::Frame)
        out = std::move(item.frame);
    return item.result;
}

void FrameDecoder::clear()
{
    m_ready.clear();
    m_body.clear();
    m_inFrame = m_escape = m_bad = false;
    // The noise count restarts with each clear().
    m_noise = 0;
}

} // namespace qor::facp
