#pragma once

#include "ModLng.h"

#include <QString>

namespace qor::designer {

class ModPublic;

// The find dialog: finds a placed device by its device number and selects
// it on its plan. Repeated finds step through every device of that number in
// zone and device order, and start again at the beginning after a match on
// the very last device of the project.
class FrmFindLogic
{
public:
    FrmFindLogic(ModPublic& state, const ModLng& texts)
        : m_state(state)
        , m_texts(texts)
    {
    }

    // Find with the number typed. True when a device was found and selected.
    bool CmdOK(const QString& number);
    // Cancel: the next find starts again at the first zone.
    void CmdCancel();

    // The remembered search position (1-based zone and device positions).
    int zonePosition() const { return m_zonePos; }
    int devicePosition() const { return m_devPos; }
    bool endMark() const { return m_endMark; }

    const ModLng& texts() const { return m_texts; }

private:
    bool scan(const QString& number);

    ModPublic& m_state;
    const ModLng& m_texts;
    int m_zonePos = 1;
    int m_devPos = 1;
    bool m_endMark = false;
};

} // namespace qor::designer
