#pragma once

#include <QLabel>

namespace qor::monitor {

// A one-line label of the status bar that gives up its room to the texts
// that must stay whole (the last alarm). A text may carry shorter forms
// that say the same, after the whole one, each behind ShortFormSeparator:
// squeezed, the label shows the longest form that fits, and it never gives
// up the room its shortest form needs (up to a bound, where the short form
// is the site's own text, as a zone's name is). A text with no form that fits shows
// its first words whole and an ellipsis, never a word cut off; the tooltip
// holds the whole text whenever less of it is shown.
class ShrinkingLabel : public QLabel
{
public:
    // `least` is the width it keeps however little room there is; `most`
    // bounds what it keeps for its shortest form.
    ShrinkingLabel(int least, int most, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the label shows in the room it has: the longest form that fits,
    // or the first words of the shortest one ended with an ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the text's form takes, margins included.
    int widthFor(const QString& form) const;

    int m_least;
    int m_most;
};

} // namespace qor::monitor
