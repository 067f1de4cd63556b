#pragma once

#include "ClsDevice.h"
#include "ModLng.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qor::designer {

// The device information pop-up shown while the mouse rests on a device. It
// hides itself after a while on its own timer.
class FrmDevice : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 30000;

    explicit FrmDevice(const ModLng& texts, QWidget* parent = nullptr);

    // Fills the value fields from the device.
    void setDevice(const ClsDevice& device);
    // A tick of Timer1: a shown form hides itself.
    void Timer1_Timer();

    QLabel* Label1 = nullptr; // field names
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr; // device number
    QLabel* Label8 = nullptr; // panel address
    QLabel* Label9 = nullptr; // loop
    QLabel* Label10 = nullptr; // zone
    QLabel* Label11 = nullptr; // location
    QLineEdit* Text1 = nullptr; // location, selectable
    QLabel* Label12 = nullptr; // type number - type name
    QPushButton* CmdExit = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace qor::designer
