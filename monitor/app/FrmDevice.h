#pragma once

#include "MonitorLanguage.h"
#include "MonitorView.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace qor::monitor {

// The device information pop-up beside the mouse: a borderless window that
// looks like a tooltip (the tooltip colours, a dark outline). Its 30-second timer runs from the moment it is made
// and hides it at every tick; the operator cannot close it, only move the
// mouse away.
class FrmDevice : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HideIntervalMs = 30000;

    explicit FrmDevice(const ModLng& texts, QWidget* parent = nullptr);

    // Writes the device's data into the value fields.
    void ShowTip(const DeviceTipText& text);

    // Captions.
    QLabel* Label1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label5 = nullptr;
    // Values.
    QLabel* Label7 = nullptr; // device number
    QLabel* Label12 = nullptr; // device type
    QLabel* Label8 = nullptr; // panel id
    QLabel* Label9 = nullptr; // loop
    QLabel* Label10 = nullptr; // zone
    QLabel* Label13 = nullptr; // status
    QPlainTextEdit* Text1 = nullptr; // location
    QTimer* Timer1 = nullptr;

private:
    QFrame* m_outline = nullptr;
};

} // namespace qor::monitor
