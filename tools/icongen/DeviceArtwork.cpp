#include "DeviceArtwork.h"

#include "ModBitmap.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace qor::icongen {

namespace {

constexpr int kKinds = 23;

// Fill colours of the four colourings; none is the key colour.
const QColor kFills[] = { QColor(255, 255, 255), QColor(255, 236, 160), QColor(176, 208, 255), QColor(184, 236, 176) };
const QColor kInk(24, 24, 48);
const QColor kAccent(208, 32, 32);

QPolygon poly(std::initializer_list<QPoint> points)
{
    return QPolygon(QList<QPoint>(points));
}

void drawKind(QPainter& p, int kind, const QColor& fill)
{
    p.setPen(QPen(kInk, 2));
    p.setBrush(fill);
    switch (kind) {
    case 0: // smoke detector: a disc with a ring
        p.drawEllipse(3, 3, 25, 25);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(10, 10, 11, 11);
        break;
    case 1: // heat detector: a disc with a peak
        p.drawEllipse(3, 3, 25, 25);
        p.drawPolyline(poly({ { 8, 20 }, { 13, 11 }, { 16, 17 }, { 19, 11 }, { 24, 20 } }));
        break;
    case 2: // multi-sensor: a disc with a cross
        p.drawEllipse(3, 3, 25, 25);
        p.drawLine(10, 16, 22, 16);
        p.drawLine(16, 10, 16, 22);
        break;
    case 3: // flame detector: a diamond with a flame
        p.drawPolygon(poly({ { 16, 2 }, { 30, 16 }, { 16, 30 }, { 2, 16 } }));
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawPolygon(poly({ { 16, 9 }, { 21, 19 }, { 16, 23 }, { 11, 19 } }));
        break;
    case 4: // manual call point: a red box with a pane
        p.setBrush(kAccent);
        p.drawRect(3, 3, 25, 25);
        p.setBrush(fill);
        p.drawRect(9, 9, 13, 13);
        break;
    case 5: // sounder: a loudspeaker
        p.drawRect(4, 11, 7, 10);
        p.drawPolygon(poly({ { 11, 11 }, { 20, 4 }, { 20, 28 }, { 11, 21 } }));
        p.drawLine(24, 10, 27, 8);
        p.drawLine(24, 16, 28, 16);
        p.drawLine(24, 22, 27, 24);
        break;
    case 6: // beacon: a lamp with rays
        p.drawEllipse(9, 9, 13, 13);
        p.drawLine(16, 2, 16, 6);
        p.drawLine(16, 25, 16, 29);
        p.drawLine(2, 16, 6, 16);
        p.drawLine(25, 16, 29, 16);
        p.drawLine(6, 6, 9, 9);
        p.drawLine(22, 22, 25, 25);
        p.drawLine(25, 6, 22, 9);
        p.drawLine(6, 25, 9, 22);
        break;
    case 7: // sounder with beacon
        p.drawRect(3, 12, 6, 8);
        p.drawPolygon(poly({ { 9, 12 }, { 16, 6 }, { 16, 26 }, { 9, 20 } }));
        p.setBrush(kAccent);
        p.drawEllipse(20, 11, 9, 9);
        break;
    case 8: // input module: a box with an arrow in
        p.drawRect(3, 3, 25, 25);
        p.setBrush(kInk);
        p.drawPolygon(poly({ { 8, 12 }, { 16, 12 }, { 16, 8 }, { 24, 16 }, { 16, 24 }, { 16, 20 }, { 8, 20 } }));
        break;
    case 9: // output module: a box with an arrow out
        p.drawRect(3, 3, 25, 25);
        p.setBrush(kInk);
        p.drawPolygon(poly({ { 24, 12 }, { 16, 12 }, { 16, 8 }, { 8, 16 }, { 16, 24 }, { 16, 20 }, { 24, 20 } }));
        break;
    case 10: // relay module: a box with two contacts
        p.drawRect(3, 3, 25, 25);
        p.drawEllipse(8, 13, 5, 5);
        p.drawEllipse(19, 13, 5, 5);
        p.drawLine(12, 13, 20, 9);
        break;
    case 11: // isolator: a box with a break
        p.drawRect(3, 3, 25, 25);
        p.drawLine(5, 16, 12, 16);
        p.drawLine(12, 16, 20, 9);
        p.drawLine(20, 16, 26, 16);
        break;
    case 12: // flow switch: a pipe with a paddle
        p.drawRect(2, 12, 27, 8);
        p.setBrush(kInk);
        p.drawPolygon(poly({ { 16, 4 }, { 20, 12 }, { 12, 12 } }));
        break;
    case 13: // gas detector: a hexagon
        p.drawPolygon(poly({ { 9, 3 }, { 23, 3 }, { 30, 16 }, { 23, 29 }, { 9, 29 }, { 2, 16 } }));
        p.setBrush(kInk);
        p.drawEllipse(13, 13, 6, 6);
        break;
    case 14: // beam detector: transmitter, beam, receiver
        p.drawRect(2, 9, 7, 14);
        p.drawRect(23, 9, 7, 14);
        p.setPen(QPen(kAccent, 2, Qt::DashLine));
        p.drawLine(10, 16, 22, 16);
        break;
    case 15: // aspirating detector: a pipe with holes
        p.drawRect(3, 8, 25, 16);
        p.setBrush(kInk);
        for (int x = 7; x < 27; x += 6)
            p.drawRect(x, 14, 3, 3);
        break;
    case 16: // door holder: a door with a magnet
        p.drawRect(6, 3, 17, 26);
        p.setBrush(kInk);
        p.drawRect(23, 12, 5, 8);
        break;
    case 17: // fan or damper: a ring with blades
        p.drawEllipse(3, 3, 25, 25);
        p.drawLine(9, 9, 22, 22);
        p.drawLine(22, 9, 9, 22);
        p.drawLine(16, 6, 16, 26);
        break;
    case 18: // pump: a ring with a triangle
        p.drawEllipse(3, 3, 25, 25);
        p.setBrush(kInk);
        p.drawPolygon(poly({ { 11, 9 }, { 23, 16 }, { 11, 23 } }));
        break;
    case 19: // valve: two triangles
        p.drawPolygon(poly({ { 3, 7 }, { 16, 16 }, { 3, 25 } }));
        p.drawPolygon(poly({ { 28, 7 }, { 16, 16 }, { 28, 25 } }));
        p.drawLine(16, 16, 16, 5);
        break;
    case 20: // panel or repeater: a box with a grid of lamps
        p.drawRect(2, 5, 27, 22);
        p.setBrush(kInk);
        for (int y = 10; y < 24; y += 6)
            for (int x = 7; x < 26; x += 6)
                p.drawRect(x, y, 2, 2);
        break;
    case 21: // fire telephone: a handset
        p.drawRoundedRect(4, 4, 23, 23, 5, 5);
        p.setBrush(kInk);
        p.drawRect(9, 9, 14, 4);
        p.drawRect(9, 19, 14, 4);
        break;
    default: // any other device: a star
        p.drawPolygon(poly({ { 16, 2 }, { 20, 12 }, { 30, 12 }, { 22, 19 }, { 25, 29 }, { 16, 23 }, { 7, 29 },
            { 10, 19 }, { 2, 12 }, { 12, 12 } }));
        break;
    }
}

// A pixel that is not the key colour never turns into it.
QRgb avoidKey(QRgb c)
{
    return (c & RGB_MASK) == (kIconKeyColour & RGB_MASK) ? qRgb(129, 129, 0) : c;
}

} // namespace

QImage drawDeviceIcon(int number)
{
    QImage img(kIconSize, kIconSize, QImage::Format_RGB32);
    img.fill(kIconKeyColour);
    if (number < 1 || number > kIconCount)
        return img;
    const int kind = (number - 1) % kKinds;
    const QColor& fill = kFills[((number - 1) / kKinds) % 4];
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    drawKind(p, kind, fill);
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & RGB_MASK) != (kIconKeyColour & RGB_MASK))
                line[x] = avoidKey(line[x]);
        }
    }
    return img;
}

QImage tintedState(const QImage& icon, int k)
{
    QImage out = icon.convertToFormat(QImage::Format_RGB32);
    if (k <= 1)
        return out;
    const QColor tint = k == 2 ? QColor(255, 0, 0) : k == 3 ? QColor(255, 0, 255) : QColor(255, 255, 0);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] & RGB_MASK) == (kIconKeyColour & RGB_MASK))
                continue;
            // The tint's colour, darker where the icon is dark: the drawing
            // stays readable in its alarm colour.
            const double light = 0.3 + 0.7 * qGray(line[x]) / 255.0;
            line[x] = avoidKey(qRgb(int(std::lround(tint.red() * light)), int(std::lround(tint.green() * light)),
                int(std::lround(tint.blue() * light))));
        }
    }
    return out;
}

QImage iconStrip()
{
    QImage strip(kIconSize * kIconCount, kIconSize, QImage::Format_RGB32);
    QPainter p(&strip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int n = 1; n <= kIconCount; ++n)
        p.drawImage((n - 1) * kIconSize, 0, drawDeviceIcon(n));
    return strip;
}

QImage stateStrip()
{
    QImage strip(kIconSize * kIconCount * 4, kIconSize, QImage::Format_RGB32);
    QPainter p(&strip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int n = 1; n <= kIconCount; ++n) {
        const QImage icon = drawDeviceIcon(n);
        for (int k = 1; k <= 4; ++k)
            p.drawImage((4 * (n - 1) + k - 1) * kIconSize, 0, tintedState(icon, k));
    }
    return strip;
}

} // namespace qor::icongen
