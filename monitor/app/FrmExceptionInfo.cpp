#include "FrmExceptionInfo.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace qor::monitor {

namespace {

// The columns by their place in a row.
enum Column { Index, Time, Panel, Zone, Number, Type, Address, Loop, Location };

// The longest texts each column shows, at the widest digits, for the widths
// that show them whole.
const char* const kWidestText[FrmExceptionInfoLogic::ColumnCount] = { "0000", "2026-12-15 23:59:59", "000", "0000",
    "00000000", "00-Manual call point", "000", "000", "Building 12, floor 30, room 3005" };
const int kShownFirst[] = { Index, Time, Number, Location };

} // namespace

FrmExceptionInfo::FrmExceptionInfo(FrmExceptionInfoLogic& logic, Placement place, QWidget* owner)
    : QWidget(owner, Qt::Tool) // owned: it stays above the main window
    , m_logic(logic)
    , m_place(std::move(place))
    , m_tabs(new QTabBar(this))
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FrmExceptionInfo"));
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_list->setObjectName(QStringLiteral("LVException"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_list->setColumnCount(FrmExceptionInfoLogic::ColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(false); // the logic keeps the order
    // The device number and the location come right after the time, so the
    // window shows them without scrolling sideways; the rest of the row
    // after them.
    m_list->header()->setStretchLastSection(false);
    for (int visual = 0; visual < int(std::size(kShownFirst)); ++visual)
        m_list->header()->moveSection(m_list->header()->visualIndex(kShownFirst[visual]), visual);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list);
    resize(width(), 450);
    fitColumns();

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            m_logic.TabStrip1_Click(index);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item, int) { m_logic.LVException_DblClick(m_list->indexOfTopLevelItem(item)); });
    m_logic.setView(this);
}

FrmExceptionInfo::~FrmExceptionInfo()
{
    m_logic.setView(nullptr);
}

void FrmExceptionInfo::refresh()
{
    m_refreshing = true;
    setWindowTitle(m_logic.caption());
    const auto& tabs = m_logic.tabs();
    while (m_tabs->count() > int(tabs.size()))
        m_tabs->removeTab(m_tabs->count() - 1);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (int(i) < m_tabs->count())
            m_tabs->setTabText(int(i), tabs[i].caption);
        else
            m_tabs->addTab(tabs[i].caption);
        m_tabs->setTabData(int(i), tabs[i].key);
    }
    if (m_logic.selectedTab() >= 0)
        m_tabs->setCurrentIndex(m_logic.selectedTab());
    if (m_list->headerItem()->text(0).isEmpty() || m_logic.headings() != m_fittedHeadings) {
        m_list->setHeaderLabels(m_logic.headings());
        m_fittedHeadings = m_logic.headings();
        fitColumns();
    }
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(1, m_logic.descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const ExceptionListRow& row : m_logic.rows())
        items << new QTreeWidgetItem(row.cells);
    m_list->addTopLevelItems(items);
    m_refreshing = false;
}

void FrmExceptionInfo::fitColumns()
{
    // Each column as wide as its longest text or its heading.
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics headingMetrics(m_list->header()->font());
    const int padding = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 16;
    for (int c = 0; c < FrmExceptionInfoLogic::ColumnCount; ++c) {
        const int text = metrics.horizontalAdvance(QLatin1String(kWidestText[c]));
        const int heading = headingMetrics.horizontalAdvance(m_fittedHeadings.value(c));
        // The time column carries the sort mark.
        m_list->setColumnWidth(c, std::max(text, heading) + padding + (c == Time ? 16 : 0));
    }
    int shown = 0;
    int least = 0;
    for (const int c : kShownFirst) {
        shown += m_list->columnWidth(c);
        if (c != Location)
            least += m_list->columnWidth(c);
    }
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int around
        = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right();
    m_fittedWidth = shown + around;
    // On a narrow screen the location may need scrolling sideways; the device
    // number never does.
    m_leastWidth = least + around;
    resize(m_fittedWidth, height());
}

QSize FrmExceptionInfo::sizeHint() const
{
    return QSize(m_fittedWidth, 450);
}

QSize FrmExceptionInfo::minimumSizeHint() const
{
    return QSize(m_leastWidth, QWidget::minimumSizeHint().height());
}

void FrmExceptionInfo::showWindow()
{
    if (!m_placed && !isVisible())
        m_placed = m_place(*this);
    show();
    raise();
}

void FrmExceptionInfo::hideWindow()
{
    hide();
}

bool FrmExceptionInfo::isWindowVisible() const
{
    return isVisible();
}

void FrmExceptionInfo::closeEvent(QCloseEvent* event)
{
    // Closed by the operator: the tabs and rows go; the next recount makes
    // the window again and shows it while anything is abnormal.
    m_logic.Form_Unload();
    event->accept();
}

} // namespace qor::monitor
