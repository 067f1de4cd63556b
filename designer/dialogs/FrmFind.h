#pragma once

#include "FrmFindLogic.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::designer {

// The find dialog, shown modeless beside the main window. Its search
// position lives as long as the dialog.
class FrmFind : public QDialog
{
    Q_OBJECT
public:
    FrmFind(ModPublic& state, const ModLng& texts, QWidget* parent = nullptr);

    FrmFindLogic& logic() { return m_logic; }

    QLineEdit* Text1 = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLabel* Label1 = nullptr;

private:
    FrmFindLogic m_logic;
};

} // namespace qor::designer
