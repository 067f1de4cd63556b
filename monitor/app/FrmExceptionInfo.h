#pragma once

#include "FrmExceptionInfoLogic.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QTabBar;
class QTreeWidget;

namespace qor::monitor {

// The abnormal-state list window: a tab per alarm category above the list
// of the selected category's devices and entries. A thin view over
// FrmExceptionInfoLogic, which writes the tabs and rows at every recount.
class FrmExceptionInfo : public QWidget, public ExceptionInfoView
{
public:
    // Moves the window over the plan the first time it is shown; false
    // while the plan is not laid out (the window then opens where the system
    // puts it and is placed next time). Once placed it stays where the
    // operator moves it.
    using Placement = std::function<bool(QWidget&)>;

    FrmExceptionInfo(FrmExceptionInfoLogic& logic, Placement place, QWidget* owner = nullptr);
    ~FrmExceptionInfo() override;

    // As wide as the columns shown first (the device number and location
    // among them) need.
    QSize sizeHint() const override;
    // As narrow as shows the index, the time and the device number whole.
    QSize minimumSizeHint() const override;

    void refresh() override;
    void showWindow() override;
    void hideWindow() override;
    bool isWindowVisible() const override;

    QTabBar* tabStrip() const { return m_tabs; }
    QTreeWidget* list() const { return m_list; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The columns' widths for the headings shown, and the window's width
    // for the columns shown first.
    void fitColumns();

    FrmExceptionInfoLogic& m_logic;
    Placement m_place;
    QTabBar* m_tabs;
    QTreeWidget* m_list;
    bool m_refreshing = false;
    bool m_placed = false;
    QStringList m_fittedHeadings;
    int m_fittedWidth = 0;
    int m_leastWidth = 0;
};

} // namespace qor::monitor
