#pragma once

#include "FrmExceptionInfoLogic.h"

#include <QWidget>

class QTabBar;
class QTreeWidget;

namespace qor::monitor {

// The abnormal-state list window: a tab per alarm category above the list
// of the selected category's devices and entries. A thin view over
// FrmExceptionInfoLogic, which writes the tabs and rows at every recount.
class FrmExceptionInfo : public QWidget, public ExceptionInfoView
{
public:
    explicit FrmExceptionInfo(FrmExceptionInfoLogic& logic, QWidget* owner = nullptr);
    ~FrmExceptionInfo() override;

    void refresh() override;
    void showWindow() override;
    void hideWindow() override;
    bool isWindowVisible() const override;

    QTabBar* tabStrip() const { return m_tabs; }
    QTreeWidget* list() const { return m_list; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FrmExceptionInfoLogic& m_logic;
    QTabBar* m_tabs;
    QTreeWidget* m_list;
    bool m_refreshing = false;
};

} // namespace qor::monitor
