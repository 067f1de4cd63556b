#pragma once

#include "FrmLangSetLogic.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qor::designer {

// The designer's start-up window: the language chooser. start() loads the
// texts; with a stored selection the window stays hidden and the main window
// is shown at once, otherwise the chooser is shown until OK or Cancel.
class FrmLangSet : public QDialog
{
    Q_OBJECT
public:
    FrmLangSet(ModLng& texts, std::function<void()> showMain, QWidget* parent = nullptr);

    // Form_Load. Returns true when the chooser is shown.
    bool start();

    QGroupBox* Frame1 = nullptr;
    QLabel* Label = nullptr;
    QComboBox* ComboLang = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    void okClicked();
    void cancelClicked();
    void finishWith();

    FrmLangSetLogic m_logic;
    std::function<void()> m_showMain;
};

} // namespace qor::designer
