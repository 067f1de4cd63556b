/*
 * Builds the main window: a top strip of navigation buttons and category lamps, a tree pane, a
 * splitter band, the plan area with its own scroll bars, a four-part status bar and two popup
 * menus. FrmMainLogic holds the state; the window forwards each click, toggle and scroll to it,
 * and the logic calls back PanesChanged, PlanChanged and ControlsChanged to have the widgets set
 * from its values. m_updating is raised while the window writes into its own controls, so their
 * change signals are not sent back to the logic. The window also keeps a column of tool windows
 * beside the plan, following them through an event filter and re-placing each one the operator has
 * not moved.
 */
#include "FrmMain.h"

#include "DoubleClickLabel.h"
#include "MonitorState.h"
#include "PlanCanvas.h"
#include "ShrinkingLabel.h"
#include "SplitterBand.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qor::monitor {

namespace {

// The strip's fixed height; layOut passes it to Form_Resize so the panes start below it.
constexpr int TopStripHeight = 96;
// What a status text that gives way to others keeps of its width.
constexpr int ShrinkingStatusWidth = 100;
// The system message keeps the room of its short form, which the client
// gives every notice and which is short; the zone's, whose short form is the
// zone's name as the site wrote it, keeps no more than the least.
constexpr int SystemStatusMost = std::numeric_limits<int>::max();

// A fixed 16-pixel framed square; the object name tells the lamps apart.
QLabel* lamp(QWidget* parent, const char* name)
{
    auto* shape = new QLabel(parent);
    shape->setObjectName(QLatin1String(name));
    shape->setFixedSize(16, 16);
    shape->setFrameShape(QFrame::Box);
    return shape;
}

} // namespace

// The logic gets this window as its view before the body builds any widget, which is why the
// logic's callbacks below return early while their widgets are still null.
FrmMain::FrmMain(
    MonitorState& state, FireApiLink& link, ModLng& texts, ConfirmGate& gate, MonitorView& parts, QWidget* parent)
    : QMainWindow(parent)
    , m_logic(state, link, texts, *this, parts, gate)
{
    setObjectName(QStringLiteral("FrmMain"));
    auto* central = new QWidget(this);
    setCentralWidget(central);

    // The strip comes first because layOut does nothing until Picture2 exists.
    buildTopStrip();

    TreeView = new QWidget(central);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    auto* treeLayout = new QVBoxLayout(TreeView);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView->setAutoFillBackground(true);
    QPalette treePalette = TreeView->palette();
    treePalette.setColor(QPalette::Window, QColor(192, 255, 255)); // light cyan
    TreeView->setPalette(treePalette);

    PicTree = new SplitterBand(m_logic, central);

    PicContainerRight = new QWidget(central);
    PicContainerRight->setObjectName(QStringLiteral("PicContainerRight"));
    BGPic = new PlanCanvas(m_logic, PicContainerRight);
    HScroll = new QScrollBar(Qt::Horizontal, PicContainerRight);
    HScroll->setObjectName(QStringLiteral("HScroll"));
    VScroll = new QScrollBar(Qt::Vertical, PicContainerRight);
    VScroll->setObjectName(QStringLiteral("VScroll"));
    CmdSpace = new QWidget(PicContainerRight);
    CmdSpace->setObjectName(QStringLiteral("CmdSpace"));
    CmdSpace->setAutoFillBackground(true);
    // The thicker of the two bars, so the logic reserves the same room for either one.
    m_logic.barThickness = std::max(VScroll->sizeHint().width(), HScroll->sizeHint().height());
    for (QScrollBar* bar : { HScroll, VScroll }) {
        bar->setSingleStep(16);
        bar->hide();
        // PlanChanged sets these values from the logic with m_updating raised; without that check
        // every setValue would send a scroll back.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!m_updating)
                m_logic.SetScrollValues(HScroll->value(), VScroll->value());
        });
    }
    CmdSpace->hide();

    // The last alarm (panel 4) and the zoom stay whole; the system message
    // and the zone's name give way to them on a narrow screen.
    for (int panel = 1; panel <= 4; ++panel) {
        // Panels 1 and 3 shrink and take the stretch; StatusPanels holds the labels at their panel
        // numbers, 1 to 4, leaving index 0 unused.
        const bool gives = panel == 1 || panel == 3;
        QLabel* label = gives
            ? new ShrinkingLabel(ShrinkingStatusWidth, panel == 1 ? SystemStatusMost : ShrinkingStatusWidth, this)
            : new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        statusBar()->addWidget(label, gives ? 1 : 0);
        StatusPanels[std::size_t(panel)] = label;
    }

    buildMenus();
    m_logic.ApplyMenuCaptions();
    resize(1024, 768);
}

bool FrmMain::placeBesidePlan(QWidget& popup, plan::PopupCorner corner)
{
    // Entries whose window has gone are dropped first, so the loops below meet only live windows.
    m_besidePlan.removeIf([](const BesidePlan& kept) { return !kept.window; });
    const auto isPopup = [&](const BesidePlan& kept) { return kept.window == &popup; };
    // Only the first placement of a popup installs the filter and the destroyed hook; a later call
    // finds it listed and just updates its corner.
    if (std::none_of(m_besidePlan.begin(), m_besidePlan.end(), isPopup)) {
        popup.installEventFilter(this);
        connect(&popup, &QObject::destroyed, this, [this] { fitSideColumn(); });
        m_besidePlan.append({ &popup, corner, QPoint() });
    }
    // The popup is passed as the one showing, so its width counts before it becomes visible.
    fitSideColumn(&popup);
    bool placed = false;
    for (BesidePlan& kept : m_besidePlan) {
        if (isPopup(kept)) {
            kept.corner = corner;
            placed = placeInColumn(kept);
        }
    }
    // The others where they were put make room for it.
    for (BesidePlan& kept : m_besidePlan) {
        // A window still at placedAt has not been moved by the operator; moved windows stay where
        // they were put.
        if (!isPopup(kept) && kept.window && kept.window->isVisible() && kept.window->pos() == kept.placedAt)
            placeInColumn(kept);
    }
    return placed;
}

bool FrmMain::placeInColumn(BesidePlan& kept)
{
    // False while the plan is hidden or its column is empty, so the caller can place the popup
    // again later.
    if (!kept.window || !PicContainerRight || !PicContainerRight->isVisible())
        return false;
    const QRect side = m_logic.panes().layout.side;
    // The column is taken to screen coordinates because the popups are top-level windows.
    const QRect area(centralWidget()->mapToGlobal(side.topLeft()), side.size());
    if (area.isEmpty())
        return false;
    // The screen under the column's centre, else the main window's own screen.
    const QScreen* on = QGuiApplication::screenAt(area.center());
    if (!on)
        on = screen();
    // The list at the top leaves room for the log at the bottom.
    int below = 0;
    // Only a top-right window leaves room, the tallest visible bottom-right frame plus the gap: a
    // 200-pixel log gives below = 200 + PopupGap.
    if (kept.corner == plan::PopupCorner::TopRight) {
        for (const BesidePlan& other : m_besidePlan) {
            if (other.window && other.window->isVisible() && other.corner == plan::PopupCorner::BottomRight)
                below = std::max(below, other.window->frameGeometry().height() + plan::PopupGap);
        }
    }
    // Each window takes the column's width: none reaches over the plan, and
    // a narrower one (the log under the list) leaves no gap beside it.
    const QSize fits = plan::popupSize(area, kept.window->sizeHint(), kept.window->minimumSize(),
        kept.window->frameGeometry().size() - kept.window->size(), below);
    if (kept.window->size() != fits)
        kept.window->resize(fits);
    kept.window->move(plan::popupPosition(area, kept.window->frameGeometry().size(),
        on ? on->availableGeometry() : QRect(), plan::PopupGap, kept.corner));
    // The position is kept to tell later whether the operator has moved the window.
    kept.placedAt = kept.window->pos();
    return true;
}

// The column is as wide as the widest framed size hint among the shown windows, and no narrower
// than their largest minimum, with a gap on each side: a 400-pixel hint with an 8-pixel frame and
// a 6-pixel gap asks for 420. With none shown, both widths are 0.
void FrmMain::fitSideColumn(const QWidget* showing)
{
    int widest = 0;
    int least = 0;
    m_besidePlan.removeIf([](const BesidePlan& kept) { return !kept.window; });
    for (const BesidePlan& kept : m_besidePlan) {
        if (kept.window == showing || kept.window->isVisible()) {
            const int frame = kept.window->frameGeometry().width() - kept.window->width();
            widest = std::max(widest, kept.window->sizeHint().width() + frame);
            least = std::max(
                least, std::max(kept.window->minimumSizeHint().width(), kept.window->minimumWidth()) + frame);
        }
    }
    m_logic.SetSideWidth(widest > 0 ? widest + 2 * plan::PopupGap : 0, least > 0 ? least + 2 * plan::PopupGap : 0);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, so the column is refitted after the event is handled; during a Hide event the window
    // would still count as visible.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize) {
        // Shown, hidden or resized: the column follows (after the hide, the
        // window no longer counts as shown).
        QMetaObject::invokeMethod(
            this, [this] { fitSideColumn(); }, Qt::QueuedConnection);
    }
    // Events are only watched, never consumed.
    return QMainWindow::eventFilter(watched, event);
}

FrmMain::~FrmMain()
{
    // The controller's timers and continuations die with it; nothing of the
    // window is reached from them once the widgets go.
    m_closing = true;
}

void FrmMain::buildTopStrip()
{
    Picture2 = new QWidget(centralWidget());
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFixedHeight(TopStripHeight);
    auto* rows = new QVBoxLayout(Picture2);
    rows->setContentsMargins(6, 4, 6, 4);
    auto* buttons = new QHBoxLayout;
    auto* labels = new QHBoxLayout;
    rows->addLayout(buttons);
    rows->addLayout(labels);

    // Each button calls a FrmMainLogic member through a member-function pointer, so one helper
    // serves all of them.
    auto button = [this, buttons](const char* name, const char* caption, void (FrmMainLogic::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Picture2);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { (m_logic.*handler)(); });
        buttons->addWidget(b);
        return b;
    };
    btnFirst = button("btnFirst", "Top", &FrmMainLogic::btnFirst_Click);
    btnPrev = button("btnPrev", "Prev", &FrmMainLogic::btnPrev_Click);
    btnNext = button("btnNext", "Next", &FrmMainLogic::btnNext_Click);
    btnLast = button("btnLast", "Last", &FrmMainLogic::btnLast_Click);
    btnLarge = button("btnLarge", "EnLarge", &FrmMainLogic::btnLarge_Click);
    btnSmall = button("btnSmall", "Reduce", &FrmMainLogic::btnSmall_Click);
    CheckAuto = new QCheckBox(QStringLiteral("Auto"), Picture2);
    CheckAuto->setObjectName(QStringLiteral("CheckAuto"));
    CheckAuto->setChecked(true);
    connect(CheckAuto, &QCheckBox::toggled, this, [this](bool ticked) {
        if (!m_updating)
            m_logic.SetCheckAuto(ticked);
    });
    buttons->addWidget(CheckAuto);
    buttons->addStretch(1);
    cmdSys = button("cmdSys", "System", &FrmMainLogic::cmdSys_Click);
    CmdExit = button("CmdExit", "Exit", &FrmMainLogic::CmdExit_Click);

    auto category
        = [this, labels](const char* lampName, QLabel*& shape, const char* name, DoubleClickLabel*& label, int tab) {
              shape = lamp(Picture2, lampName);
              labels->addWidget(shape);
              label = new DoubleClickLabel(Picture2);
              label->setObjectName(QLatin1String(name));
              label->setMinimumWidth(80);
              // The number passed is the tab the label's double click opens; the action and plant
              // labels both open 4.
              label->onDoubleClick = [this, tab] { m_logic.CategoryLabel_DblClick(tab); };
              labels->addWidget(label);
          };
    // Fire, action, fault, disable; a project of type 1 hides the action
    // lamp, so the plant lamp beside it takes its place, and shows supervise.
    category("ShpFire", ShpFire, "LabAlarm", LabAlarm, 1);
    category("ShpAction", ShpAction, "LabAction", LabAction, 4);
    category("ShpPlant", ShpPlant, "LabPlant", LabPlant, 4);
    category("ShpFault", ShpFault, "LabFault", LabFault, 2);
    category("ShpDisable", ShpDisable, "LabDisable", LabDisable, 3);
    category("ShpSupervise", ShpSupervise, "LabSupervise", LabSupervise, 5);
    LabFire = new DoubleClickLabel(Picture2);
    LabFire->setObjectName(QStringLiteral("LabFire"));
    LabFire->onDoubleClick = [this] { m_logic.LabFire_DblClick(); };
    labels->addWidget(LabFire, 1);
}

void FrmMain::buildMenus()
{
    menuOpt = new QMenu(this);
    menuOpt->setObjectName(QStringLiteral("menuOpt"));
    for (int i = 1; i <= 6; ++i) {
        // Entry 2 is a separator kept in menuOperation[2] so the indices match the logic's;
        // ControlsChanged skips it.
        QAction* action = i == 2 ? menuOpt->addSeparator() : menuOpt->addAction(QString());
        if (i != 2)
            connect(action, &QAction::triggered, this, [this, i] { m_logic.menuOperation_Click(i); });
        menuOperation[std::size_t(i)] = action;
    }
    menupage = new QMenu(this);
    menupage->setObjectName(QStringLiteral("menupage"));
    for (int i = 1; i <= 14; ++i) {
        const bool separator = i == 2 || i == 7 || i == 9 || i == 13;
        QAction* action = separator ? menupage->addSeparator() : menupage->addAction(QString());
        if (!separator)
            connect(action, &QAction::triggered, this, [this, i] { m_logic.menupageopt_Click(i); });
        menupageopt[std::size_t(i)] = action;
    }
}

void FrmMain::Start(const std::optional<UnattendedLogin>& login)
{
    m_logic.Form_Load(login);
}

// ---- Layout ------------------------------------------------------------------

void FrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layOut();
}

void FrmMain::layOut()
{
    if (!Picture2)
        return;
    // Form_Resize gets the client size, the window width, the strip height and a zero offset.
    const QSize client = centralWidget()->size();
    Picture2->setGeometry(0, 0, client.width(), TopStripHeight);
    m_logic.Form_Resize(client, width(), TopStripHeight, 0);
}

void FrmMain::PanesChanged()
{
    if (!PicTree)
        return;
    const plan::PaneLayout& layout = m_logic.panes().layout;
    TreeView->setGeometry(layout.tree);
    // The tree is hidden whenever the logic gives it no width.
    TreeView->setVisible(layout.tree.width() > 0);
    PicTree->setGeometry(layout.band);
    // The band is raised so it stays above the panes beside it where they meet.
    PicTree->raise();
    PicTree->refresh();
    PicContainerRight->setGeometry(layout.plan);
    // The windows beside the plan that the operator has not moved follow
    // their column.
    for (BesidePlan& kept : m_besidePlan) {
        if (kept.window && kept.window->isVisible() && kept.window->pos() == kept.placedAt)
            placeInColumn(kept);
    }
}

void FrmMain::PlanChanged()
{
    if (!BGPic)
        return;
    const plan::ScrollLayout& s = m_logic.scrollLayout();
    m_updating = true;
    // The canvas stays at the origin; scrolling comes from the logic's values, not from moving the
    // widget.
    BGPic->setGeometry(QRect(QPoint(0, 0), s.viewport));
    VScroll->setVisible(s.vVisible);
    HScroll->setVisible(s.hVisible);
    CmdSpace->setVisible(s.cornerVisible);
    if (s.vVisible) {
        VScroll->setGeometry(s.vRect);
        VScroll->setRange(0, s.vMax);
        // The page step is kept at least 1 when the viewport has no height; the same holds for the
        // width below.
        VScroll->setPageStep(std::max(s.viewport.height(), 1));
    }
    if (s.hVisible) {
        HScroll->setGeometry(s.hRect);
        HScroll->setRange(0, s.hMax);
        HScroll->setPageStep(std::max(s.viewport.width(), 1));
    }
    if (s.cornerVisible)
        CmdSpace->setGeometry(s.cornerRect);
    // Values are set after the ranges, so they are clamped to the new range, not the old one.
    VScroll->setValue(m_logic.vValue());
    HScroll->setValue(m_logic.hValue());
    m_updating = false;
    BGPic->update();
}

void FrmMain::ControlsChanged()
{
    if (!menupage)
        return;
    setWindowTitle(m_logic.windowCaption);
    for (int i = 1; i <= 6; ++i) {
        if (i == 2)
            continue;
        menuOperation[std::size_t(i)]->setText(m_logic.menuOperationCaption[std::size_t(i)]);
        menuOperation[std::size_t(i)]->setVisible(m_logic.menuOperationVisible[std::size_t(i)]);
    }
    for (int i = 1; i <= 14; ++i)
        menupageopt[std::size_t(i)]->setText(m_logic.menupageoptCaption[std::size_t(i)]);
    // Raised so setChecked does not call SetCheckAuto back.
    m_updating = true;
    CheckAuto->setChecked(m_logic.checkAuto);
    m_updating = false;
    LabFire->setText(m_logic.fireLabel);
}

void FrmMain::SetStatusText(int panel, const QString& text)
{
    // Panel numbers outside 1 to 4, or a panel not yet built, are ignored.
    if (panel >= 1 && panel <= 4 && StatusPanels[std::size_t(panel)])
        StatusPanels[std::size_t(panel)]->setText(text);
}

void FrmMain::PopupDeviceMenu()
{
    menuOpt->popup(QCursor::pos());
}

void FrmMain::PopupZoneMenu()
{
    menupage->popup(QCursor::pos());
}

void FrmMain::SetMovePointer(bool moving)
{
    if (moving)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void FrmMain::ShowMaximized()
{
    // The window takes the available area before maximizing, so it already covers that area.
    if (const QScreen* screen = this->screen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

// ---- Closing -----------------------------------------------------------------

void FrmMain::CloseWindow()
{
    close();
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // Set by the destructor and HideForGood; a close is then accepted without asking the logic.
    if (m_closing) {
        event->accept();
        return;
    }
    // The close is refused here; the logic answers through the continuation, and only a go
    // unloads.
    event->ignore();
    m_logic.Form_QueryUnload([this](bool go) {
        if (go)
            m_logic.Form_Unload();
    });
}

void FrmMain::HideForGood()
{
    // Later close requests are accepted at once.
    m_closing = true;
    hide();
}

QPoint FrmMain::tipPosition(const QRect& device, QSize popup) const
{
    // The plan frame in window coordinates, with the scroll offsets; the result is mapped to the
    // screen for the popup.
    const QRect frame(PicContainerRight->mapTo(this, QPoint(0, 0)), PicContainerRight->size());
    const QPoint at = plan::tipPosition(
        device, QPoint(m_logic.hValue(), m_logic.vValue()), frame, m_logic.scrollLayout().viewport, popup);
    return mapToGlobal(at);
}

} // namespace qor::monitor
