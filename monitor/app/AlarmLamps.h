#pragma once

#include "AbnormalRecount.h"
#include "MonitorView.h"

#include <QString>

#include <array>
#include <cstdint>

class QLabel;

namespace qor::monitor {

// The category lamps of the main window with their labels, and the fire
// information label: paints the lamps' colours, shows the lamps and labels
// of the project type (fire, action, fault and disabled for type 0; fire,
// plant, supervise, fault and disabled for type 1) and writes each label's
// word with its count.
class AlarmLamps
{
public:
    static constexpr int Count = 6; // by AlarmLamp
    using Labels = std::array<QLabel*, Count>;

    // Lamps and labels by AlarmLamp; any may be null.
    AlarmLamps(const Labels& lamps, const Labels& labels, QLabel* fireInfo);

    void setLampColour(AlarmLamp lamp, std::int32_t colour);
    std::int32_t lampColour(AlarmLamp lamp) const { return m_colours[std::size_t(lamp)]; }
    void setFireInfoColour(std::int32_t colour);
    // Shows the lamps and labels of the project type and hides the others;
    // the row's layout closes up around the hidden ones, so on type 1 the
    // plant lamp stands where the action lamp was.
    void setProjectType(int type);
    // "Fire", "Action", "Plant", "Supervise", "Fault", "Disable", with the
    // count in brackets while above 0.
    void setCounts(const AlarmCounts& counts);

    static QString word(AlarmLamp lamp);

private:
    Labels m_lamps;
    Labels m_labels;
    QLabel* m_fireInfo;
    std::array<std::int32_t, Count> m_colours {};
};

} // namespace qor::monitor
