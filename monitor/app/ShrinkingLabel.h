#pragma once

#include <QLabel>

namespace qor::monitor {

// A one-line label of the status bar that gives up its room to the texts
// that must stay whole (the last alarm): squeezed, it ends its text with an
// ellipsis, never cut off mid-letter, and its tooltip holds the whole text.
// A text may carry shorter forms that say the same, after the whole one,
// each behind a U+009C (Qt's length variants): squeezed, the label shows
// the longest form that fits, and it never gives up the room its shortest
// form needs.
class ShrinkingLabel : public QLabel
{
public:
    // `least` is the width it keeps however little room there is.
    ShrinkingLabel(int least, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the label shows in the room it has: the longest form that fits,
    // or the shortest one ended with an ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the text's form takes, margins included.
    int widthFor(const QString& form) const;

    int m_least;
};

} // namespace qor::monitor
