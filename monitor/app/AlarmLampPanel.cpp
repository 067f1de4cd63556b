/*
 * Builds a row of six alarm lamps, each a small painted circle above its caption, followed by a
 * fire information label that takes the remaining width. kDesign drives construction: entry i
 * fills slot i of the lamp, caption and cell arrays. Every later call indexes those arrays by the
 * AlarmLamp value, so the code relies on kDesign[i].lamp converting to i. Each lamp's colour is
 * cached in m_colours so unchanged colours are not repainted. Double-clicks on a caption or on the
 * fire label are caught by eventFilter, consumed, and reported through the two callbacks.
 */
#include "AlarmLampPanel.h"

#include "OleColour.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace qor::monitor {

namespace {

// Side of the square lamp picture in pixels; the circle is drawn inset by one pixel inside it.
constexpr int kLampSize = 18;
constexpr std::int32_t kGreen = 0x00FF00;

struct LampDesign {
    AlarmLamp lamp;
    const char* name; // object names as the form had them
    const char* labelName;
    const char* caption;
    // The number handed to categoryDoubleClicked; Action and Plant share tab 4.
    int tab;
};

// Must list the lamps in AlarmLamp order, because the constructor fills slot i from entry i while
// setLampColour on the same pass indexes by d.lamp.
const LampDesign kDesign[] = {
    { AlarmLamp::Fire, "ShpFire", "LabAlarm", "Fire", 1 },
    { AlarmLamp::Action, "ShpAction", "LabAction", "Action", 4 },
    { AlarmLamp::Plant, "ShpPlant", "LabPlant", "Plant", 4 },
    { AlarmLamp::Supervise, "ShpSupervise", "LabSupervise", "Supervise", 5 },
    { AlarmLamp::Fault, "ShpFault", "LabFault", "Fault", 2 },
    { AlarmLamp::Disable, "ShpDisable", "LabDisable", "Disable", 3 },
};

QPixmap lampPicture(std::int32_t colour)
{
    QPixmap p(kLampSize, kLampSize);
    // Transparent fill leaves the corners outside the circle showing the panel behind.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fromOleColour(colour));
    // With kLampSize 18 the ellipse spans 1 to 17 on both axes, leaving room for the 1-pixel black
    // rim.
    painter.drawEllipse(QRectF(1, 1, kLampSize - 2, kLampSize - 2));
    return p;
}

} // namespace

AlarmLampPanel::AlarmLampPanel(QWidget* parent)
    : QWidget(parent)
    , m_fireInfo(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < kLamps; ++i) {
        const LampDesign& d = kDesign[i];
        auto* cell = new QWidget(this);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(2, 0, 2, 0);
        column->setSpacing(1);
        m_lamps[std::size_t(i)] = new QLabel(cell);
        m_lamps[std::size_t(i)]->setObjectName(QLatin1String(d.name));
        m_labels[std::size_t(i)] = new QLabel(QLatin1String(d.caption), cell);
        m_labels[std::size_t(i)]->setObjectName(QLatin1String(d.labelName));
        // Lets eventFilter see double-clicks on the caption without subclassing QLabel.
        m_labels[std::size_t(i)]->installEventFilter(this);
        column->addWidget(m_lamps[std::size_t(i)], 0, Qt::AlignHCenter);
        column->addWidget(m_labels[std::size_t(i)], 0, Qt::AlignHCenter);
        m_cells[std::size_t(i)] = cell;
        row->addWidget(cell);
        // m_colours starts at 0, so the pixmap-null test in setLampColour is what forces this
        // first paint when the requested colour equals the cached one.
        setLampColour(d.lamp, kGreen);
    }
    m_fireInfo->setObjectName(QStringLiteral("LabFire"));
    m_fireInfo->installEventFilter(this);
    m_fireInfo->setMinimumWidth(200);
    row->addSpacing(12);
    // A stretch factor of 1 gives all spare row width to the fire label, so the lamp cells keep
    // their natural size.
    row->addWidget(m_fireInfo, 1);
    // Starts in type 0: Action shown, Plant and Supervise hidden.
    setProjectType(0);
}

void AlarmLampPanel::setProjectType(int type)
{
    for (const LampDesign& d : kDesign) {
        // Fire, Fault and Disable are shown for every type. Action only for type 0, Plant and
        // Supervise only for type 1; any other type shows just the three.
        bool shown = d.lamp == AlarmLamp::Fire || d.lamp == AlarmLamp::Fault || d.lamp == AlarmLamp::Disable;
        if (d.lamp == AlarmLamp::Action)
            shown = type == 0;
        if (d.lamp == AlarmLamp::Plant || d.lamp == AlarmLamp::Supervise)
            shown = type == 1;
        m_cells[std::size_t(d.lamp)]->setVisible(shown);
    }
}

void AlarmLampPanel::setLampColour(AlarmLamp lamp, std::int32_t colour)
{
    const auto i = std::size_t(lamp);
    // Skips the repaint when the colour is unchanged, unless no picture has been set yet.
    if (m_colours[i] == colour && !m_lamps[i]->pixmap().isNull())
        return;
    m_colours[i] = colour;
    m_lamps[i]->setPixmap(lampPicture(colour));
}

std::int32_t AlarmLampPanel::lampColour(AlarmLamp lamp) const
{
    return m_colours[std::size_t(lamp)];
}

bool AlarmLampPanel::isLampShown(AlarmLamp lamp) const
{
    // isHidden reflects only this cell's own hide flag, so the answer holds even before the panel
    // itself is on screen.
    return !m_cells[std::size_t(lamp)]->isHidden();
}

void AlarmLampPanel::setLabelText(AlarmLamp lamp, const QString& text)
{
    m_labels[std::size_t(lamp)]->setText(text);
}

QString AlarmLampPanel::labelText(AlarmLamp lamp) const
{
    return m_labels[std::size_t(lamp)]->text();
}

void AlarmLampPanel::setFireInfo(const QString& text)
{
    m_fireInfo->setText(text);
}

void AlarmLampPanel::setFireInfoColour(std::int32_t colour)
{
    QPalette p = m_fireInfo->palette();
    // WindowText is the palette role QLabel draws its text with.
    p.setColor(QPalette::WindowText, fromOleColour(colour));
    m_fireInfo->setPalette(p);
}

bool AlarmLampPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_fireInfo) {
            if (fireInfoDoubleClicked)
                fireInfoDoubleClicked();
            // Returning true consumes the double-click even when no callback is set.
            return true;
        }
        for (const LampDesign& d : kDesign) {
            if (watched == m_labels[std::size_t(d.lamp)]) {
                if (categoryDoubleClicked)
                    categoryDoubleClicked(d.tab);
                return true;
            }
        }
    }
    // All other events, and double-clicks on other watched objects, go to the default handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace qor::monitor
