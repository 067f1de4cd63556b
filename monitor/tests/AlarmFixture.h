#pragma once

#include "AlarmSoundPlayer.h"
#include "FrmExceptionInfoLogic.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "QuietMonitorView.h"
#include "StatusText.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace alarmtest {

using namespace qor::monitor;

// The English texts the alarm tests compare against.
inline const ModLng kTexts = ModLng::english();

// A shown project built in memory: zones in colZones and colShowZones, one
// device record per key in colDevices, each icon of a zone a clone of it (as
// the loader makes them), so that a test changes only the record's status.
class AlarmProject
{
public:
    explicit AlarmProject(std::uint8_t projectType = 0) { state.m_nZoneType = projectType; }

    std::shared_ptr<ClsZone> addZone(const QString& name, const QString& description = QString())
    {
        auto zone = std::make_shared<ClsZone>();
        zone->name = name;
        zone->description = description;
        zone->ntype = state.m_nZoneType;
        zone->key = state.colZones.Count() + 1;
        zone->index = zone->key;
        state.colZones.Add(zone, QStringLiteral("key") + QString::number(zone->key));
        state.colShowZones.Add(zone);
        return zone;
    }

    // The device record (found under its key in colDevices), placed in the
    // zone; a second call with the same ids places the same record again.
    std::shared_ptr<ClsDevice> place(const std::shared_ptr<ClsZone>& zone, int controller, const QString& number,
        int type, int controllerType = 0, const QString& time = QString())
    {
        const QString key = DeviceKeyOf(controller, number, type);
        std::shared_ptr<ClsDevice> record;
        if (state.colDevices.Contains(key)) {
            record = state.colDevices.Item(key);
        } else {
            record = std::make_shared<ClsDevice>();
            record->ControllerID = std::int16_t(controller);
            record->DeviceNumber = number;
            record->DeviceTypeID = std::int16_t(type);
            record->ControllerType = std::int16_t(controllerType);
            record->DeviceTypeName = QStringLiteral("Type%1").arg(type);
            record->updatetime = time;
            record->nowzone = zone->index;
            state.colDevices.Add(record, key);
        }
        auto icon = record->Clone();
        icon->ControllerType = record->ControllerType;
        icon->nowzone = zone->index;
        zone->devices.Add(icon);
        return record;
    }

    MonitorState state;
};

// Records what the alarm logic does to the main window; shows a zone and
// holds the lock of the "Auto" box as the window would.
class RecordingWindow : public QuietMonitorView
{
public:
    explicit RecordingWindow(MonitorState& shown)
        : state(shown)
    {
    }

    void SetZone() override { calls << QStringLiteral("SetZone ") + (state.curZone ? state.curZone->name : QString()); }
    void DrawZone(bool flashOn) override { calls << QStringLiteral("DrawZone %1").arg(flashOn); }
    void ResizeControl() override { calls << QStringLiteral("relayout"); }
    void ClearOneBorder() override { calls << QStringLiteral("ClearOneBorder"); }
    void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool show) override
    {
        framed = show ? device : nullptr;
        calls << QStringLiteral("ShowBorder %1").arg(device ? device->DeviceNumber : QString());
    }
    void SetCurrentZone(int index) override
    {
        if (index < 1 || index > state.colShowZones.Count())
            return;
        state.m_nZoneIndex = index;
        state.curZone = state.colShowZones.Item(index);
        SetZone();
    }
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) override
    {
        for (int i = 1; zone && i <= state.colShowZones.Count(); ++i) {
            if (state.colShowZones.Item(i) == zone) {
                SetCurrentZone(i);
                return true;
            }
        }
        return false;
    }
    bool IsZoneLocked() const override { return locked; }
    void SetCheckAuto(bool ticked) override
    {
        locked = !ticked;
        if (!ticked)
            calls << QStringLiteral("uncheckAuto");
    }
    void SetWebFireInfo(const QString& text) override { fireInfo = text; }
    void SetFireInfoColour(std::int32_t colour) override { fireInfoColour = colour; }
    void SetLampColour(AlarmLamp lamp, std::int32_t colour) override { lamps[lamp] = colour; }
    // The whole text, as a pane with room shows it: the short forms are the
    // status bar's, checked with it.
    void SetStatusText(int panel, const QString& text) override { status[panel] = qor::monitor::WholeForm(text); }
    void SetSoundWarning(const QString& text) override { soundWarning = text; }
    void WriteMessageLog(const QString& line) override { log << line; }

    MonitorState& state;
    bool locked = false;
    std::shared_ptr<ClsDevice> framed;
    std::map<AlarmLamp, std::int32_t> lamps;
    QString fireInfo;
    QString soundWarning;
    std::int32_t fireInfoColour = -1;
    std::map<int, QString> status;
    QStringList log;
    QStringList calls;
};

// The abnormal-state list window: whether it is shown, and how often it
// was refreshed, shown and hidden.
class RecordingList : public ExceptionInfoView
{
public:
    void refresh() override { ++refreshes; }
    void showWindow() override
    {
        visible = true;
        ++shows;
    }
    void hideWindow() override
    {
        visible = false;
        ++hides;
    }
    bool isWindowVisible() const override { return visible; }
    int refreshes = 0;
    int shows = 0;
    int hides = 0;
    bool visible = false;
};

// Records the files played and the stops.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    Outcome play(const QString& path) override
    {
        playing = path;
        played << path;
        return outcome;
    }
    void stop() override
    {
        playing.clear();
        ++stops;
    }
    QString playing;
    QStringList played;
    int stops = 0;
    Outcome outcome = Outcome::Heard; // what every play gives
};

} // namespace alarmtest
