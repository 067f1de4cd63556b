#pragma once

#include "FrmAddPrjLogic.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::designer {

// The project dialog (new project, or edit the current one). Open it with
// open(): it is window-modal without a nested event loop.
class FrmAddPrj : public QDialog
{
    Q_OBJECT
public:
    FrmAddPrj(ModPublic& state, const ModLng& texts, bool bEdit, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr; // project name
    QLineEdit* Text3 = nullptr; // project picture
    QPushButton* CmdPrjPic = nullptr;
    QComboBox* CmbZonesize = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;

private:
    void pickPicture();

    FrmAddPrjLogic m_logic;
};

} // namespace qor::designer
