#pragma once

#include "FrmAddZoneLogic.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::designer {

// The zone dialog (add a zone, or edit the current one). Open it with open().
class FrmAddZone : public QDialog
{
    Q_OBJECT
public:
    FrmAddZone(ModPublic& state, const ModLng& texts, bool m_bAdd, QWidget* parent = nullptr);

    // The colour the sample shows, as the zone keeps it.
    std::int32_t colour() const { return m_colour; }
    void setColour(std::int32_t colour);

    QLineEdit* Text1 = nullptr; // zone name
    QLineEdit* Text2 = nullptr; // background picture
    QPushButton* CmdPath = nullptr;
    QLabel* Text3 = nullptr; // colour sample
    QPushButton* CmdColor = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

private:
    void pickPicture();
    void pickColour();

    FrmAddZoneLogic m_logic;
    std::int32_t m_colour = 0;
};

} // namespace qor::designer
