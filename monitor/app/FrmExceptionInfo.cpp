#include "FrmExceptionInfo.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor::monitor {

namespace {

// Column widths as the window was designed (1440 twips, the last 2440), at
// 15 twips a pixel.
constexpr int kColumnWidth = 96;
constexpr int kLastColumnWidth = 163;

} // namespace

FrmExceptionInfo::FrmExceptionInfo(FrmExceptionInfoLogic& logic, QWidget* owner)
    : QWidget(owner, Qt::Tool) // owned: it stays above the main window
    , m_logic(logic)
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
    for (int c = 0; c < FrmExceptionInfoLogic::ColumnCount; ++c)
        m_list->setColumnWidth(c, c == FrmExceptionInfoLogic::ColumnCount - 1 ? kLastColumnWidth : kColumnWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list);
    resize(443, 450);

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
    m_list->setHeaderLabels(m_logic.headings());
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(1, m_logic.descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const ExceptionListRow& row : m_logic.rows())
        items << new QTreeWidgetItem(row.cells);
    m_list->addTopLevelItems(items);
    m_refreshing = false;
}

void FrmExceptionInfo::showWindow()
{
    if (!m_placed && !isVisible() && place)
        m_placed = place(*this);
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
