#include "MonitorPublic.h"

#include <QTimer>

namespace qor::monitor {

namespace {

constexpr int DelayMs = 500;

} // namespace

void Delay(std::function<void()> then)
{
    QTimer::singleShot(DelayMs, [then = std::move(then)] {
        if (then)
            then();
    });
}

QString PadString(const QString& text, const QString& fill, int width, int align)
{
    if (fill.isEmpty() || width < 0)
        return QString();
    const QString f(width, fill.front());
    if (text.size() > width)
        return f;
    const qsizetype padding = width - text.size();
    return align == 1 ? f.left(padding) + text : text + f.right(padding);
}

} // namespace qor::monitor
