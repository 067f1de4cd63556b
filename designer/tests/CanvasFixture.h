#pragma once

#include "CanvasController.h"
#include "ProjectFixture.h"

#include <QImage>
#include <QList>
#include <QPainter>

// A canvas widget stand-in that records what the controller asks of it.
class FakeCanvasView : public qor::designer::CanvasView
{
public:
    int refreshes = 0;
    QStringList statusTexts;
    QList<QPointF> menus;
    QList<bool> panCursor;
    QList<const qor::designer::ClsDevice*> tips; // null: hidden
    // One entry per showDeviceTip call, kept in step with tips, so index i of both lists describes
    // the same call.
    QList<QRectF> tipIcons;
    QList<qor::designer::DevicePtr> taken;
    int focus = 0;

    void refreshView() override { ++refreshes; }
    void setStatusText(const QString& text) override { statusTexts << text; }
    void openContextMenu(const QPointF& p) override { menus << p; }
    void setPanCursor(bool on) override { panCursor << on; }
    void showDeviceTip(const qor::designer::ClsDevice* d, const QRectF& icon) override
    {
        tips << d;
        tipIcons << icon;
    }
    void deviceTakenFromList(const qor::designer::DevicePtr& d) override { taken << d; }
    void focusCanvas() override { ++focus; }
};

// A project with one zone shown on a canvas of `planWidth` x `planHeight` at
// zoom 1, a viewport of 400 x 300, and devices placed by stored position.
class CanvasFixture : public ProjectFixture
{
protected:
    FakeCanvasView canvasView;
    qor::designer::ModLng texts = qor::designer::ModLng::english();
    // Members are initialised in declaration order, so texts is ready before the controller takes
    // it; state comes from the ProjectFixture base.
    qor::designer::CanvasController canvas { state, texts };
    qor::designer::ZonePtr zone;

    using Controller = qor::designer::CanvasController;
    using Editor = qor::designer::CanvasEditor;

    void SetUp() override
    {
        ProjectFixture::SetUp();
        // The view is attached first so that the RefreshZone inside showZone already reports to
        // canvasView.
        canvas.setView(&canvasView);
        showZone(300, 200);
    }

    void showZone(int planWidth, int planHeight, const QString& name = QStringLiteral("Hall"))
    {
        // The plan size is narrowed to std::int16_t, so the width and height must stay within that
        // range.
        state.m_NormalX = std::int16_t(planWidth);
        state.m_NormalY = std::int16_t(planHeight);
        zone = addZone(name);
        zone->backcolor = 0xFFFFFF;
        // The zone becomes current before RefreshZone, so the refresh shows this zone and no
        // other.
        state.curZone = zone;
        canvas.setViewportSize(QSize(400, 300));
        canvas.RefreshZone();
    }

    qor::designer::DevicePtr place(const QString& number, int left, int top, int width = 16, int height = 16)
    {
        auto d = addDevice(zone, number, 0);
        d->oldLeft = std::int16_t(left);
        d->oldTop = std::int16_t(top);
        d->Width = std::int16_t(width);
        d->Height = std::int16_t(height);
        return d;
    }

    void setZoom(float zoom)
    {
        // The previous zoom is kept in oldscaling before the new one is set. For example, going
        // from 1 to 2 leaves oldscaling 1 and scaling 2; then the controller refreshes.
        zone->oldscaling = zone->scaling;
        zone->scaling = zoom;
        canvas.RefreshZone();
    }

    // A press and release at one point with the left button.
    void click(double x, double y, int shift = 0)
    {
        canvas.pointerPress(Controller::LeftButton, Controller::LeftButton, shift, { x, y });
        // The release comes at the press point with no move in between.
        canvas.pointerRelease(Controller::LeftButton, shift, { x, y });
    }
    void drag(QPointF from, QPointF to, int button = Controller::LeftButton, int shift = 0)
    {
        canvas.pointerPress(button, button, shift, from);
        // Exactly one move is sent, straight to the end point, so no positions in between are
        // reported.
        canvas.pointerMove(button, shift, to);
        canvas.pointerRelease(button, shift, to);
    }

    // What the canvas paints into a viewport of 400 x 300.
    QImage shown()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        // Pixels the canvas leaves unpainted stay gray, which lets tests tell them apart from
        // drawn areas.
        image.fill(Qt::gray);
        QPainter painter(&image);
        // image.rect() is 400 x 300 from the origin, the same size as the viewport set in
        // showZone.
        canvas.paint(painter, image.rect());
        return image;
    }

    QStringList selection() const
    {
        QStringList numbers;
        // The numbers come out in the order of zone->seldevs.
        for (const auto& d : zone->seldevs)
            numbers << d->DeviceNumber;
        return numbers;
    }
};
