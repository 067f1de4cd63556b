#include "ShrinkingLabel.h"

#include <QPainter>
#include <QStyle>

namespace qor::monitor {

ShrinkingLabel::ShrinkingLabel(int least, QWidget* parent)
    : QLabel(parent)
    , m_least(least)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    return QSize(std::min(m_least, sizeHint().width()), QLabel::minimumSizeHint().height());
}

void ShrinkingLabel::paintEvent(QPaintEvent*)
{
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    // The tooltip follows what the label shows: the whole text when cut.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace qor::monitor
