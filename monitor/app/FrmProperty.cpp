/*
 * Builds a fixed-size, read-only dialog of seven caption and field rows above a separator line.
 * SetDevice hands the device to FrmPropertyLogic, which returns the field texts; the dialog only
 * writes them into the line edits.
 */
#include "FrmProperty.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace qor::monitor {

FrmProperty::FrmProperty(const MonitorState& state, const ModLng& texts, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, texts)
{
    setWindowTitle(m_logic.caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QStringList captions = m_logic.labelCaptions();
    // Both arrays are paired by index with the logic's captions: caption 0 goes to Label7 beside
    // the controller ID field. A caption list shorter than seven leaves the missing labels empty,
    // through value().
    QLabel** labels[] = { &Label7, &Label1, &Label2, &Label3, &Label4, &Label5, &Label6 };
    QLineEdit** fields[]
        = { &TextControllerID, &TextDeviceNumber, &TextOneCode, &TextLoop, &TextZone, &TextStatus, &TextDescription };
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 7; ++i) {
        *labels[i] = new QLabel(captions.value(i), this);
        *fields[i] = new QLineEdit(this);
        (*fields[i])->setReadOnly(true);
        (*fields[i])->setMinimumWidth(220);
        grid->addWidget(*labels[i], i, 0);
        grid->addWidget(*fields[i], i, 1);
    }
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::HLine);
    Frame1->setFrameShadow(QFrame::Sunken);
    grid->addWidget(Frame1, 7, 0, 1, 2);
    // The dialog keeps the layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmProperty::SetDevice(const std::shared_ptr<ClsDevice>& dev)
{
    // A null device still reaches the logic, so device() follows it, while the fields keep the
    // previous device's text.
    if (!dev) {
        m_logic.SetDevice(dev);
        return;
    }
    const FrmPropertyLogic::Fields f = m_logic.SetDevice(dev);
    TextControllerID->setText(f.controllerId);
    TextDeviceNumber->setText(f.deviceNumber);
    TextOneCode->setText(f.oneCode);
    TextLoop->setText(f.loop);
    TextZone->setText(f.zone);
    TextStatus->setText(f.status);
    TextDescription->setText(f.description);
}

} // namespace qor::monitor
