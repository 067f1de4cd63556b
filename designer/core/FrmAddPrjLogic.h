#pragma once

#include "ModLng.h"

#include <QString>

namespace qor::designer {

class ModPublic;

// The project dialog: a new project (bEdit false) or the name and picture of
// the current one (bEdit true). The plan size is shown, not chosen.
class FrmAddPrjLogic
{
public:
    FrmAddPrjLogic(ModPublic& state, const ModLng& texts, bool bEdit);

    // What the dialog shows when it loads.
    QString caption() const;
    QString initialName() const;
    QString initialPicture() const;
    QString sizeEntry() const; // "<width>x<height>", or "1024x624" without a plan size
    QString pictureFilter() const; // for the file dialog of the picture button

    // OK with the dialog's name, picture and size entry. True when the dialog
    // closes; false when the input was refused with a message and the dialog
    // stays open with it.
    bool CmdOK(const QString& name, const QString& picture, const QString& sizeEntry);

    const ModLng& texts() const { return m_texts; }

private:
    ModPublic& m_state;
    const ModLng& m_texts;
    bool m_bEdit;
};

} // namespace qor::designer
