/*
 * Drives lamp and caption labels that are created elsewhere and passed in by AlarmLamp index. Any
 * of them may be null, and every method skips null ones. Each lamp's colour is cached in
 * m_colours, starting at -1 so the constructor's first green paint is never skipped.
 * setProjectType hides the lamps and captions that do not belong to the type. setCounts rewrites
 * each caption as its word plus a count.
 */
#include "AlarmLamps.h"

#include "OleColour.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace qor::monitor {

namespace {

constexpr std::int32_t kGreen = 0x00FF00;

QPixmap lampPicture(QSize size, std::int32_t colour)
{
    // A label that has not been laid out yet may have an empty size, so the picture falls back to
    // 16 by 16.
    if (size.isEmpty())
        size = QSize(16, 16);
    QPixmap p(size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fromOleColour(colour));
    // For a 16 by 16 label the circle spans 1 to 15, inside the 1-pixel rim.
    painter.drawEllipse(QRectF(1, 1, size.width() - 2, size.height() - 2));
    return p;
}

} // namespace

AlarmLamps::AlarmLamps(const Labels& lamps, const Labels& labels, QLabel* fireInfo)
    : m_lamps(lamps)
    , m_labels(labels)
    , m_fireInfo(fireInfo)
{
    for (int i = 0; i < Count; ++i) {
        // -1 cannot equal kGreen, so the setLampColour call below always paints.
        m_colours[std::size_t(i)] = -1;
        if (QLabel* lamp = m_lamps[std::size_t(i)])
            lamp->setFrameShape(QFrame::NoFrame); // the circle has its own rim
        setLampColour(AlarmLamp(i), kGreen);
    }
    // Writes the captions' first text from a default AlarmCounts.
    setCounts(AlarmCounts {});
}

QString AlarmLamps::word(AlarmLamp lamp)
{
    switch (lamp) {
    case AlarmLamp::Fire:
        return QStringLiteral("Fire");
    case AlarmLamp::Action:
        return QStringLiteral("Action");
    case AlarmLamp::Plant:
        return QStringLiteral("Plant");
    case AlarmLamp::Supervise:
        return QStringLiteral("Supervise");
    case AlarmLamp::Fault:
        return QStringLiteral("Fault");
    case AlarmLamp::Disable:
        return QStringLiteral("Disable");
    }
    // Reached only for a value outside the six enumerators; gives an empty word.
    return QString();
}

void AlarmLamps::setLampColour(AlarmLamp lamp, std::int32_t colour)
{
    const auto i = std::size_t(lamp);
    if (m_colours[i] == colour)
        return;
    m_colours[i] = colour;
    if (QLabel* l = m_lamps[i])
        l->setPixmap(lampPicture(l->size(), colour));
}

void AlarmLamps::setFireInfoColour(std::int32_t colour)
{
    if (!m_fireInfo)
        return;
    QPalette p = m_fireInfo->palette();
    p.setColor(QPalette::WindowText, fromOleColour(colour));
    m_fireInfo->setPalette(p);
}

void AlarmLamps::setProjectType(int type)
{
    for (int i = 0; i < Count; ++i) {
        const auto lamp = AlarmLamp(i);
        bool shown = lamp == AlarmLamp::Fire || lamp == AlarmLamp::Fault || lamp == AlarmLamp::Disable;
        if (lamp == AlarmLamp::Action)
            shown = type == 0;
        if (lamp == AlarmLamp::Plant || lamp == AlarmLamp::Supervise)
            shown = type == 1;
        if (QLabel* l = m_lamps[std::size_t(i)])
            l->setVisible(shown);
        if (QLabel* l = m_labels[std::size_t(i)])
            l->setVisible(shown);
    }
}

void AlarmLamps::setCounts(const AlarmCounts& counts)
{
    // Must follow AlarmLamp order, because n[i] is paired with word(AlarmLamp(i)); the isolation
    // count belongs to Disable.
    const std::array<std::int16_t, Count> n = { counts.nFireCount, counts.nActionCount, counts.nPlantCount,
        counts.nSuperviseCount, counts.nFaultCount, counts.nIsoCount };
    for (int i = 0; i < Count; ++i) {
        QLabel* l = m_labels[std::size_t(i)];
        if (!l)
            continue;
        const QString w = word(AlarmLamp(i));
        const std::int16_t c = n[std::size_t(i)];
        // A fault count of 3 gives "Fault (3)"; 0 or a negative count gives just "Fault".
        const QString text = c > 0 ? QStringLiteral("%1 (%2)").arg(w).arg(c) : w;
        // Only sets the text when it differs, avoiding needless relayouts.
        if (l->text() != text)
            l->setText(text);
    }
}

} // namespace qor::monitor
