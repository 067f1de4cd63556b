#pragma once

#include "ModLng.h"

#include <QString>

#include <cstdint>

namespace qor::designer {

class ModPublic;

// The zone dialog: adds a zone (m_bAdd true) or changes the current zone's
// name, picture and background colour. Every zone takes the project's plan
// size.
class FrmAddZoneLogic
{
public:
    // The system's window background colour, as a system colour reference.
    static constexpr std::int32_t kWindowBackground = std::int32_t(0x80000005u);

    FrmAddZoneLogic(ModPublic& state, const ModLng& texts, bool m_bAdd);

    QString caption() const;
    QString initialName() const;
    QString initialPicture() const;
    std::int32_t initialColour() const;
    QString pictureFilter() const;

    // OK with the dialog's name, picture path and colour. True when the
    // dialog closes; false when the input was refused with a message.
    bool CmdOK(const QString& name, const QString& picture, std::int32_t colour);

    const ModLng& texts() const { return m_texts; }

private:
    ModPublic& m_state;
    const ModLng& m_texts;
    bool m_bAdd;
};

} // namespace qor::designer
