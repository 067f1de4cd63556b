#pragma once

#include "CNetMessage.h"
#include "MessageDecoder.h"

#include <QByteArray>

#include <vector>

namespace qortest {

// The whole messages in a stream of received bytes.
inline std::vector<CNetMessage> decodeAll(const QByteArray& bytes)
{
    MessageDecoder decoder;
    decoder.Append(bytes);
    std::vector<CNetMessage> out;
    CNetMessage m;
    while (decoder.Next(m) == MessageDecoder::Result::Message)
        out.push_back(m);
    return out;
}

} // namespace qortest
