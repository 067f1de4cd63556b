/*
 * Implements the main window's view interface for tests. Each DesignerView call is passed on to
 * the `core` member. Each FrmMainView call stores its argument in a public field or bumps a
 * counter, which the test then reads. The combo boxes keep their item lists and current text in
 * fields, and deviceListFilter is built from those fields rather than from core. Dialogs run
 * synchronously: the name is appended to `dialogs`, the test's dialogAction runs, and then the
 * closed callback runs, so the code under test carries on within the same call.
 */
#pragma once

#include "FakeDesignerView.h"
#include "FrmMainView.h"

#include <functional>

// The main window stand-in of the window's logic: records the browser's
// lists, the canvas commands and the dialogs asked for; a dialog "closes" at
// once, after the test's action for it has run.
class FakeMainView : public qor::designer::FrmMainView
{
public:
    FakeDesignerView core; // the tree, device list and canvas of the core

    QStringList panels, zones, loops;
    QString panel, zoneFilter, loopFilter;
    // Each counter goes up once per call of its method, so a test can check how many refreshes,
    // redraws, deletes, scrolls home, prints and info hides an action caused.
    int refreshes = 0, draws = 0, deletes = 0, homes = 0, prints = 0, deviceInfoHides = 0;
    // The value printCanvas returns; setting it false lets a test take the failed-print path.
    bool printWorks = true;
    qor::designer::CanvasTool tool = qor::designer::CanvasTool::Select;
    // One slot per status bar panel, written at the index setStatusText receives.
    QString status[3];
    QString deviceInfoCaption;
    // Names in the order they were asked for: NewProject or EditProject, AddZone or EditZone,
    // IconSize, Find and Open.
    QStringList dialogs;
    // Runs with the dialog's name before the closed callback, so a test can change the state the
    // way a user filling in that dialog would.
    std::function<void(const QString& dialog)> dialogAction;
    // Handed straight to the chosen callback of chooseProjectFile, whatever it holds.
    QString chosenFile;
    // What the Delete key does on the plan (the canvas's own handling).
    std::function<void()> deleteAction;

    // DesignerView
    void showEdited(bool e) override { core.showEdited(e); }
    void ShowBorder(const qor::designer::ClsDevice& d, bool show) override { core.ShowBorder(d, show); }
    void TVConstructClick() override { core.TVConstructClick(); }
    void SetBackFrame() override { core.SetBackFrame(); }
    void ResizeControl() override { core.ResizeControl(); }
    void treeClear() override { core.treeClear(); }
    void treeAddRoot(const QString& text) override { core.treeAddRoot(text); }
    bool treeAddZoneNode(const QString& key, const QString& text, const qor::designer::ZonePtr& zone) override
    {
        return core.treeAddZoneNode(key, text, zone);
    }
    bool treeRemoveNode(const QString& key) override { return core.treeRemoveNode(key); }
    void treeSetNodeText(const QString& key, const QString& text) override { core.treeSetNodeText(key, text); }
    void treeSelectNode(const QString& key) override { core.treeSelectNode(key); }
    void treeExpandNode(const QString& key) override { core.treeExpandNode(key); }
    QStringList treeNodeKeys() const override { return core.treeNodeKeys(); }
    qor::designer::ZonePtr treeNodeZone(const QString& key) const override { return core.treeNodeZone(key); }
    void deviceListClear() override { core.deviceListClear(); }
    bool deviceListAdd(const qor::designer::DeviceListRow& row) override { return core.deviceListAdd(row); }
    void deviceListSort(int column) override { core.deviceListSort(column); }
    // Built from this window's own panel, loop and zone fields, in that order, not from core; a
    // test sets those fields or calls the set...Items methods.
    qor::designer::DeviceListFilter deviceListFilter() const override { return { panel, loopFilter, zoneFilter }; }
    void clearCanvas() override { core.clearCanvas(); }
    bool loadBackPicture(const QString& path) override { return core.loadBackPicture(path); }
    void setBackColor(std::int32_t c) override { core.setBackColor(c); }
    void setCanvasSize(double w, double h) override { core.setCanvasSize(w, h); }

    // FrmMainView
    void setPanelItems(const QStringList& items) override
    {
        panels = items;
        panel.clear(); // no panel is chosen until the user chooses one
    }
    void setZoneFilterItems(const QStringList& items) override
    {
        zones = items;
        // QStringList::value(0) gives the first item, or an empty string when the list is empty,
        // so an empty list cannot index out of range.
        zoneFilter = items.value(0);
    }
    void setLoopFilterItems(const QStringList& items) override
    {
        loops = items;
        loopFilter = items.value(0);
    }
    QString panelText() const override { return panel; }
    QString zoneFilterText() const override { return zoneFilter; }
    QString loopFilterText() const override { return loopFilter; }
    // Reads core's selectedNode, so the key chosen through treeSelectNode is the one reported
    // back.
    QString treeSelectedKey() const override { return core.selectedNode; }
    void RefreshZone() override { ++refreshes; }
    void DrawDevices() override { ++draws; }
    void deleteSelectedDevices() override
    {
        ++deletes;
        // The count goes up even when no deleteAction is set; the action, when present, does the
        // canvas's own removal.
        if (deleteAction)
            deleteAction();
    }
    void scrollCanvasHome() override { ++homes; }
    bool printCanvas() override
    {
        ++prints;
        return printWorks;
    }
    void setCanvasTool(qor::designer::CanvasTool t) override { tool = t; }
    void hideDeviceInfo() override { ++deviceInfoHides; }
    void setStatusText(int panelIndex, const QString& text) override { status[panelIndex] = text; }
    void setDeviceInfoCaption(const QString& text) override { deviceInfoCaption = text; }
    void showProjectDialog(bool bEdit, std::function<void()> closed) override
    {
        // bEdit picks the name the test sees in `dialogs`.
        run(bEdit ? "EditProject" : "NewProject", closed);
    }
    void showZoneDialog(bool bAdd, std::function<void()> closed) override
    {
        run(bAdd ? "AddZone" : "EditZone", closed);
    }
    void showIconSizeDialog(std::function<void()> closed) override { run("IconSize", closed); }
    // Find has no closed callback, so only its name is recorded and dialogAction is not called.
    void showFindDialog() override { dialogs << "Find"; }
    void chooseProjectFile(const QString&, const QString&, std::function<void(const QString&)> chosen) override
    {
        dialogs << "Open";
        // The two path arguments are ignored; the callback runs at once with chosenFile.
        chosen(chosenFile);
    }

private:
    // Record first, then the test's action, then closed: the closed callback sees whatever the
    // action changed.
    void run(const QString& name, const std::function<void()>& closed)
    {
        dialogs << name;
        if (dialogAction)
            dialogAction(name);
        if (closed)
            closed();
    }
};
