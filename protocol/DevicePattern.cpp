#include "DevicePattern.h"

namespace qor::proto {

bool PatternCovers(const QString& id, const QString& pattern)
{
    // Glob matching with "*" only, by the usual two cursors and one
    // backtrack point: linear enough for eight characters.
    qsizetype e = 0, p = 0, star = -1, mark = 0;
    while (e < id.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            star = p++;
            mark = e;
        } else if (p < pattern.size() && pattern.at(p) == id.at(e)) {
            ++p;
            ++e;
        } else if (star >= 0) {
            p = star + 1;
            e = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace qor::proto
