/*
 * Builds the designer's main window and carries out the DesignerView and FrmMainView calls that
 * FrmMainLogic makes: toolbars, menus, the project tree, the device list with its filter combos,
 * the canvas and the status bar. User actions go to m_logic as keyed calls, and the logic calls
 * back here to change widgets; canvas work goes on to BGPic's controller. Actions are kept by key
 * in m_actions, tree nodes by key with their zone in m_nodes, and list rows with their device in
 * m_rowDevices. Form_Load, called after construction, sets captions and column widths and starts
 * the logic.
 */
#include "FrmMain.h"

#include "DesignerCanvas.h"
#include "DeviceDrag.h"
#include "FrmAddPrj.h"
#include "FrmAddZone.h"
#include "FrmCustom.h"
#include "FrmFind.h"
#include "ModBitmap.h"
#include "ModPublic.h"
#include "ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor::designer {

namespace {

// The project root's key, both in the tree items' data and in m_nodes.
const QString kRoot = QStringLiteral("root");
// Every tree and list item keeps its key in this data role of column 0.
constexpr int kKeyRole = Qt::UserRole;
// 3500 twips: the nearest a splitter bar comes to an edge of the window.
constexpr int kPaneMinimum = 3500 / 15;

// Select leaves the switch and reaches the shared return, as does any value outside the
// enumeration.
CanvasController::Tool canvasToolOf(CanvasTool tool)
{
    switch (tool) {
    case CanvasTool::Move:
        return CanvasController::Tool::Move;
    case CanvasTool::ZoomIn:
        return CanvasController::Tool::ZoomIn;
    case CanvasTool::ZoomOut:
        return CanvasController::Tool::ZoomOut;
    case CanvasTool::Select:
        break;
    }
    return CanvasController::Tool::Select;
}

// The pointer of a zoom tool from the data folder; a file that is missing or
// unreadable leaves the default pointer.
QCursor toolCursor(const char* file)
{
    const QPixmap pixmap(programPath(QStringLiteral("Data/") + QLatin1String(file)));
    return pixmap.isNull() ? QCursor() : QCursor(pixmap);
}

} // namespace

FrmMain::FrmMain(ModPublic& state, const ModLng& texts, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_texts(texts)
    , m_db(texts)
    , m_logic(state, texts, m_db, *this)
{
    // The device pictures of the program folder, else those installed
    // beside the program.
    if (!m_icons.load())
        m_icons.load(QCoreApplication::applicationDirPath() + QStringLiteral("/Data"));
    // The canvas gets the icon lists only when one of the two loads succeeded; otherwise it gets
    // null.
    BGPic = new DesignerCanvas(state, texts, m_icons.isLoaded() ? &m_icons : nullptr, this);
    m_state.setView(this);
    // buildPanes puts BGPic into the splitter, so the canvas has to exist before it runs.
    buildToolbars();
    buildPanes();

    StatusPanel1 = new QLabel(this);
    StatusPanel2 = new QLabel(this);
    StatusPanel2->setMinimumWidth(260);
    statusBar()->addWidget(StatusPanel1, 1);
    statusBar()->addWidget(StatusPanel2);

    connect(BGPic, &DesignerCanvas::statusTextChanged, StatusPanel2, &QLabel::setText);
    // A right press on the plan pops up the canvas menu built in buildToolbars, at the screen
    // point the canvas reports.
    connect(BGPic, &DesignerCanvas::contextMenuRequested, this, [this](const QPoint& at) { menuzoom->popup(at); });
    // A device placed on the plan loses its row in the list here, not in the code that started the
    // drag.
    connect(BGPic, &DesignerCanvas::deviceDropped, this, &FrmMain::takeRowOf);

    TimerProjectStatus = new QTimer(this);
    // The logic refreshes the project status every 500 ms; Form_Load also calls it once so the
    // first state shows without waiting.
    TimerProjectStatus->setInterval(500);
    connect(TimerProjectStatus, &QTimer::timeout, this, [this] { m_logic.TimerProjectStatus_Timer(); });
    TimerProjectStatus->start();
    resize(1100, 760);
}

FrmMain::~FrmMain()
{
    // The state's view is cleared only when it still refers to this window, so a newer view set in
    // between is kept.
    if (m_state.view() == this)
        m_state.setView(nullptr);
}

// Keeps the action under its key both as object name and in m_actions; ApplyCaptions and
// zoomButtonClicked find actions by that key.
QAction* FrmMain::addKeyed(QToolBar* bar, const QString& key, const QIcon& icon, const QString& text)
{
    QAction* a = bar->addAction(icon, text);
    a->setObjectName(key);
    m_actions.insert(key, a);
    return a;
}

void FrmMain::buildToolbars()
{
    QStyle* s = style();
    ToolbarSystem = addToolBar(QString());
    ToolbarSystem->setObjectName(QStringLiteral("ToolbarSystem"));
    ToolbarSystem->addWidget(new QLabel(ToolbarSystem));
    // A null key stands for a separator; the pixmap in those rows is only a filler and is never
    // read.
    const std::pair<const char*, QStyle::StandardPixmap> systemButtons[] = {
        { "newproject", QStyle::SP_FileIcon },
        { "openproject", QStyle::SP_DialogOpenButton },
        { "saveproject", QStyle::SP_DialogSaveButton },
        { "descirbe", QStyle::SP_ArrowUp },
        { "delproject", QStyle::SP_DialogCloseButton },
        { nullptr, QStyle::SP_CustomBase },
        { "newzone", QStyle::SP_FileDialogNewFolder },
        { "delzone", QStyle::SP_TrashIcon },
        { "printzone", QStyle::SP_ComputerIcon },
        { nullptr, QStyle::SP_CustomBase },
        { "finddev", QStyle::SP_FileDialogContentsView },
    };
    for (const auto& [key, icon] : systemButtons) {
        if (!key) {
            ToolbarSystem->addSeparator();
            continue;
        }
        const QString k = QLatin1String(key);
        // The key serves as text until ApplyCaptions sets the loaded text; the key is captured by
        // value so each button reports its own.
        connect(addKeyed(ToolbarSystem, k, s->standardIcon(icon), k), &QAction::triggered, this,
            [this, k] { m_logic.ToolbarSystem_ButtonClick(k); });
    }

    // The break puts the editing toolbar on a new row below the system toolbar.
    addToolBarBreak();
    ToolbarSize = addToolBar(QString());
    ToolbarSize->setObjectName(QStringLiteral("ToolbarSize"));
    ToolbarSize->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolbarSize->addWidget(new QLabel(ToolbarSize));
    const std::pair<const char*, const char*> sizeButtons[] = {
        { "top", "Top" },
        { "left", "Left" },
        { "right", "Right" },
        { "bottom", "Bottom" },
        { "hcenter", "Centre" },
        { "vcenter", "Middle" },
        { nullptr, nullptr },
        { "hsize", "Width" },
        { "vsize", "Height" },
        { "bothsize", "Both" },
        { nullptr, nullptr },
    };
    for (const auto& [key, text] : sizeButtons) {
        if (!key) {
            ToolbarSize->addSeparator();
            continue;
        }
        const QString k = QLatin1String(key);
        connect(addKeyed(ToolbarSize, k, QIcon(), QLatin1String(text)), &QAction::triggered, this,
            [this, k] { m_logic.ToolbarSize_ButtonClick(k); });
    }
    // The icon-size choices sit in the drop-down menu of one tool button, but their actions are
    // still kept in m_actions for ApplyCaptions.
    auto* sizeMenu = new QMenu(this);
    for (const char* key : { "smallsize", "middlesize", "largesize", "customsize" }) {
        const QString k = QLatin1String(key);
        QAction* a = sizeMenu->addAction(k);
        a->setObjectName(k);
        m_actions.insert(k, a);
        connect(a, &QAction::triggered, this, [this, k] { m_logic.ToolbarSize_ButtonMenuClick(k); });
    }
    m_sizeButton = new QToolButton(ToolbarSize);
    m_sizeButton->setText(QStringLiteral("Icon size"));
    m_sizeButton->setMenu(sizeMenu);
    m_sizeButton->setPopupMode(QToolButton::InstantPopup);
    m_actions.insert(QStringLiteral("size"), ToolbarSize->addWidget(m_sizeButton));
    ToolbarSize->addSeparator();
    connect(addKeyed(ToolbarSize, QStringLiteral("deldev"), QIcon(), QStringLiteral("Delete")), &QAction::triggered,
        this, [this] { m_logic.ToolbarSize_ButtonClick(QStringLiteral("deldev")); });

    // No break comes before this toolbar, so it shares the row of the editing toolbar.
    ToolbarZoom = addToolBar(QString());
    ToolbarZoom->setObjectName(QStringLiteral("ToolbarZoom"));
    ToolbarZoom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolbarZoom->addWidget(new QLabel(ToolbarZoom));
    const std::pair<const char*, const char*> zoomButtons[]
        = { { "move", "Move" }, { "zoomin", "Zoom +" }, { "zoomout", "Zoom -" } };
    for (const auto& [key, text] : zoomButtons) {
        const QString k = QLatin1String(key);
        QAction* a = addKeyed(ToolbarZoom, k, QIcon(), QLatin1String(text));
        // Checkable so a zoom button stays down while its tool is in use; zoomButtonClicked keeps
        // at most one of the three down.
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, k](bool down) { zoomButtonClicked(k, down); });
    }

    // The menu texts start empty; ApplyCaptions sets them from the loaded texts.
    mnuSystem = menuBar()->addMenu(QStringLiteral("System"));
    QAction* exit = mnuSystem->addAction(QString());
    exit->setObjectName(QStringLiteral("mnuExit"));
    m_actions.insert(QStringLiteral("mnuExit"), exit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // These two menus pop up from the tree's context menu, one or the other as
    // TVConstruct_RightClick answers.
    mnuEditProjectF = new QMenu(this);
    QAction* editProject = mnuEditProjectF->addAction(QString());
    m_actions.insert(QStringLiteral("mnuEditProject"), editProject);
    connect(editProject, &QAction::triggered, this, [this] { m_logic.mnuEditProject_Click(); });
    mnuEditZoneF = new QMenu(this);
    QAction* editZone = mnuEditZoneF->addAction(QString());
    m_actions.insert(QStringLiteral("mnuEditZone"), editZone);
    connect(editZone, &QAction::triggered, this, [this] { m_logic.mnuEditZone_Click(); });

    // The canvas menu: the device information item, then a submenu of five zoom factors.
    menuzoom = new QMenu(this);
    menuzoomsub1 = menuzoom->addAction(QString());
    connect(menuzoomsub1, &QAction::triggered, this, [this] { m_logic.menuzoomsub_Click(1); });
    QMenu* zoomMenu = menuzoom->addMenu(QString());
    zoomMenu->setObjectName(QStringLiteral("menuzoomsubsub"));
    const char* factors[] = { "X1", "X1.5", "X2", "X2.5", "X3" };
    for (int i = 0; i < 5; ++i) {
        QAction* a = zoomMenu->addAction(QLatin1String(factors[i]));
        m_actions.insert(QStringLiteral("zoom%1").arg(i + 1), a);
        // The logic gets the factor's position from 1 to 5, so X1 sends 1 and X3 sends 5; the
        // actions are kept as zoom1 to zoom5.
        connect(a, &QAction::triggered, this, [this, i] { m_logic.menuzoomsubsub_Click(i + 1); });
    }
}

void FrmMain::buildPanes()
{
    TVConstruct = new QTreeWidget;
    TVConstruct->setHeaderHidden(true);
    TVConstruct->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TVConstruct, &QTreeWidget::itemClicked, this, [this] { m_logic.TVConstruct_Click(); });
    // A right click on empty space gives an empty key; the logic chooses which menu, if any, pops
    // up at the click's screen point.
    connect(TVConstruct, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QTreeWidgetItem* item = TVConstruct->itemAt(pos);
        const QString key = item ? item->data(0, kKeyRole).toString() : QString();
        const QPoint global = TVConstruct->viewport()->mapToGlobal(pos);
        switch (m_logic.TVConstruct_RightClick(key)) {
        case TreeMenu::EditProject:
            mnuEditProjectF->popup(global);
            break;
        case TreeMenu::EditZone:
            mnuEditZoneF->popup(global);
            break;
        case TreeMenu::None:
            break;
        }
    });

    auto* devices = new QWidget;
    devices->setObjectName(QStringLiteral("PicDevices"));
    Label3 = new QLabel(devices);
    Label1 = new QLabel(devices);
    Label2 = new QLabel(devices);
    CmbController = new QComboBox(devices);
    CmbLoop = new QComboBox(devices);
    CmbZone = new QComboBox(devices);
    auto* grid = new QGridLayout;
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(CmbController, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(CmbLoop, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(CmbZone, 2, 1);
    grid->setColumnStretch(1, 1);
    // activated is sent only for a user's choice, so the setters that refill these combos do not
    // call the logic.
    connect(CmbController, &QComboBox::activated, this, [this] { m_logic.CmbController_Click(); });
    connect(CmbLoop, &QComboBox::activated, this, [this] { m_logic.CmbLoop_Click(); });
    connect(CmbZone, &QComboBox::activated, this, [this] { m_logic.CmbZone_Click(); });

    LVDevice = new QTreeWidget(devices);
    LVDevice->setRootIsDecorated(false);
    LVDevice->setColumnCount(8);
    LVDevice->setIconSize(QSize(kListIconSize, kListIconSize));
    LVDevice->setSelectionMode(QAbstractItemView::SingleSelection);
    LVDevice->header()->setSectionsClickable(true);
    LVDevice->header()->setSortIndicatorShown(false);
    // Sorting by the clicked column's text, always the same way.
    connect(LVDevice->header(), &QHeaderView::sectionClicked, this,
        [this](int column) { m_logic.LVDevice_ColumnClick(column); });
    // The filter on the viewport turns a press and move on a row into a device drag; see
    // eventFilter.
    LVDevice->viewport()->installEventFilter(this);

    auto* devicesLayout = new QVBoxLayout(devices);
    devicesLayout->setContentsMargins(2, 2, 2, 2);
    devicesLayout->addLayout(grid);
    devicesLayout->addWidget(LVDevice, 1);

    ImageSplitterW = new QSplitter(Qt::Vertical);
    ImageSplitterW->setObjectName(QStringLiteral("ImageSplitterW"));
    ImageSplitterW->addWidget(TVConstruct);
    ImageSplitterW->addWidget(devices);
    ImageSplitterW->setChildrenCollapsible(false);
    // The tree may shrink to half the pane minimum, the device pane only to the full minimum.
    TVConstruct->setMinimumHeight(kPaneMinimum / 2);
    devices->setMinimumHeight(kPaneMinimum);
    ImageSplitterW->setSizes({ 220, 480 });

    ImageSplitterH = new QSplitter(Qt::Horizontal);
    ImageSplitterH->setObjectName(QStringLiteral("ImageSplitterH"));
    ImageSplitterH->addWidget(ImageSplitterW);
    ImageSplitterH->addWidget(BGPic);
    ImageSplitterH->setChildrenCollapsible(false);
    ImageSplitterW->setMinimumWidth(kPaneMinimum);
    BGPic->setMinimumWidth(kPaneMinimum);
    // Only the canvas grows when the window widens; the left panes keep their width.
    ImageSplitterH->setStretchFactor(1, 1);
    ImageSplitterH->setSizes({ 340, 760 });
    setCentralWidget(ImageSplitterH);
}

void FrmMain::ApplyCaptions()
{
    const ModLng& t = m_texts;
    setWindowTitle(t.mc_StrFrmCaption);
    const auto bandCaption = [](QToolBar* bar, const QString& text) {
        bar->setWindowTitle(text);
        // Each toolbar's first action is the label added in buildToolbars, so the band shows its
        // caption followed by a colon.
        if (auto* label = qobject_cast<QLabel*>(bar->widgetForAction(bar->actions().value(0))))
            label->setText(text + QStringLiteral(": "));
    };
    bandCaption(ToolbarSystem, t.mc_StrSystem);
    bandCaption(ToolbarSize, t.mc_StrDevEdit);
    bandCaption(ToolbarZoom, t.mc_StrPicOperate);
    Label1->setText(t.mc_StrLoop + QLatin1Char(':'));
    Label2->setText(t.mc_StrZone + QLatin1Char(':'));
    Label3->setText(t.mc_StrFACP + QLatin1Char(':'));
    m_actions.value(QStringLiteral("mnuExit"))->setText(t.gc_StrExit);
    m_actions.value(QStringLiteral("mnuEditProject"))->setText(t.mc_StrEditPrj);
    m_actions.value(QStringLiteral("mnuEditZone"))->setText(t.mc_StrEditZone);
    menuzoomsub1->setText(t.mc_StrShowDevMsg);
    // The zoom submenu is found by the object name set in buildToolbars.
    menuzoom->findChild<QMenu*>(QStringLiteral("menuzoomsubsub"))->setTitle(t.mc_StrZoom);

    const std::pair<const char*, const QString*> tips[] = {
        { "newproject", &t.mc_StrCreatePrj },
        { "openproject", &t.mc_StrOPenPrj },
        { "saveproject", &t.mc_StrSavePrj },
        { "descirbe", &t.mc_StrIssuePrj },
        { "delproject", &t.mc_StrDelPrj },
        { "newzone", &t.mc_StrCreateZone },
        { "delzone", &t.mc_StrDelZone },
        { "printzone", &t.mc_StrPrtZone },
        { "finddev", &t.mc_StrFindDevInZone },
        { "top", &t.mc_StrAlignTop },
        { "left", &t.mc_StrAlignLeft },
        { "right", &t.mc_StrAlignRight },
        { "bottom", &t.mc_StrAlignBtm },
        { "hcenter", &t.mc_StrAlignCenter },
        { "vcenter", &t.mc_StrAlignMid },
        { "hsize", &t.mc_StrWidthSame },
        { "vsize", &t.mc_StrHeightSame },
        { "bothsize", &t.mc_StrBothSame },
        { "deldev", &t.mc_StrDelDev },
        { "move", &t.mc_StrMove },
        { "zoomin", &t.mc_StrZoomIn },
        { "zoomout", &t.mc_StrZoomOut },
    };
    for (const auto& [key, text] : tips) {
        QAction* a = m_actions.value(QLatin1String(key));
        a->setToolTip(*text);
        // Only the system toolbar's buttons take the text as their label; the other buttons keep
        // their own labels and get the text as a tooltip only.
        if (ToolbarSystem->actions().contains(a))
            a->setText(*text);
    }
    m_sizeButton->setToolTip(t.mc_StrDevPicSize);
    const std::pair<const char*, const QString*> sizes[] = {
        { "smallsize", &t.mc_StrSmall },
        { "middlesize", &t.mc_StrMid },
        { "largesize", &t.mc_StrLarge },
        { "customsize", &t.mc_StrCustomSize },
    };
    for (const auto& [key, text] : sizes)
        m_actions.value(QLatin1String(key))->setText(*text);
}

void FrmMain::Form_Load()
{
    ApplyCaptions();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the logic is given 1024 by 768.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const QStringList headers
        = { m_texts.mc_StrDevNumber, m_texts.mc_StrTypeName, m_texts.mc_StrTypeID, m_texts.mc_StrOnecode,
              m_texts.mc_StrControllerID, m_texts.mc_StrLoop, m_texts.mc_StrZone, m_texts.mc_StrDescription };
    LVDevice->setHeaderLabels(headers);
    // Each column gets the list width, taken as at least 300, times its fraction: at 300 pixels
    // the first column is 128, the fourth 133 and the last 171.
    const double fractions[] = { 3 / 7.0, 3 / 7.0, 3 / 7.0, 2 / 4.5, 3 / 7.0, 2 / 5.0, 2 / 5.0, 4 / 7.0 };
    const int width = std::max(LVDevice->width(), 300);
    for (int i = 0; i < 8; ++i)
        LVDevice->setColumnWidth(i, int(width * fractions[i]));
    m_logic.Form_Load(size.width(), size.height());
    // One status update now, before the first timer tick half a second later.
    m_logic.TimerProjectStatus_Timer();
}

void FrmMain::zoomButtonClicked(const QString& key, bool down)
{
    // The three buttons exclude one another; none down is plain selection.
    if (down) {
        for (const char* other : { "move", "zoomin", "zoomout" }) {
            if (key != QLatin1String(other))
                m_actions.value(QLatin1String(other))->setChecked(false);
        }
    }
    m_logic.ToolbarZoom_ButtonClick(key, down);
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // A false answer from Form_QueryUnload keeps the window open; once a close has gone through,
    // m_closing lets any later close event skip the question.
    if (!m_closing && !m_logic.Form_QueryUnload()) {
        event->ignore();
        return;
    }
    m_closing = true;
    // Stopping the timer first keeps status ticks from reaching the logic while it unloads; the
    // find dialog and the device pop-up close before the logic's unload and the closed signal.
    TimerProjectStatus->stop();
    if (m_find)
        m_find->close();
    BGPic->hideDeviceTip();
    m_logic.Form_Unload();
    event->accept();
    emit closed();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LVDevice->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            // A press remembers its row and point as the possible start of a drag, and makes the
            // row current at once.
            m_pressedRow = LVDevice->itemAt(e->position().toPoint());
            m_pressPos = e->position().toPoint();
            if (m_pressedRow)
                LVDevice->setCurrentItem(m_pressedRow);
        } else if (event->type() == QEvent::MouseMove) {
            const auto* e = static_cast<QMouseEvent*>(event);
            // A drag starts only while a button is held and the pointer has moved the platform's
            // drag distance from the press, as a manhattan length: with a distance of 10, a move
            // of 6 right and 5 down starts it.
            if (m_pressedRow && e->buttons() != Qt::NoButton
                && (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // The row is cleared before the drag, whose exec runs its own event loop, so
                // further moves of this press cannot start a second drag; the move itself is
                // consumed.
                QTreeWidgetItem* row = std::exchange(m_pressedRow, nullptr);
                startDeviceDrag(row);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A release without a drag drops the pending row.
            m_pressedRow = nullptr;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::startDeviceDrag(QTreeWidgetItem* item)
{
    const DevicePtr device = deviceOfRow(item);
    if (!device)
        return;
    // The call returns when the drag ends; a placed device's row is removed through the canvas's
    // deviceDropped signal and takeRowOf.
    DeviceDrag::start(LVDevice, device, deviceIcon(device->ImageID, DeviceImageLists::IconSize));
}

QPixmap FrmMain::deviceIcon(int imageId, int size) const
{
    // Image number 0 falls back to picture 1; a missing picture gives an empty pixmap, which the
    // callers treat as no icon.
    const QImage icon = m_icons.icon(imageId == 0 ? 1 : imageId);
    if (icon.isNull())
        return {};
    return QPixmap::fromImage(KeyedBitmap(icon, size, size, kIconKeyColour));
}

// Rows are matched by the device pointer they were added with, not by key; only the first match is
// removed, and an unlisted device changes nothing.
void FrmMain::takeRowOf(const DevicePtr& device)
{
    for (int i = 0; i < LVDevice->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = LVDevice->topLevelItem(i);
        if (m_rowDevices.value(item) == device) {
            m_rowDevices.remove(item);
            delete item;
            return;
        }
    }
}

DevicePtr FrmMain::deviceOfRow(const QTreeWidgetItem* item) const
{
    return m_rowDevices.value(item);
}

// ---------------------------------------------------------------- DesignerView

void FrmMain::showEdited(bool edited)
{
    if (QAction* save = m_actions.value(QStringLiteral("saveproject")))
        save->setEnabled(edited);
}

void FrmMain::ShowBorder(const ClsDevice& device, bool show)
{
    BGPic->controller().editor().ShowBorder(device, show);
}

void FrmMain::TVConstructClick()
{
    m_logic.TVConstruct_Click();
}

void FrmMain::SetBackFrame()
{
    // The canvas composes the plan at its own size whenever it paints.
}

void FrmMain::ResizeControl()
{
    BGPic->controller().ResizeControl();
}

QTreeWidgetItem* FrmMain::nodeOf(const QString& key) const
{
    // An unknown key gives a default node, whose item is null.
    return m_nodes.value(key).item;
}

void FrmMain::treeClear()
{
    TVConstruct->clear();
    m_nodes.clear();
}

void FrmMain::treeAddRoot(const QString& text)
{
    auto* root = new QTreeWidgetItem(TVConstruct, { text });
    root->setData(0, kKeyRole, kRoot);
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    // A second root is not looked up by its key: the first keeps it.
    if (!m_nodes.contains(kRoot))
        m_nodes.insert(kRoot, TreeNode { root, nullptr });
    TVConstruct->setCurrentItem(root);
}

bool FrmMain::treeAddZoneNode(const QString& key, const QString& text, const ZonePtr& zone)
{
    QTreeWidgetItem* root = nodeOf(kRoot);
    // No zone node is added before a root exists or under a key already in use; false reports
    // that.
    if (!root || nodeOf(key))
        return false;
    auto* node = new QTreeWidgetItem(root, { text });
    node->setData(0, kKeyRole, key);
    // One icon for every zone node: making it for each node reads the
    // style's picture again.
    if (m_zoneIcon.isNull())
        m_zoneIcon = style()->standardIcon(QStyle::SP_FileIcon);
    node->setIcon(0, m_zoneIcon);
    m_nodes.insert(key, TreeNode { node, zone });
    return true;
}

bool FrmMain::treeRemoveNode(const QString& key)
{
    QTreeWidgetItem* node = nodeOf(key);
    if (!node)
        return false;
    // The node goes with the nodes below it.
    QList<QTreeWidgetItem*> gone { node };
    while (!gone.isEmpty()) {
        QTreeWidgetItem* item = gone.takeLast();
        const QString itemKey = item->data(0, kKeyRole).toString();
        // A key leaves m_nodes only when it maps to this very item, so a key held by another item,
        // such as the first of two roots, stays.
        if (nodeOf(itemKey) == item)
            m_nodes.remove(itemKey);
        for (int i = 0; i < item->childCount(); ++i)
            gone << item->child(i);
    }
    // Deleting the item also deletes the items below it, so only the top node is deleted here.
    delete node;
    return true;
}

void FrmMain::treeSetNodeText(const QString& key, const QString& text)
{
    if (QTreeWidgetItem* node = nodeOf(key))
        node->setText(0, text);
}

void FrmMain::treeSelectNode(const QString& key)
{
    if (QTreeWidgetItem* node = nodeOf(key))
        TVConstruct->setCurrentItem(node);
}

void FrmMain::treeExpandNode(const QString& key)
{
    if (QTreeWidgetItem* node = nodeOf(key))
        node->setExpanded(true);
}

QStringList FrmMain::treeNodeKeys() const
{
    QStringList keys;
    // Walks every item in tree order, root before its zones, and reads each key from the data
    // role, whether or not it is in m_nodes.
    QTreeWidgetItemIterator it(TVConstruct);
    for (; *it; ++it)
        keys << (*it)->data(0, kKeyRole).toString();
    return keys;
}

ZonePtr FrmMain::treeNodeZone(const QString& key) const
{
    // The root and unknown keys give a null zone.
    return m_nodes.value(key).zone;
}

void FrmMain::deviceListClear()
{
    LVDevice->clear();
    m_rowDevices.clear();
}

bool FrmMain::deviceListAdd(const DeviceListRow& row)
{
    // A non-empty key already used by a row makes the add fail; rows with an empty key are never
    // checked and may repeat. The check scans all rows.
    if (!row.key.isEmpty()) {
        for (int i = 0; i < LVDevice->topLevelItemCount(); ++i) {
            if (LVDevice->topLevelItem(i)->data(0, kKeyRole).toString() == row.key)
                return false;
        }
    }
    auto* item = new QTreeWidgetItem(LVDevice);
    item->setText(0, row.text);
    item->setData(0, kKeyRole, row.key);
    for (int i = 0; i < int(row.subItems.size()); ++i)
        item->setText(i + 1, row.subItems[std::size_t(i)]);
    const QPixmap icon = deviceIcon(row.icon, kListIconSize);
    if (!icon.isNull())
        item->setIcon(0, QIcon(icon));
    // This link from row to device is what drags and takeRowOf rely on.
    m_rowDevices.insert(item, row.tag);
    return true;
}

void FrmMain::deviceListSort(int column)
{
    // Always ascending, whatever order the column was in before.
    LVDevice->sortItems(column, Qt::AscendingOrder);
}

DeviceListFilter FrmMain::deviceListFilter() const
{
    // Each filter is the combo's current text, which is empty when no entry is chosen.
    return { panelText(), loopFilterText(), zoneFilterText() };
}

void FrmMain::clearCanvas()
{
    BGPic->controller().clearCanvas();
}

bool FrmMain::loadBackPicture(const QString& path)
{
    return BGPic->controller().loadBackPicture(path);
}

void FrmMain::setBackColor(std::int32_t colour)
{
    BGPic->controller().setBackColor(colour);
}

void FrmMain::setCanvasSize(double width, double height)
{
    BGPic->controller().setCanvasSize(width, height);
}

// ---------------------------------------------------------------- FrmMainView

void FrmMain::setPanelItems(const QStringList& items)
{
    CmbController->clear();
    CmbController->addItems(items);
    // No panel is chosen after start-up: the device list stays empty until
    // the user chooses one.
    CmbController->setCurrentIndex(-1);
}

void FrmMain::setZoneFilterItems(const QStringList& items)
{
    CmbZone->clear();
    CmbZone->addItems(items);
    // An empty list leaves no entry chosen; otherwise the first entry is, so the filter has a
    // value.
    CmbZone->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

void FrmMain::setLoopFilterItems(const QStringList& items)
{
    CmbLoop->clear();
    CmbLoop->addItems(items);
    CmbLoop->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

QString FrmMain::panelText() const
{
    return CmbController->currentText();
}

QString FrmMain::zoneFilterText() const
{
    return CmbZone->currentText();
}

QString FrmMain::loopFilterText() const
{
    return CmbLoop->currentText();
}

QString FrmMain::treeSelectedKey() const
{
    const QTreeWidgetItem* item = TVConstruct->currentItem();
    // Without a current item the key is empty.
    return item ? item->data(0, kKeyRole).toString() : QString();
}

void FrmMain::RefreshZone()
{
    BGPic->controller().RefreshZone();
}

void FrmMain::DrawDevices()
{
    BGPic->controller().DrawDevices();
}

void FrmMain::deleteSelectedDevices()
{
    // Deleting goes through the canvas's Delete key handling, so it acts on the plan's current
    // selection.
    BGPic->controller().keyDown(CanvasInput::KeyDelete, 0);
}

void FrmMain::scrollCanvasHome()
{
    // Scrolls the canvas back to the plan's top-left corner.
    BGPic->horizontalScrollBar()->setValue(0);
    BGPic->verticalScrollBar()->setValue(0);
}

bool FrmMain::printCanvas()
{
    // A default printer with no print dialog; the composed plan is drawn unscaled at the page's
    // top-left, and false comes back when painting cannot start or end.
    QPrinter printer;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.drawImage(0, 0, BGPic->controller().composePlan());
    return painter.end();
}

void FrmMain::setCanvasTool(CanvasTool tool)
{
    QCursor cursor;
    // Only the zoom tools get a pointer from the data folder; Move and Select pass a default
    // QCursor.
    if (tool == CanvasTool::ZoomIn)
        cursor = toolCursor("add.cur");
    else if (tool == CanvasTool::ZoomOut)
        cursor = toolCursor("sub.cur");
    BGPic->setTool(canvasToolOf(tool), cursor);
}

void FrmMain::hideDeviceInfo()
{
    BGPic->hideDeviceTip();
}

void FrmMain::setStatusText(int panel, const QString& text)
{
    (panel == 1 ? StatusPanel1 : StatusPanel2)->setText(text);
}

void FrmMain::setDeviceInfoCaption(const QString& text)
{
    menuzoomsub1->setText(text);
}

// Opens a dialog window-modal, without a nested event loop; `closed` runs
// when it has closed, confirmed or cancelled.
static void openDialog(QDialog* dialog, std::function<void()> closed)
{
    // The dialog deletes itself after closing; the callback runs from finished, sent for accept
    // and reject alike, so it gets no result.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    dialog->open();
}

void FrmMain::showProjectDialog(bool bEdit, std::function<void()> closed)
{
    openDialog(new FrmAddPrj(m_state, m_texts, bEdit, this), std::move(closed));
}

void FrmMain::showZoneDialog(bool bAdd, std::function<void()> closed)
{
    openDialog(new FrmAddZone(m_state, m_texts, bAdd, this), std::move(closed));
}

void FrmMain::showIconSizeDialog(std::function<void()> closed)
{
    openDialog(new FrmCustom(m_state, m_texts, this), std::move(closed));
}

void FrmMain::showFindDialog()
{
    // The find dialog is made once as a child of this window, so its search position lasts between
    // showings; later calls only bring it forward.
    if (!m_find)
        m_find = new FrmFind(m_state, m_texts, this);
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
}

void FrmMain::chooseProjectFile(
    const QString& folder, const QString& filter, std::function<void(const QString&)> chosen)
{
    auto* dialog = new QFileDialog(this, m_texts.mc_StrOPenPrj, folder, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The callback is shared by the two connections below; a chosen file passes its path, a cancel
    // passes an empty string.
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(chosen));
    connect(dialog, &QFileDialog::fileSelected, this, [shared](const QString& file) { (*shared)(file); });
    connect(dialog, &QDialog::rejected, this, [shared] { (*shared)(QString()); });
    dialog->open();
}

} // namespace qor::designer
