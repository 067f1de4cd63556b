#pragma once

#include <QLabel>

#include <functional>

namespace qor::monitor {

// A label that reports double clicks (the alarm-category labels).
class DoubleClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace qor::monitor
