#pragma once

#include <QString>

namespace qor::proto {

// Whether a device id or group pattern (a zone "003*****", the sounders
// "******13", every device "********") lies within a group pattern, in which
// "*" stands for any run of characters, an empty one too. A disable or a
// release of a group covers its own pattern, the narrower patterns within it
// and the devices it names. Server and clients keep their isolations by it.
bool PatternCovers(const QString& id, const QString& pattern);

} // namespace qor::proto
