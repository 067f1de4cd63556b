#pragma once

#include "DesignerView.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qor::designer {

// The canvas tool chosen on the zoom toolbar; none down is plain selection.
enum class CanvasTool { Select, Move, ZoomIn, ZoomOut };

// The context menu a right click on the project tree pops up.
enum class TreeMenu { None, EditProject, EditZone };

// What the designer's main window offers its logic beyond what the core
// needs: the database browser's lists, the canvas commands, the status bar
// and the dialogs. Dialogs are opened without a nested event loop: the
// callback runs when the dialog has closed.
class FrmMainView : public DesignerView
{
public:
    // Database browser. Setting a filter's items selects the first one
    // without running its handler.
    virtual void setPanelItems(const QStringList& items) = 0;
    virtual void setZoneFilterItems(const QStringList& items) = 0;
    virtual void setLoopFilterItems(const QStringList& items) = 0;
    virtual QString panelText() const = 0;
    virtual QString zoneFilterText() const = 0;
    virtual QString loopFilterText() const = 0;

    // Project tree: the selected node's key, empty when none is selected.
    virtual QString treeSelectedKey() const = 0;

    // Canvas.
    virtual void RefreshZone() = 0; // shows the current zone at its zoom
    virtual void DrawDevices() = 0; // composes and shows the current plan
    virtual void deleteSelectedDevices() = 0; // the Delete key on the plan
    virtual void scrollCanvasHome() = 0; // both scroll bars to 0
    virtual bool printCanvas() = 0; // the plan as last drawn, to the printer
    virtual void setCanvasTool(CanvasTool tool) = 0; // pointer of the tool
    virtual void hideDeviceInfo() = 0; // closes the device information pop-up

    // Status bar panel 1 (working path) or 2 (zone, zoom, tool).
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual void setDeviceInfoCaption(const QString& text) = 0;

    // Dialogs.
    virtual void showProjectDialog(bool bEdit, std::function<void()> closed) = 0;
    virtual void showZoneDialog(bool bAdd, std::function<void()> closed) = 0;
    virtual void showIconSizeDialog(std::function<void()> closed) = 0;
    virtual void showFindDialog() = 0;
    // The open dialog for project files; the callback gets the chosen file,
    // or an empty text when cancelled.
    virtual void chooseProjectFile(
        const QString& folder, const QString& filter, std::function<void(const QString&)> chosen)
        = 0;
};

} // namespace qor::designer
