#pragma once

#include <QLabel>

namespace qor::monitor {

// A one-line label of the status bar that gives up its room to the texts
// that must stay whole (the last alarm): squeezed, it ends its text with an
// ellipsis, never cut off mid-letter, and its tooltip holds the whole text.
class ShrinkingLabel : public QLabel
{
public:
    // `least` is the width it keeps however little room there is.
    ShrinkingLabel(int least, QWidget* parent);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_least;
};

} // namespace qor::monitor
