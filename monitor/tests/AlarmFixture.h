#pragma once

#include "AlarmSoundPlayer.h"
#include "AlarmWindow.h"
#include "ModProject.h"
#include "MonitorState.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace alarmtest {

using namespace qor::monitor;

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
        zone->key = std::int16_t(state.colZones.Count() + 1);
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

// Records what the alarm logic does to the main window; holds the zone on
// show, the paging position and the lock as the window would.
class RecordingWindow : public AlarmWindow
{
public:
    std::shared_ptr<ClsZone> curZone() const override { return zone; }
    void setCurZone(const std::shared_ptr<ClsZone>& z) override { zone = z; }
    int curShowZone() const override { return position; }
    void setCurShowZone(int p) override { position = p; }
    bool zoneLocked() const override { return locked; }
    void uncheckAuto() override
    {
        locked = true;
        calls << QStringLiteral("uncheckAuto");
    }
    void unlockZone() override { locked = false; }
    int drawTick() const override { return tick; }
    void setDrawTick(int t) override { tick = t; }
    bool flashOn() const override { return flash; }
    void setFlashOn(bool on) override { flash = on; }
    bool hasSelectedDevice() const override { return selected; }
    void SetZone() override { calls << QStringLiteral("SetZone ") + (zone ? zone->name : QString()); }
    void DrawZone(bool flashOn) override { calls << QStringLiteral("DrawZone %1").arg(flashOn); }
    void ClearOneBorder() override
    {
        selected = false;
        calls << QStringLiteral("ClearOneBorder");
    }
    void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool show) override
    {
        framed = show ? device : nullptr;
        calls << QStringLiteral("ShowBorder %1").arg(device ? device->DeviceNumber : QString());
    }
    void setLampColour(AlarmLamp lamp, std::int32_t colour) override { lamps[lamp] = colour; }
    void setFireInfo(const QString& text) override { fireInfo = text; }
    void setFireInfoColour(std::int32_t colour) override { fireInfoColour = colour; }
    void setStatusText(int panel, const QString& text) override { status[panel] = text; }
    void writeMessageLog(const QString& line) override { log << line; }
    void relayout() override { calls << QStringLiteral("relayout"); }

    std::shared_ptr<ClsZone> zone;
    int position = 0;
    bool locked = false;
    int tick = 0;
    bool flash = false;
    bool selected = false;
    std::shared_ptr<ClsDevice> framed;
    std::map<AlarmLamp, std::int32_t> lamps;
    QString fireInfo;
    std::int32_t fireInfoColour = -1;
    std::map<int, QString> status;
    QStringList log;
    QStringList calls;
};

// Records the files played and the stops.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    void play(const QString& path) override
    {
        playing = path;
        played << path;
    }
    void stop() override
    {
        playing.clear();
        ++stops;
    }
    QString playing;
    QStringList played;
    int stops = 0;
};

} // namespace alarmtest
