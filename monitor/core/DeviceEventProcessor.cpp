#include "DeviceEventProcessor.h"

#include "AbnormalRecount.h"
#include "ClsDevice.h"
#include "ClsZone.h"
#include "DisableList.h"
#include "ModProject.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PrintQueue.h"
#include "StatusText.h"

#include <optional>

namespace qor::monitor {

namespace {

const QString StarKey = QStringLiteral("star");
constexpr int TimeLength = 19;

// Panel types whose devices of the types 41 to 50 report supervision.
bool isSupervisePanel(std::int16_t panelType)
{
    return panelType == 160 || panelType == 22;
}

bool isSuperviseType(std::int16_t deviceType)
{
    return deviceType >= 41 && deviceType <= 50;
}

} // namespace

const QString DeviceEventProcessor::OthersFullText = QStringLiteral(
    "The server tells of more devices on no plan in an abnormal state than \"Others\" can list: the later ones are "
    "not listed.");
const QString DeviceEventProcessor::OthersFullShort = QStringLiteral("\"Others\" list full");

DeviceEventProcessor::DeviceEventProcessor(
    MonitorState& state, const ModLng& texts, MonitorView& main, DisableList& disableList, PrintQueue& printer)
    : m_state(state)
    , m_texts(texts)
    , m_main(main)
    , m_disableList(disableList)
    , m_printer(printer)
{
}

std::int32_t DeviceEventProcessor::SounderRule(std::int16_t deviceType, std::int32_t status)
{
    if (!bIsSounder(deviceType))
        return status;
    if (status == Started)
        return Action;
    if (status == Stopped)
        return SounderIdle;
    return status;
}

bool DeviceEventProcessor::IsSupervise(const ClsDevice& dev) const
{
    return isSupervisePanel(dev.ControllerType) && isSuperviseType(dev.DeviceTypeID);
}

QList<DeviceEventProcessor::Word> DeviceEventProcessor::EventWords(
    const ClsDevice& dev, std::int32_t before, std::int32_t now) const
{
    const Word fire { m_texts.mc_StrFire, m_state.bPrintFire };
    const Word action = IsSupervise(dev) ? Word { QStringLiteral("Supervise"), m_state.bPrintSupervise }
                                         : Word { m_texts.mc_StrAction, m_state.bPrintAction };
    const Word fault { m_texts.mc_StrFault, m_state.bPrintFault };

    const Word disable { m_texts.mc_StrDisable, m_state.bPrintIsolation };

    // The word of the change, by the status before it, first row that fits.
    std::optional<Word> word;
    std::int32_t covered = 0; // the alarm bit the word already tells
    if (before == 0) {
        if (now & Fire) {
            word = fire;
            covered = Fire;
        } else if (now & Action) {
            word = action;
            covered = Action;
        } else if (now & Fault) {
            word = fault;
            covered = Fault;
        } else if (now & Disabled) {
            word = disable;
            covered = Disabled;
        } else if (now & Started) {
            if (bIsSounder(dev.DeviceTypeID)) {
                word = Word { m_texts.mc_StrAction, m_state.bPrintAction };
                covered = Action;
            } else {
                word = Word { QStringLiteral("Start"), m_state.bPrintStart };
            }
        }
    } else if (before & Disabled) {
        if (!(now & Disabled))
            word = Word { m_texts.mc_StrRelease, m_state.bPrintIsolation };
    } else if (before & Action) {
        if (!(now & Action))
            word = Word { m_texts.mc_StrRestore, m_state.bPrintAction };
    } else if (before & Started) {
        if (!(now & Started)) {
            word = Word { QStringLiteral("Stop"), true };
        } else if (now & Fire) {
            word = fire;
            covered = Fire;
        } else if (now & Action) {
            word = action;
            covered = Action;
        }
    } else if (before & Fault) {
        if (!(now & Fault))
            word = Word { m_texts.mc_StrRestore, m_state.bPrintFault };
    }

    QList<Word> words;
    if (word)
        words << *word;
    // An alarm that comes on top of another state is still an alarm: a fire
    // on a faulty or active device, a fault on a device in fire.
    const std::int32_t added = now & ~before;
    if ((added & Fire) && covered != Fire)
        words << fire;
    if ((added & Action) && covered != Action)
        words << action;
    if ((added & Fault) && covered != Fault)
        words << fault;
    // So is an isolation: of a device in fire, fault or action, or one
    // isolated again after a release (the server keeps the released bit).
    if ((added & Disabled) && covered != Disabled)
        words << disable;
    return words;
}

QString DeviceEventProcessor::PrintLine(const QString& word, const ClsDevice& dev) const
{
    return word + QLatin1Char('-') + m_texts.mc_StrFACP + QLatin1Char(':') + QString::number(dev.ControllerID)
        + QLatin1Char('-') + m_texts.mc_StrDevNum + QLatin1Char(':') + dev.DeviceNumber
        + QStringLiteral("%1").arg(dev.DeviceTypeID, 2, 10, QLatin1Char('0')) + QLatin1Char('-') + dev.Mark
        + QLatin1Char('-') + dev.updatetime;
}

std::shared_ptr<ClsZone> DeviceEventProcessor::ZoneAt(std::int32_t index) const
{
    // A load puts each zone at its own position, so the position is tried
    // first: a project may hold many thousands of zones, and this runs for
    // every alarm.
    if (index >= 1 && index <= m_state.colZones.Count()) {
        const auto& zone = m_state.colZones.Item(index);
        if (zone->index == index)
            return zone;
    }
    for (const auto& zone : m_state.colZones) {
        if (zone->index == index)
            return zone;
    }
    return nullptr;
}

void DeviceEventProcessor::HandleOffPlan(const std::shared_ptr<ClsDevEvent>& ev)
{
    const QString time = ev->mDescript.left(TimeLength);
    if (ev->mKey == StarKey) {
        m_disableList.HandleDevIsoOperate(ev->mControllerID, ev->mDeviceNumber, time, ev->mStatus);
        m_disableList.HandleStarDev(ev->mControllerID, ev->mDeviceNumber, ev->mStatus);
        return;
    }
    // The disabled and released bits keep the disable list; whatever else
    // the device reports is kept in "Others", also when it comes with them
    // (the server keeps the released bit, so a fire on a device once
    // isolated and released arrives as 0x410).
    const std::int32_t listBits = Disabled | Released;
    m_disableList.KeepDeviceEntry(ev->mControllerID, ev->mDeviceNumber, time, ev->mStatus);
    std::int32_t status = ev->mStatus & ~listBits;
    bool ok = false;
    const int type = ev->mDeviceNumber.right(2).toInt(&ok);
    if (ok)
        status = SounderRule(std::int16_t(type), status);
    // One record per panel and device, following its latest state.
    const QString key = OtherEventKey(ev->mControllerID, ev->mDeviceNumber);
    const std::shared_ptr<ClsDevEvent> kept
        = m_state.colOtherEvents.Contains(key) ? m_state.colOtherEvents.Item(key) : nullptr;
    // The lists are counted again once the pass has applied all its events,
    // as for placed devices: a login streams every record, and a recount
    // per record would hold the pass (and a fire behind it) for minutes.
    if (kept) {
        // The row shows when its state began, not when a record of it was
        // first seen (the server streams every device, normal ones too).
        if (kept->mStatus != status) {
            kept->mDescript = ev->mDescript;
            if (status == 0)
                ++m_normalOthers;
            else if (kept->mStatus == 0 && m_normalOthers > 0)
                --m_normalOthers;
        }
        kept->mStatus = status;
    } else if ((status != 0 || !(ev->mStatus & listBits)) && RoomInOthers(status != 0)) {
        ev->mStatus = status;
        m_state.colOtherEvents.Add(ev, key);
        if (status == 0)
            ++m_normalOthers;
    }
}

QString DeviceEventProcessor::OtherEventKey(std::int16_t controllerId, const QString& deviceNumber)
{
    return QString::number(controllerId) + QLatin1Char('|') + deviceNumber;
}

bool DeviceEventProcessor::RoomInOthers(bool abnormal)
{
    auto& others = m_state.colOtherEvents;
    if (others.Count() >= MaxOtherEvents && m_normalOthers >= MaxOtherEvents / 4) {
        Collection<std::shared_ptr<ClsDevEvent>> kept;
        for (int i = 1; i <= others.Count(); ++i) {
            const auto& e = others.Item(i);
            if (e && e->mStatus != 0)
                kept.Add(e, others.KeyAt(i));
        }
        others = std::move(kept);
        m_normalOthers = 0;
    }
    if (others.Count() < MaxOtherEvents) {
        m_othersFullTold = false;
        return true;
    }
    if (abnormal && !m_othersFullTold) {
        m_othersFullTold = true;
        m_main.WriteMessageLog(OthersFullText);
        m_main.SetStatusText(1, WithShortForm(OthersFullText, OthersFullShort));
    }
    return false;
}

void DeviceEventProcessor::ProcessDevEvent(const std::shared_ptr<ClsDevEvent>& ev)
{
    if (!ev)
        return;
    const QString key = DeviceKeyOfEvent(ev->mControllerID, ev->mDeviceNumber);
    if (key.isEmpty() || !m_state.colDevices.Contains(key)) {
        HandleOffPlan(ev);
        return;
    }
    const std::shared_ptr<ClsDevice> dev = m_state.colDevices.Item(key);
    // The key is made the same way from the event and from the device, so
    // a number stored with fewer digits still finds its events.
    if (dev->ControllerID != ev->mControllerID
        || DeviceKeyOf(dev->ControllerID, dev->DeviceNumber, dev->DeviceTypeID) != key)
        return;
    ev->mStatus = SounderRule(dev->DeviceTypeID, ev->mStatus);
    const std::int32_t before = dev->stat;
    if (before == 0 && !(ev->mStatus & (Fire | Action | Fault | Disabled)) && (ev->mStatus & Started)
        && bIsSounder(dev->DeviceTypeID))
        ev->mStatus = Action;
    // The device's own entry follows its own record, one the panel tells
    // again too.
    m_disableList.KeepDeviceEntry(ev->mControllerID, ev->mDeviceNumber, ev->mDescript.left(TimeLength), ev->mStatus);
    // A group's isolation is no part of the device's own record: a record
    // without an isolation leaves the device isolated while a group entry
    // stands, then by the group alone; a record with one makes it the
    // device's own, listed on its own, whatever the groups do.
    const bool byGroup = (before & Disabled) && !(ev->mStatus & Disabled) && m_disableList.CoveredByGroup(*dev);
    if (byGroup)
        ev->mStatus |= Disabled;
    dev->bIsStar = byGroup;
    // A state the client holds already, sent again: its time stays that of
    // the change, so the newest fire stays the one the operator was shown.
    if (ev->mStatus == before)
        return;
    dev->updatetime = ev->mDescript.left(TimeLength);

    const QList<Word> words = EventWords(*dev, before, ev->mStatus);

    dev->stat = ev->mStatus;
    const std::int32_t stat = dev->stat;
    // The alarm sound and the jump to the zone, for an alarm the device did
    // not have: fire before action before fault; a fire of a supervising
    // device also sounds as an action.
    const std::int32_t added = stat & ~before;
    const std::int32_t category = (added & Fire) ? Fire : (added & Action) ? Action : (added & Fault) ? Fault : 0;
    if (category != 0) {
        if (category == Fire && isSuperviseType(dev->DeviceTypeID))
            m_state.m_soundnew |= Action;
        m_state.m_soundnew |= category;
        m_state.m_bmute = false;
        const auto zone = ZoneAt(dev->nowzone);
        if (zone)
            m_main.SetCurrentZone(zone);
        if (category == Fire)
            m_state.ZoneQueue().Add(dev->nowzone);
        if (zone) {
            m_main.SetAlarmZone(category, zone);
            // The mark shown now is the event's own; the next alarm tick
            // settles it from what is counted, also when a reset took the
            // alarm away before that tick ran.
            zone->nOldSatus = -1;
        }
    }

    if (!m_state.bIsPrint)
        return;
    for (const Word& word : words) {
        if (word.print && !word.text.isEmpty())
            m_printer.Add(PrintLine(word.text, *dev));
    }
}

} // namespace qor::monitor
