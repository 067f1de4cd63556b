#pragma once

#include "FrmPropertyLogic.h"

#include <QDialog>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;

namespace qor::monitor {

// The device property dialog: shows one device's data and status; sends
// nothing. Modeless, owned by the main window.
class FrmProperty : public QDialog
{
    Q_OBJECT
public:
    FrmProperty(const MonitorState& state, const ModLng& texts, QWidget* parent = nullptr);

    // Fills the fields from the device; no device leaves them as they are.
    void SetDevice(const std::shared_ptr<ClsDevice>& dev);
    const std::shared_ptr<ClsDevice>& device() const { return m_logic.device(); }

    QLabel* Label7 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* TextControllerID = nullptr;
    QLineEdit* TextDeviceNumber = nullptr;
    QLineEdit* TextOneCode = nullptr;
    QLineEdit* TextLoop = nullptr;
    QLineEdit* TextZone = nullptr;
    QLineEdit* TextStatus = nullptr;
    QLineEdit* TextDescription = nullptr;
    QFrame* Frame1 = nullptr;

private:
    FrmPropertyLogic m_logic;
};

} // namespace qor::monitor
