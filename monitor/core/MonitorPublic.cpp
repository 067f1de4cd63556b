#include "MonitorPublic.h"

#include "ClsQorFire.h"
#include "MonitorState.h"

#include <QTimer>

namespace qor::monitor {

namespace {

constexpr int DelayMs = 500;

} // namespace

void Delay(QObject* context, std::function<void()> then)
{
    // Without an owner there is nobody left to go on for.
    if (!context)
        return;
    QTimer::singleShot(DelayMs, context, [then = std::move(then)] {
        if (then)
            then();
    });
}

void PrintNoteAndWait(MonitorState& state, QObject* context, const QString& text, std::function<void()> then)
{
    // A line that cannot be printed must not hold up the alarm that
    // caused it.
    try {
        state.FireApi().PrintNote(text);
    } catch (...) {
    }
    Delay(context, std::move(then));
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
