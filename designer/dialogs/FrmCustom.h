#pragma once

#include "FrmCustomLogic.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor::designer {

// The icon-size dialog. Open it with open().
class FrmCustom : public QDialog
{
    Q_OBJECT
public:
    FrmCustom(ModPublic& state, const ModLng& texts, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr; // OK
    QPushButton* Command2 = nullptr; // Cancel
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

private:
    FrmCustomLogic m_logic;
};

} // namespace qor::designer
