/*
 * Builds a frameless tool window dressed in the tooltip colours, inside a one-pixel box outline.
 * It has seven caption rows: six value labels and, on the last row, a read-only text box for the
 * location. ShowTip fills in the values. Timer1 repeats every HideIntervalMs from construction and
 * hides the window at each tick, whenever it was shown. A tip shown 29 seconds after construction
 * is therefore hidden about 1 second later.
 */
#include "FrmDevice.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace qor::monitor {

FrmDevice::FrmDevice(const ModLng& texts, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The tooltip palette's window colour is the ordinary window grey: the
    // tooltip colours are put into the roles the labels and the box paint
    // with.
    const QPalette tipColours = QToolTip::palette();
    // Colours come from the Inactive group because the pop-up is never the active window.
    const QColor back = tipColours.color(QPalette::Inactive, QPalette::ToolTipBase);
    const QColor fore = tipColours.color(QPalette::Inactive, QPalette::ToolTipText);
    QPalette tip = palette();
    for (QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button })
        tip.setColor(role, back);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        tip.setColor(role, fore);
    setPalette(tip);
    // Without this the Window colour set above would not be painted behind the labels.
    setAutoFillBackground(true);
    m_outline = new QFrame(this);
    m_outline->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_outline->setLineWidth(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_outline);
    auto* grid = new QGridLayout(m_outline);

    const QString captions[] = { texts.mc_StrDevNum, texts.mc_StrDevType, texts.mc_StrFACPID, texts.mc_StrLoopNum,
        texts.mc_StrZoneNum, texts.mc_StrStatus, texts.mc_StrLocation };
    // Parallel to captions: entry i goes in row i. values has only six entries because row 6, the
    // location, gets Text1.
    QLabel** captionLabels[] = { &Label1, &Label6, &Label2, &Label3, &Label4, &Label14, &Label5 };
    QLabel** values[] = { &Label7, &Label12, &Label8, &Label9, &Label10, &Label13 };
    for (int i = 0; i < 7; ++i) {
        *captionLabels[i] = new QLabel(captions[i], m_outline);
        grid->addWidget(*captionLabels[i], i, 0, Qt::AlignTop);
        if (i < 6) {
            *values[i] = new QLabel(m_outline);
            (*values[i])->setMinimumWidth(160);
            grid->addWidget(*values[i], i, 1);
        }
    }
    Text1 = new QPlainTextEdit(m_outline);
    Text1->setReadOnly(true);
    // No frame of its own, so only the outline's box is drawn.
    Text1->setFrameShape(QFrame::NoFrame);
    // The location's text lines up with the other values.
    Text1->document()->setDocumentMargin(0);
    // A fixed height of 48 pixels leaves a long location to scroll rather than grow the pop-up.
    Text1->setFixedHeight(48);
    grid->addWidget(Text1, 6, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(HideIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // Ticks while the pop-up is already hidden do nothing.
        if (isVisible())
            hide();
    });
    // Started once here, not on each show, so the ticks are counted from construction.
    Timer1->start();
}

void FrmDevice::ShowTip(const DeviceTipText& text)
{
    Label7->setText(text.deviceNumber);
    Label12->setText(text.deviceType);
    Label8->setText(text.controllerId);
    Label9->setText(text.loopNumber);
    Label10->setText(text.zoneNumber);
    Label13->setText(text.status);
    // Plain text, so markup in a location is shown literally.
    Text1->setPlainText(text.location);
}

} // namespace qor::monitor
