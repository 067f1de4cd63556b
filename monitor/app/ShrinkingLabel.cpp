#include "ShrinkingLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace qor::monitor {

namespace {

// Qt's separator of a text's length variants, the whole form first.
constexpr QChar VariantSeparator(0x9C);

} // namespace

ShrinkingLabel::ShrinkingLabel(int least, QWidget* parent)
    : QLabel(parent)
    , m_least(least)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ShrinkingLabel::widthFor(const QString& form) const
{
    const QMargins margins = contentsMargins();
    return fontMetrics().horizontalAdvance(form) + margins.left() + margins.right() + 2 * margin();
}

QSize ShrinkingLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (!text().contains(VariantSeparator))
        return hint;
    return QSize(widthFor(text().section(VariantSeparator, 0, 0)), hint.height());
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    const int whole = sizeHint().width();
    const int least = text().contains(VariantSeparator)
        ? std::max(m_least, widthFor(text().section(VariantSeparator, -1)))
        : m_least;
    return QSize(std::min(least, whole), QLabel::minimumSizeHint().height());
}

QString ShrinkingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ShrinkingLabel::paintEvent(QPaintEvent*)
{
    const QRect room = contentsRect();
    const QString shown = shownText();
    // The tooltip follows what the label shows: the whole text when cut.
    const QString whole = text().section(VariantSeparator, 0, 0);
    const QString tip = shown == whole ? QString() : whole;
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace qor::monitor
