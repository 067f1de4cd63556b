/*
 * Builds an AbnormalRecount from a MonitorState it only reads. A Counter walks every icon of each
 * shown zone, looks up the icon's device record in colDevices and sorts its status bits into
 * counters, zone flags and rows. It then counts the events of colOtherEvents and the entries of
 * the disable list, and finally composes the tab captions and the last-alarm text. Rows are kept
 * only for the tab named at construction, while the counts cover every tab. ApplyRecount copies
 * the result into the state, matching zone flags by position in colShowZones.
 */
#include "AbnormalRecount.h"

#include "MessageIds.h"
#include "ModProject.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"

#include <limits>

namespace qor::monitor {

namespace {

using namespace qor::proto;

constexpr std::int32_t kAlarmBits = DEVICE_STATUS_FIRE | DEVICE_STATUS_ACTION | DEVICE_STATUS_FAULT;
const QString kNoFireTime = QStringLiteral("0000-00-00 00:00:00");

// Saturating increment: a counter already at 32767 stays there instead of wrapping to a negative
// value.
void raise(std::int16_t& counter)
{
    if (counter < std::numeric_limits<std::int16_t>::max())
        ++counter;
}

// Zero-padded to at least two digits: 7 gives "07" and 12 gives "12"; a three-digit value is kept
// whole.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The colDevices key of a disable-list entry: its device id is the eight
// characters of device number and type; one written differently (fewer
// digits, say) is looked up as it stands.
QString disableEntryKey(const ClsStarDev& entry)
{
    const QString& id = entry.DeviceNumber;
    bool numeric = id.size() == 8;
    for (const QChar c : id)
        numeric = numeric && c.isDigit();
    // For example, "12345607" is looked up as number "123456" with type 7, while "1234" becomes
    // "key" plus the two-digit controller id plus "1234".
    if (numeric)
        return DeviceKeyOf(entry.ControllerID, id.left(6), id.mid(6).toInt());
    return QStringLiteral("key") + twoDigits(entry.ControllerID) + id;
}

class Counter
{
public:
    Counter(const MonitorState& state, const QString& tab)
        : m_state(state)
        , m_tab(tab)
    {
    }

    // m_result is moved out at the end, so one Counter yields one result. The passes run in a
    // fixed order: the device pass for each zone, then the other events, then the disable list.
    AbnormalRecount run(const ModLng& texts)
    {
        // There is one flag set for each shown zone, null zones included, so the index z stays
        // aligned with colShowZones when ApplyRecount walks it.
        m_result.zoneFlags.resize(std::size_t(m_state.colShowZones.Count()));
        std::size_t z = 0;
        for (const auto& zone : m_state.colShowZones) {
            devicePass(zone, m_result.zoneFlags[z++]);
        }
        othersPass();
        disableListPass();
        AlarmCounts& n = m_result.counts;
        m_result.captions = captions(texts, n);
        if (n.nFireCount > 0) {
            m_result.strLastAlarm = texts.mc_StrLastAlarmInfo + QStringLiteral(" : ") + m_result.newestFireId
                + QStringLiteral(" at ") + m_result.newestFireTime;
        } else {
            // Only a counted fire produces a last-alarm text; otherwise the newest-fire fields and
            // strLastAlarm are left empty.
            m_result.newestFire.reset();
            m_result.newestFireZone.reset();
            m_result.newestFireId.clear();
            m_result.newestFireTime.clear();
        }
        m_result.popUp = n.any();
        return std::move(m_result);
    }

private:
    void addDeviceRow(const QString& tab, const std::shared_ptr<ClsDevice>& record)
    {
        // Rows go only to the tab chosen at construction; counting still happens for every tab.
        if (tab == m_tab)
            m_result.rows.push_back({ AbnormalRow::Kind::Device, record, {}, {}, {}, {} });
    }

    void devicePass(const std::shared_ptr<ClsZone>& zone, ZoneFlags& flags)
    {
        if (!zone)
            return;
        AlarmCounts& n = m_result.counts;
        const int type = m_state.m_nZoneType;
        // Counting is per icon, so a device with icons in two shown zones is counted, and listed,
        // twice.
        for (const auto& icon : zone->devices) {
            if (!icon)
                continue;
            // Events change the record in colDevices, never the icon itself.
            const QString key = DeviceKeyOf(icon->ControllerID, icon->DeviceNumber, icon->DeviceTypeID);
            if (!m_state.colDevices.Contains(key))
                continue; // a loaded project enters every icon; nothing to count
            const std::shared_ptr<ClsDevice>& r = m_state.colDevices.Item(key);
            if (!r)
                continue;
            const std::int16_t t = r->DeviceTypeID;
            const std::int16_t ct = r->ControllerType;
            const std::int32_t s = r->stat;
            const bool sounder = bIsSounder(t);

            // The status bits are tested independently, so one record can count in several
            // categories at once, for example both isolated and faulty.
            if (s & DEVICE_STATUS_ISOLATED) {
                flags.cisolation = true;
                // A star record still marks its zone as isolated, but it is neither counted nor
                // listed here.
                if (!r->bIsStar) {
                    raise(n.nIsoCount);
                    addDeviceRow(TabKey::isolation, r);
                }
            }
            if ((s & DEVICE_STATUS_ACTION) && !sounder) {
                // Project type 0 counts every non-sounder action. Type 1 sorts it by controller
                // type ct and device type t. Any other type ignores it.
                if (type == 0) {
                    raise(n.nActionCount);
                    flags.caction = true;
                    addDeviceRow(TabKey::switch_, r);
                } else if (type == 1) {
                    // These conditions never hold together, so a record is counted at most once.
                    // ct 160 with t 45 counts as supervise; ct 160 with t 60, or ct 22 with t 35,
                    // counts as plant; ct 160 with t 35 is counted nowhere.
                    const bool plantOrdinary = ct != 22 && ct != 160;
                    const bool supervise = ct == 160 && t >= 41 && t <= 50;
                    const bool plantHigh = (ct == 22 || ct == 160) && (t >= 51 || (t >= 12 && t <= 30));
                    const bool plant22 = ct == 22 && t >= 31 && t <= 50;
                    if (plantOrdinary)
                        plant(r, flags);
                    if (supervise) {
                        raise(n.nSuperviseCount);
                        flags.csupervise = true;
                        addDeviceRow(TabKey::supervise, r);
                    }
                    if (plantHigh)
                        plant(r, flags);
                    if (plant22)
                        plant(r, flags);
                }
            }
            if (s & DEVICE_STATUS_FIRE) {
                // Only types below 12 count as fire and take part in choosing the newest fire.
                if (t < 12) {
                    raise(n.nFireCount);
                    flags.cfire = true;
                    addDeviceRow(TabKey::fire, r);
                    newestFire(r, zone);
                } else {
                    // A sounder or other output reporting fire is a supervisory
                    // matter, not a fire.
                    raise(n.nSuperviseCount);
                    flags.csupervise = true;
                    if (ct == 22)
                        addDeviceRow(TabKey::supervise, r);
                }
            }
            // Fault counts for every device type, sounders included.
            if (s & DEVICE_STATUS_FAULT) {
                raise(n.nFaultCount);
                flags.cfault = true;
                addDeviceRow(TabKey::fault, r);
            }
        }
    }

    void plant(const std::shared_ptr<ClsDevice>& r, ZoneFlags& flags)
    {
        raise(m_result.counts.nPlantCount);
        flags.cplant = true;
        addDeviceRow(TabKey::plant, r);
    }

    // The newest fire starts afresh with every recount, so a device whose
    // fire is gone can never be shown as the newest one.
    void newestFire(const std::shared_ptr<ClsDevice>& r, const std::shared_ptr<ClsZone>& zone)
    {
        // Times compare as strings. A first fire whose time is not later than kNoFireTime is still
        // taken, and newestFireTime then stays kNoFireTime.
        const bool later = m_newestTime < r->updatetime;
        if (!later && m_result.newestFire)
            return;
        if (later)
            m_newestTime = r->updatetime;
        m_result.newestFireTime = m_newestTime;
        // For example, number "123456" with type 7 gives the id "12345607".
        m_result.newestFireId = r->DeviceNumber + twoDigits(r->DeviceTypeID);
        m_result.newestFire = r;
        m_result.newestFireZone = zone;
    }

    void othersPass()
    {
        for (const auto& e : m_state.colOtherEvents) {
            // Every event with a nonzero status is counted as other, but only one carrying a fire,
            // action or fault bit gets a row.
            if (!e || e->mStatus == 0)
                continue;
            if ((e->mStatus & kAlarmBits) && m_tab == TabKey::others)
                m_result.rows.push_back({ AbnormalRow::Kind::OtherEvent, {}, e, {}, {}, {} });
            raise(m_result.counts.nOtherCount);
        }
    }

    void disableListPass()
    {
        for (const auto& d : m_state.colIsoDevs) {
            if (!d)
                continue;
            // A pattern entry containing '*' is always counted and listed with its note; a plain
            // entry is counted only when its device is absent from colDevices.
            if (d->DeviceNumber.contains(QLatin1Char('*'))) {
                if (m_tab == TabKey::isolation)
                    m_result.rows.push_back(
                        { AbnormalRow::Kind::DisableEntry, {}, {}, d->strTime, d->DeviceNumber, d->DeviceNote });
                raise(m_result.counts.nIsoCount);
            } else if (!m_state.colDevices.Contains(disableEntryKey(*d))) {
                // A device on no plan: the device pass did not count it.
                if (m_tab == TabKey::isolation)
                    m_result.rows.push_back(
                        { AbnormalRow::Kind::DisableEntry, {}, {}, d->strTime, d->DeviceNumber, QString() });
                raise(m_result.counts.nIsoCount);
            }
        }
    }

    std::vector<TabCaption> captions(const ModLng& texts, const AlarmCounts& n) const
    {
        // A count of 3 gives before + " (3)", or before + "  (3)" with the two-space opener; a
        // count of 0 gives before followed by one space and no number.
        auto caption = [](const QString& before, std::int16_t count, const QString& open) {
            return count > 0 ? before + open + QString::number(count) + QLatin1Char(')') : before + QLatin1Char(' ');
        };
        const QString one = QStringLiteral(" (");
        const QString two = QStringLiteral("  (");
        const QString blank = QStringLiteral(" ");
        std::vector<TabCaption> out;
        out.push_back({ TabKey::isolation, caption(blank + texts.mc_StrDisable, n.nIsoCount, one) });
        // Type 0 adds an action tab, type 1 adds plant and supervise tabs, and any other type adds
        // neither.
        if (m_state.m_nZoneType == 0)
            out.push_back({ TabKey::switch_, caption(blank + texts.mc_StrAction, n.nActionCount, two) });
        if (m_state.m_nZoneType == 1) {
            out.push_back({ TabKey::plant, caption(QStringLiteral(" Plant"), n.nPlantCount, two) });
            out.push_back({ TabKey::supervise, caption(QStringLiteral(" Supervise"), n.nSuperviseCount, two) });
        }
        out.push_back({ TabKey::fire, caption(texts.mc_StrFire, n.nFireCount, one) });
        out.push_back({ TabKey::fault, caption(texts.mc_StrFault, n.nFaultCount, one) });
        out.push_back({ TabKey::others, caption(QStringLiteral("Others"), n.nOtherCount, one) });
        return out;
    }

    const MonitorState& m_state;
    const QString m_tab;
    // Reset for each recount, so the first fire with a later time replaces it.
    QString m_newestTime = kNoFireTime;
    AbnormalRecount m_result;
};

} // namespace

bool bIsSounder(std::int16_t ntype)
{
    return (ntype >= 12 && ntype <= 14) || (ntype >= 28 && ntype <= 30);
}

AbnormalRecount RecountAbnormalState(const MonitorState& state, const QString& selectedTab, const ModLng& texts)
{
    return Counter(state, selectedTab).run(texts);
}

// Flags are applied by position. Null zones and zones beyond the size of zoneFlags keep their
// flags, while z still advances for every zone so the positions stay aligned.
void ApplyRecount(MonitorState& state, const AbnormalRecount& recount)
{
    state.counts = recount.counts;
    std::size_t z = 0;
    for (const auto& zone : state.colShowZones) {
        if (zone && z < recount.zoneFlags.size()) {
            const ZoneFlags& f = recount.zoneFlags[z];
            zone->cfire = f.cfire;
            zone->caction = f.caction;
            zone->cisolation = f.cisolation;
            zone->cfault = f.cfault;
            zone->cstart = f.cstart;
            zone->cplant = f.cplant;
            zone->csupervise = f.csupervise;
        }
        ++z;
    }
    state.m_firstalarmdev = recount.newestFire;
    state.m_firstalarmzone = recount.newestFireZone;
    state.strLastAlarm = recount.strLastAlarm;
    // The bits in m_soundnew join m_soundstat and are then cleared, so each one is merged only
    // once.
    state.m_soundstat |= state.m_soundnew;
    state.m_soundnew = 0;
}

} // namespace qor::monitor
