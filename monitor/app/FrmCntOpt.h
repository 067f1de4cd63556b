#pragma once

#include "FrmCntOptLogic.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qor::monitor {

// The panel operations window: a panel, its commands, the history button
// and the real-time print options. Modeless, owned by the main window, made
// afresh each time it is opened (with Qt::WA_DeleteOnClose); it writes
// Print.ini when it closes.
class FrmCntOpt : public QDialog, private FrmCntOptLogic::Window
{
    Q_OBJECT
public:
    // The main window's side is `host`.
    FrmCntOpt(MonitorState& state, FireApiLink& link, const ModLng& texts, ConfirmGate& gate, DisableList& disables,
        ConfirmGate::Ask ask, FrmCntOptLogic::Host& host, QWidget* parent = nullptr);
    ~FrmCntOpt() override;

    FrmCntOptLogic& logic() { return m_logic; }

    QLabel* Label1 = nullptr;
    QComboBox* CmbControllerID = nullptr;
    QPushButton* CmdReset = nullptr;
    QPushButton* CmdMute = nullptr;
    QPushButton* CmdSysTime = nullptr;
    QPushButton* CmdSyn = nullptr;
    QPushButton* CmdSysLog = nullptr;
    QCheckBox* CheckRealPrint = nullptr;
    QGroupBox* FrameRealPrint = nullptr;
    QCheckBox* CheckAlarm = nullptr; // "Fire"
    QCheckBox* CheckAction = nullptr; // "Plant"
    QCheckBox* CheckFault = nullptr;
    QCheckBox* CheckSupervise = nullptr;
    QCheckBox* CheckReset = nullptr;
    QCheckBox* CheckStart = nullptr;
    QCheckBox* CheckIsolation = nullptr; // "Disable"
    QCheckBox* CheckMute = nullptr;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Reset, Silence and SysTime close the window.
    void closeWindow() override { close(); }
    void showBoxes(const FrmCntOptLogic::PrintBoxes& boxes);
    void unload();

    FrmCntOptLogic m_logic;
    std::array<QCheckBox*, FrmCntOptLogic::PrintBoxCount> m_boxes {};
    bool m_unloaded = false;
};

} // namespace qor::monitor
