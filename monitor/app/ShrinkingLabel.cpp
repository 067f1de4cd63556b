#include "ShrinkingLabel.h"

#include "StatusText.h"

#include <QPainter>
#include <QStringList>
#include <QStyle>

#include <algorithm>

namespace qor::monitor {

namespace {

// Whether `text` may be cut before position `at`: before a space, or after a
// colon, comma or semicolon.
bool breaksAt(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && (text.at(at).isSpace() || QStringLiteral(":,;").contains(text.at(at - 1)));
}

} // namespace

ShrinkingLabel::ShrinkingLabel(int least, int most, QWidget* parent)
    : QLabel(parent)
    , m_least(least)
    , m_most(most)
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
    if (!text().contains(ShortFormSeparator))
        return hint;
    return QSize(widthFor(text().section(ShortFormSeparator, 0, 0)), hint.height());
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    const int whole = sizeHint().width();
    const int least = text().contains(ShortFormSeparator)
        ? std::max(m_least, std::min(m_most, widthFor(text().section(ShortFormSeparator, -1))))
        : m_least;
    return QSize(std::min(least, whole), QLabel::minimumSizeHint().height());
}

QString ShrinkingLabel::shownText() const
{
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    const QStringList forms = text().split(ShortFormSeparator);
    for (const QString& form : forms) {
        if (metrics.horizontalAdvance(form) <= room)
            return form;
    }
    // Not even the shortest form fits: its first words, whole, and an
    // ellipsis; a first word wider than the room is the one cut.
    const QString& shortest = forms.last();
    const QString ellipsis(QChar(0x2026));
    for (qsizetype at = shortest.size() - 1; at > 0; --at) {
        if (!breaksAt(shortest, at))
            continue;
        const QString words = shortest.left(at).trimmed() + ellipsis;
        if (metrics.horizontalAdvance(words) <= room)
            return words;
    }
    return metrics.elidedText(shortest, Qt::ElideRight, room);
}

void ShrinkingLabel::paintEvent(QPaintEvent*)
{
    const QRect room = contentsRect();
    const QString shown = shownText();
    // The tooltip follows what the label shows: the whole text when cut.
    const QString whole = WholeForm(text());
    const QString tip = shown == whole ? QString() : whole;
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace qor::monitor
