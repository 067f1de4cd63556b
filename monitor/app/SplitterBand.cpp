/*
 * Draws the band between the tree and the plan and turns its mouse events into the controller's
 * drag and fold calls. refresh reads the controller's drag and tree-hidden flags; nothing here
 * changes them, so it has to be called after they change. A press on the fold button folds the
 * tree, and a press anywhere else starts a drag at the band's x.
 */
#include "SplitterBand.h"

#include "FrmMainLogic.h"
#include "PathNames.h"
#include "ProgramFolder.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace qor::monitor {

namespace {

// Height in pixels of the fold button, used for both the drawn picture and the label's place.
constexpr int FoldHeight = 45;

// The fold button's picture: the data folder's, else a small arrow pointing
// where the tree will go.
QPixmap foldPicture(bool treeHidden, int width)
{
    // 5.bmp while the tree is hidden, 4.bmp while it is shown.
    const QString name = treeHidden ? QStringLiteral("Images/5.bmp") : QStringLiteral("Images/4.bmp");
    QPixmap picture(programPath(QString::fromLatin1(paths::DataDir) + QLatin1Char('/') + name));
    if (!picture.isNull())
        return picture;
    picture = QPixmap(width, FoldHeight);
    picture.fill(QColor(0xd0, 0xd0, 0xd0));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    painter.setPen(Qt::NoPen);
    const double mid = FoldHeight / 2.0;
    QPolygonF arrow;
    // Hidden tree: the tip is at the right edge; shown: at the left, ten pixels tall around the
    // middle.
    if (treeHidden)
        arrow << QPointF(1, mid - 5) << QPointF(width - 1, mid) << QPointF(1, mid + 5);
    else
        arrow << QPointF(width - 1, mid - 5) << QPointF(1, mid) << QPointF(width - 1, mid + 5);
    painter.drawPolygon(arrow);
    return picture;
}

} // namespace

SplitterBand::SplitterBand(FrmMainLogic& logic, QWidget* parent)
    : QWidget(parent)
    , m_logic(logic)
    , m_fold(new QLabel(this))
{
    setObjectName(QStringLiteral("PicTree"));
    m_fold->setObjectName(QStringLiteral("Image2"));
    m_fold->setCursor(Qt::ArrowCursor);
    m_fold->setScaledContents(true);
    // The Window colour set in refresh fills the band: dark blue while dragging, white otherwise.
    setAutoFillBackground(true);
    setMouseTracking(true);
    refresh();
}

void SplitterBand::refresh()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, m_logic.panes().bandDragging ? QColor(0, 0, 128) : QColor(Qt::white));
    setPalette(p);
    m_fold->setPixmap(foldPicture(m_logic.m_bTreeHidden, plan::SplitterWidth));
}

void SplitterBand::resizeEvent(QResizeEvent*)
{
    // Centred vertically, for example y 50 in a band 145 high; a band shorter than 45 puts the
    // button at the top.
    m_fold->setGeometry(0, std::max((height() - FoldHeight) / 2, 0), width(), FoldHeight);
}

void SplitterBand::setPointer(int y)
{
    // The test includes both edges of the button.
    const bool overFold = y >= m_fold->y() && y <= m_fold->y() + m_fold->height();
    setCursor(overFold ? Qt::ArrowCursor : Qt::SizeHorCursor);
}

void SplitterBand::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_fold->geometry().contains(pos)) {
        m_logic.Image2_Click();
        return;
    }
    setPointer(pos.y());
    m_logic.PicTree_MouseDown(pos.x());
}

void SplitterBand::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // While the tree is hidden the pointer shape stays as it is, but the move still reaches the
    // controller.
    if (!m_logic.m_bTreeHidden)
        setPointer(pos.y());
    m_logic.PicTree_MouseMove(pos.x());
}

void SplitterBand::mouseReleaseEvent(QMouseEvent*)
{
    m_logic.PicTree_MouseUp();
    // Back to the cursor the band inherits once the drag ends.
    unsetCursor();
}

} // namespace qor::monitor
