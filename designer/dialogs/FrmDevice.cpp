/*
 * Builds the device information pop-up as a tool window with six caption and value rows that
 * setDevice fills from a ClsDevice. A repeating timer, started in the constructor with
 * kHideAfterMs, hides the window on each tick in which it is visible. While that timer runs, a
 * shown pop-up therefore disappears at the next tick, at most kHideAfterMs after it appears. The
 * exit button closes it at once.
 */
#include "FrmDevice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qor::designer {

FrmDevice::FrmDevice(const ModLng& texts, QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Device Information"));
    const auto caption = [this](const QString& text) { return new QLabel(text + QStringLiteral(" :"), this); };
    Label1 = caption(texts.mc_StrDevNumber);
    Label2 = caption(texts.mc_StrFACP);
    Label3 = caption(texts.mc_StrLoop);
    Label4 = caption(texts.mc_StrZone);
    Label5 = caption(texts.mc_StrDescription);
    Label6 = caption(texts.mc_StrTypeName);
    Label7 = new QLabel(this);
    Label8 = new QLabel(this);
    Label9 = new QLabel(this);
    Label10 = new QLabel(this);
    Label11 = new QLabel(this);
    Label11->hide(); // the location shows in Text1, which can be selected
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Label12 = new QLabel(this);
    CmdExit = new QPushButton(texts.gc_StrExit, this);

    auto* grid = new QGridLayout(this);
    // Each pair is a caption and its value widget, put in the grid row of its index; the location
    // row uses the read-only Text1 in place of the hidden Label11.
    const QList<std::pair<QLabel*, QWidget*>> rows { { Label1, Label7 }, { Label2, Label8 }, { Label3, Label9 },
        { Label4, Label10 }, { Label5, Text1 }, { Label6, Label12 } };
    int r = 0;
    for (const auto& [name, value] : rows) {
        grid->addWidget(name, r, 0);
        grid->addWidget(value, r, 1);
        ++r;
    }
    // The exit button takes the row after the last pair, in the value column.
    grid->addWidget(CmdExit, r, 1, Qt::AlignRight);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kHideAfterMs);
    connect(Timer1, &QTimer::timeout, this, &FrmDevice::Timer1_Timer);
    Timer1->start();
    connect(CmdExit, &QPushButton::clicked, this, &QDialog::close);
}

void FrmDevice::Timer1_Timer()
{
    // A tick while the form is hidden does nothing.
    if (isVisible())
        hide();
}

void FrmDevice::setDevice(const ClsDevice& d)
{
    Label7->setText(d.DeviceNumber);
    Label8->setText(QString::number(d.ControllerID));
    Label9->setText(QString::number(d.LoopNumber));
    Label10->setText(QString::number(d.ZoneNumber));
    Label11->setText(d.Mark);
    Text1->setText(d.Mark);
    // A long location is read from its start.
    Text1->setCursorPosition(0);
    // The type shows as its number and name joined by a hyphen: type 7 named X shows as 7-X.
    Label12->setText(QString::number(d.DeviceTypeID) + QLatin1Char('-') + d.DeviceTypeName);
}

} // namespace qor::designer
