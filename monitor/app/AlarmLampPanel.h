#pragma once

#include "AlarmWindow.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;

namespace qor::monitor {

// The category lamps of the main window, each with its label under it, and
// the fire information label beside them. The lamps of the project type
// are shown: fire, action, fault and disabled for type 0; fire, plant,
// supervise, fault and disabled for type 1.
class AlarmLampPanel : public QWidget
{
public:
    explicit AlarmLampPanel(QWidget* parent = nullptr);

    void setProjectType(int type);
    void setLampColour(AlarmLamp lamp, std::int32_t colour);
    std::int32_t lampColour(AlarmLamp lamp) const;
    bool isLampShown(AlarmLamp lamp) const;
    void setLabelText(AlarmLamp lamp, const QString& text);
    QString labelText(AlarmLamp lamp) const;
    void setFireInfo(const QString& text);
    void setFireInfoColour(std::int32_t colour);
    QLabel* fireInfoLabel() const { return m_fireInfo; }

    // A double-click on a category label, with the list tab it opens
    // (1 fire, 2 fault, 3 disabled, 4 action or plant, 5 supervise).
    std::function<void(int tab)> categoryDoubleClicked;
    // A double-click on the fire information label.
    std::function<void()> fireInfoDoubleClicked;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kLamps = 6;
    std::array<QLabel*, kLamps> m_lamps {};
    std::array<QLabel*, kLamps> m_labels {};
    std::array<QWidget*, kLamps> m_cells {};
    std::array<std::int32_t, kLamps> m_colours {};
    QLabel* m_fireInfo;
};

} // namespace qor::monitor
