#pragma once

class QHostAddress;

namespace qor {

// True when a connection from this address comes from this machine: a
// loopback address or one of the machine's own interface addresses (an
// IPv4 address mapped into IPv6 counts as the IPv4 address).
bool IsThisMachineAddress(const QHostAddress& address);

} // namespace qor
