#include "ProjectReload.h"

#include "AbnormalRecount.h"
#include "ClsDevice.h"
#include "ClsStarDev.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "FrmExceptionInfoLogic.h"
#include "MessageBox.h"
#include "ModProject.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "StaleProjectFiles.h"

#include <QFileInfo>

#include <set>

namespace qor::monitor {

namespace {

QString keyOf(const ClsDevice& dev)
{
    return DeviceKeyOf(dev.ControllerID, dev.DeviceNumber, dev.DeviceTypeID);
}

// The disabled and released bits of a device on no plan are the disable
// list's; "Others" keeps the rest of its state.
constexpr std::int32_t ListBits = 0x200 | 0x400;
constexpr std::int32_t DisabledBit = 0x200;

// A device that left the plans while it is in an abnormal state goes on as
// the event of a device on no plan, so that the lists still count it.
void keepAsOffPlan(MonitorState& state, const ClsDevice& dev)
{
    if ((dev.stat & ~ListBits) == 0)
        return; // an isolation alone stays in the disable list
    auto ev = std::make_shared<ClsDevEvent>();
    ev->mControllerID = dev.ControllerID;
    ev->mDeviceNumber = DisableList::DeviceId(dev);
    ev->mDescript = dev.updatetime;
    ev->mStatus = dev.stat & ~ListBits;
    const QString key = DeviceEventProcessor::OtherEventKey(ev->mControllerID, ev->mDeviceNumber);
    if (state.colOtherEvents.Contains(key))
        state.colOtherEvents.Item(key)->mStatus = ev->mStatus;
    else
        state.colOtherEvents.Add(ev, key);
}

// A device that was on no plan and now is placed takes its state from
// "Others" and its isolation from its own entry of the disable list; its
// "Others" record goes, or it would be counted twice.
void placeOffPlanState(
    MonitorState& state, Collection<std::shared_ptr<ClsDevice>>& devices, const std::set<QString>& carried)
{
    for (int i = state.colOtherEvents.Count(); i >= 1; --i) {
        const auto& ev = state.colOtherEvents.Item(i);
        const QString key = DeviceKeyOfEvent(ev->mControllerID, ev->mDeviceNumber);
        if (key.isEmpty() || !devices.Contains(key))
            continue;
        if (!carried.count(key)) {
            const auto& dev = devices.Item(key);
            dev->stat = ev->mStatus;
            dev->updatetime = ev->mDescript.left(19);
        }
        state.colOtherEvents.Remove(i);
    }
    for (const auto& entry : state.colIsoDevs) {
        const QString key = DeviceKeyOfEvent(entry->ControllerID, entry->DeviceNumber);
        if (key.isEmpty() || carried.count(key) || !devices.Contains(key))
            continue;
        const auto& dev = devices.Item(key);
        dev->stat |= DisabledBit;
        dev->bIsStar = false;
        if (dev->updatetime.isEmpty())
            dev->updatetime = entry->strTime;
    }
}

// Moves the records of a completely read project into the state.
void takeOver(MonitorState& state, MonitorState& fresh)
{
    // Live state moves from the old records to the new ones of each key.
    Collection<std::shared_ptr<ClsDevice>> devices;
    std::set<QString> carried;
    for (int i = 1; i <= fresh.colDevices.Count(); ++i) {
        const QString key = fresh.colDevices.KeyAt(i);
        const auto& dev = fresh.colDevices.Item(i);
        if (state.colDevices.Contains(key)) {
            const auto& old = state.colDevices.Item(key);
            dev->stat = old->stat;
            dev->updatetime = old->updatetime;
            dev->bIsStar = old->bIsStar;
            dev->tempval = old->tempval;
            carried.insert(key);
        }
        devices.Add(dev, key);
    }
    placeOffPlanState(state, devices, carried);
    for (const auto& old : state.colDevices) {
        if (old->stat != 0 && !devices.Contains(keyOf(*old)))
            keepAsOffPlan(state, *old);
    }
    // Records the rest of the client still holds are found anew by key.
    const auto renewed = [&](const std::shared_ptr<ClsDevice>& old) -> std::shared_ptr<ClsDevice> {
        if (!old)
            return nullptr;
        const QString key = keyOf(*old);
        return devices.Contains(key) ? devices.Item(key) : nullptr;
    };
    Collection<std::shared_ptr<ClsDevice>> silenced;
    for (const auto& dev : state.colSilenced) {
        if (auto now = renewed(dev))
            silenced.Add(now);
    }
    state.colSilenced = std::move(silenced);
    state.m_firstalarmdev = renewed(state.m_firstalarmdev);
    state.m_firstalarmzone.reset();
    state.curDevice.reset();
    state.colDevices = std::move(devices);

    state.colZones = std::move(fresh.colZones);
    state.colShowZones.Clear();
    state.curZone.reset();
    state.strPrjName = fresh.strPrjName;
    state.nPrjWidth = fresh.nPrjWidth;
    state.nPrjHeight = fresh.nPrjHeight;
    state.strPrjPic = fresh.strPrjPic;
    state.nZoneKey = fresh.nZoneKey;
    state.m_nZoneType = fresh.m_nZoneType;
    state.netPanels = std::move(fresh.netPanels);
    for (const std::int16_t id : fresh.colControllers) {
        bool known = false;
        for (const std::int16_t had : state.colControllers)
            known = known || had == id;
        if (!known)
            state.colControllers.Add(id);
    }
}

} // namespace

QString ClientProjectFile()
{
    return programPath(QLatin1String(paths::ProjectClient) + QLatin1Char('/') + QLatin1String(paths::ProjectFile));
}

bool ReloadProject(MonitorState& state, const ModLng& texts, MonitorView& main, FrmExceptionInfoLogic& lists)
{
    const QString file = ClientProjectFile();
    if (!QFileInfo(file).isFile()) {
        MessageBox(texts.mc_StrNotFindPrjFile, texts.mc_StrMsgTitle, MB_OK);
        main.CloseMainWindow();
        return false;
    }

    // The file is read into records of its own; only a complete read takes
    // the place of the project on show.
    MonitorState fresh;
    fresh.nZoneKey = state.nZoneKey;
    const bool loaded = LoadProjectXml(fresh, file);
    if (loaded) {
        // The files of a project this one replaced go; the pictures it names
        // and its own file stay.
        QStringList used { QString::fromLatin1(paths::ProjectFile) };
        if (!fresh.strPrjPic.isEmpty())
            used << QFileInfo(fresh.strPrjPic).fileName();
        for (int i = 1; i <= fresh.colZones.Count(); ++i) {
            if (!fresh.colZones.Item(i)->picpath.isEmpty())
                used << QFileInfo(fresh.colZones.Item(i)->picpath).fileName();
        }
        RemoveStaleProjectFiles(QFileInfo(file).path(), used);
        takeOver(state, fresh);
    }

    main.ArrangeAlarmLamps(state.m_nZoneType);
    if (state.colShowZones.isEmpty() && state.bPrjReady) {
        for (int i = 1; i <= state.colZones.Count(); ++i) {
            const auto& zone = state.colZones.Item(i);
            if (zone->ntype == state.m_nZoneType)
                state.colShowZones.Add(zone);
        }
    }
    if (!state.colShowZones.isEmpty())
        main.LoadTreeNode();
    main.ProjectReloaded(loaded, state.colShowZones.Count());
    // The new zones' marks, the lamps and the lists follow the live states
    // now, not at the next device event.
    lists.SetDeviceEvent();
    return loaded;
}

} // namespace qor::monitor
