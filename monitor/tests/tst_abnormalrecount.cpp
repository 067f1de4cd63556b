/*
 * Checks what RecountAbnormalState derives from a project's status and what ApplyRecount writes
 * back. The derived values are the alarm counters, each zone's flags, the rows listed for a tab,
 * the tab captions, the newest fire and its text. Tests build their own AlarmProject, set status
 * bits on the device records, events or disable entries, and ask for a recount on one tab.
 * Counters and zone flags come out the same whatever tab is asked; only the rows depend on it. The
 * last test pins the device-type ranges bIsSounder accepts.
 */
#include "AbnormalRecount.h"
#include "AlarmFixture.h"
#include "MonitorLanguage.h"

#include <gtest/gtest.h>

#include <map>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::kTexts;

namespace {

// Keyed by tab, so a comparison ignores the order the recount gave the captions in; captionKeys
// checks that order separately.
std::map<QString, QString> captionsOf(const AbnormalRecount& r)
{
    std::map<QString, QString> out;
    for (const auto& c : r.captions)
        out[c.key] = c.caption;
    return out;
}

// Keeps the recount's own order of caption keys, which changes with the project type.
std::vector<QString> captionKeys(const AbnormalRecount& r)
{
    std::vector<QString> keys;
    for (const auto& c : r.captions)
        keys.push_back(c.key);
    return keys;
}

// Each device case is recounted once per tab in this list, so a row must appear on its listed tabs
// and on no other.
const std::vector<QString> kAllTabs = { TabKey::fire, TabKey::fault, TabKey::isolation, TabKey::switch_, TabKey::plant,
    TabKey::supervise, TabKey::others };

} // namespace

// One device in one zone, every rule of the count: which counters rise, which
// zone flags are set and on which tabs the device is listed.
TEST(AbnormalRecount, DeviceRules)
{
    // One device per case: the project type, the device type, the panel type and the status decide
    // the outcome, and star marks a device covered by a wildcard disable entry.
    struct Case {
        const char* name;
        int projectType;
        int type;
        int panelType;
        int stat;
        bool star;
        AlarmCounts counts;
        ZoneFlags flags;
        std::vector<QString> tabs; // tabs that list the device
    };
    // Argument order is fire, fault, isolation, action, plant, supervise; each value is narrowed
    // to the int16 fields of AlarmCounts.
    auto counts = [](int fire, int fault, int iso, int action, int plant, int supervise) {
        AlarmCounts c;
        c.nFireCount = std::int16_t(fire);
        c.nFaultCount = std::int16_t(fault);
        c.nIsoCount = std::int16_t(iso);
        c.nActionCount = std::int16_t(action);
        c.nPlantCount = std::int16_t(plant);
        c.nSuperviseCount = std::int16_t(supervise);
        return c;
    };
    // Follows the brace order of ZoneFlags; the fifth member is false in every expected value
    // here.
    auto flags = [](bool fire, bool action, bool iso, bool fault, bool plant, bool supervise) {
        return ZoneFlags { fire, action, iso, fault, false, plant, supervise };
    };
    // A worked case: "everything" (0x3B0) raises the fire, fault, isolation and action counters by
    // one each, sets the same four zone flags and lists the device on four tabs. "disabled by a
    // wildcard entry" sets the zone's isolation flag but neither counts nor lists the device. Type
    // 13 with the action bit, which bIsSounder accepts, counts nothing under either project type.
    const std::vector<Case> cases = {
        { "normal", 0, 1, 0, 0, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "started only", 0, 1, 0, 0x20, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "fire", 0, 1, 0, 0x10, false, counts(1, 0, 0, 0, 0, 0), flags(1, 0, 0, 0, 0, 0), { TabKey::fire } },
        { "fire type 11", 1, 11, 0, 0x10, false, counts(1, 0, 0, 0, 0, 0), flags(1, 0, 0, 0, 0, 0), { TabKey::fire } },
        { "fault", 0, 3, 0, 0x100, false, counts(0, 1, 0, 0, 0, 0), flags(0, 0, 0, 1, 0, 0), { TabKey::fault } },
        { "disabled", 0, 3, 0, 0x200, false, counts(0, 0, 1, 0, 0, 0), flags(0, 0, 1, 0, 0, 0), { TabKey::isolation } },
        { "disabled by a wildcard entry", 0, 3, 0, 0x200, true, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 1, 0, 0, 0), {} },
        { "disabled and in fault", 0, 3, 0, 0x300, false, counts(0, 1, 1, 0, 0, 0), flags(0, 0, 1, 1, 0, 0),
            { TabKey::isolation, TabKey::fault } },
        { "action", 0, 20, 0, 0x80, false, counts(0, 0, 0, 1, 0, 0), flags(0, 1, 0, 0, 0, 0), { TabKey::switch_ } },
        { "sounder active, type 0", 0, 13, 0, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "sounder active, type 1", 1, 13, 160, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "fire on type 20, project 0", 0, 20, 0, 0x10, false, counts(0, 0, 0, 0, 0, 1), flags(0, 0, 0, 0, 0, 1), {} },
        { "fire on type 12, panel 22", 1, 12, 22, 0x10, false, counts(0, 0, 0, 0, 0, 1), flags(0, 0, 0, 0, 0, 1),
            { TabKey::supervise } },
        { "fire on type 12, panel 160", 1, 12, 160, 0x10, false, counts(0, 0, 0, 0, 0, 1), flags(0, 0, 0, 0, 0, 1),
            {} },
        { "plant, ordinary panel", 1, 45, 25, 0x80, false, counts(0, 0, 0, 0, 1, 0), flags(0, 0, 0, 0, 1, 0),
            { TabKey::plant } },
        { "supervise, panel 160", 1, 45, 160, 0x80, false, counts(0, 0, 0, 0, 0, 1), flags(0, 0, 0, 0, 0, 1),
            { TabKey::supervise } },
        { "plant, panel 22, type 45", 1, 45, 22, 0x80, false, counts(0, 0, 0, 0, 1, 0), flags(0, 0, 0, 0, 1, 0),
            { TabKey::plant } },
        { "plant, panel 160, type 51", 1, 51, 160, 0x80, false, counts(0, 0, 0, 0, 1, 0), flags(0, 0, 0, 0, 1, 0),
            { TabKey::plant } },
        { "plant, panel 22, type 20", 1, 20, 22, 0x80, false, counts(0, 0, 0, 0, 1, 0), flags(0, 0, 0, 0, 1, 0),
            { TabKey::plant } },
        { "nowhere, panel 160, type 5", 1, 5, 160, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "nowhere, panel 160, type 35", 1, 35, 160, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0),
            {} },
        { "nowhere, panel 22, type 5", 1, 5, 22, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "action bit, project type 2", 2, 20, 0, 0x80, false, counts(0, 0, 0, 0, 0, 0), flags(0, 0, 0, 0, 0, 0), {} },
        { "everything", 0, 5, 0, 0x3B0, false, counts(1, 1, 1, 1, 0, 0), flags(1, 1, 1, 1, 0, 0),
            { TabKey::isolation, TabKey::switch_, TabKey::fire, TabKey::fault } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case, so no device or flag from an earlier case reaches the recount.
        AlarmProject p(std::uint8_t(c.projectType));
        auto zone = p.addZone(QStringLiteral("Z1"));
        auto dev
            = p.place(zone, 1, QStringLiteral("001002"), c.type, c.panelType, QStringLiteral("2026-01-01 10:00:00"));
        // Status goes on the record that place returns, which is what the recount reads rather
        // than the icon.
        dev->stat = c.stat;
        dev->bIsStar = c.star;
        for (const QString& tab : kAllTabs) {
            const AbnormalRecount r = RecountAbnormalState(p.state, tab, kTexts);
            EXPECT_EQ(r.counts, c.counts);
            // With one zone, exactly one flag entry is expected.
            ASSERT_EQ(r.zoneFlags.size(), 1u);
            EXPECT_EQ(r.zoneFlags[0], c.flags);
            const bool listed = std::find(c.tabs.begin(), c.tabs.end(), tab) != c.tabs.end();
            ASSERT_EQ(r.rows.size(), listed ? 1u : 0u) << tab.toStdString();
            if (listed) {
                EXPECT_EQ(r.rows[0].kind, AbnormalRow::Kind::Device);
                EXPECT_EQ(r.rows[0].device, dev);
            }
            // popUp follows the counters only. In the wildcard case the zone flag is set but every
            // counter is zero, so there is no pop-up.
            EXPECT_EQ(r.popUp, c.counts.any());
        }
    }
}

TEST(AbnormalRecount, NothingAbnormalGivesZeroCaptionsAndNoFire)
{
    AlarmProject p(0);
    p.place(p.addZone(QStringLiteral("Z1")), 1, QStringLiteral("001001"), 1);
    const AbnormalRecount r = RecountAbnormalState(p.state, TabKey::fire, kTexts);
    EXPECT_EQ(r.counts, AlarmCounts {});
    EXPECT_TRUE(r.rows.empty());
    EXPECT_FALSE(r.popUp);
    EXPECT_EQ(r.newestFire, nullptr);
    EXPECT_TRUE(r.strLastAlarm.isEmpty());
    // With no count, a caption carries no parentheses. Project type 0 has no plant or supervise
    // caption at all.
    const std::map<QString, QString> expected = { { TabKey::isolation, QStringLiteral(" DISABLE ") },
        { TabKey::switch_, QStringLiteral(" ACTION ") }, { TabKey::fire, QStringLiteral("FIRE ") },
        { TabKey::fault, QStringLiteral("FAULT ") }, { TabKey::others, QStringLiteral("Others ") } };
    EXPECT_EQ(captionsOf(r), expected);
}

TEST(AbnormalRecount, CaptionsCarryTheCountsByProjectType)
{
    struct Case {
        int projectType;
        std::vector<QString> keys;
        std::map<QString, QString> captions;
    };
    // Type 20 and type 21 on panel type 0 count as action (2) under project 0 and as plant (2)
    // under project 1. The supervise caption stays bare at zero, and the off-plan fault event
    // gives Others (1).
    const std::vector<Case> cases = {
        { 0, { TabKey::isolation, TabKey::switch_, TabKey::fire, TabKey::fault, TabKey::others },
            { { TabKey::isolation, QStringLiteral(" DISABLE (1)") },
                { TabKey::switch_, QStringLiteral(" ACTION  (2)") }, { TabKey::fire, QStringLiteral("FIRE (1)") },
                { TabKey::fault, QStringLiteral("FAULT (1)") }, { TabKey::others, QStringLiteral("Others (1)") } } },
        { 1, { TabKey::isolation, TabKey::plant, TabKey::supervise, TabKey::fire, TabKey::fault, TabKey::others },
            { { TabKey::isolation, QStringLiteral(" DISABLE (1)") }, { TabKey::plant, QStringLiteral(" Plant  (2)") },
                { TabKey::supervise, QStringLiteral(" Supervise ") }, { TabKey::fire, QStringLiteral("FIRE (1)") },
                { TabKey::fault, QStringLiteral("FAULT (1)") }, { TabKey::others, QStringLiteral("Others (1)") } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectType);
        AlarmProject p(std::uint8_t(c.projectType));
        auto zone = p.addZone(QStringLiteral("Z1"));
        p.place(zone, 1, QStringLiteral("001001"), 1)->stat = 0x10;
        p.place(zone, 1, QStringLiteral("001002"), 1)->stat = 0x100;
        p.place(zone, 1, QStringLiteral("001003"), 1)->stat = 0x200;
        p.place(zone, 1, QStringLiteral("001004"), 20)->stat = 0x80;
        p.place(zone, 1, QStringLiteral("001005"), 21)->stat = 0x80;
        // An event of a device on no plan; it is counted under Others, not Fault.
        auto other = std::make_shared<ClsDevEvent>();
        other->mStatus = 0x100;
        p.state.colOtherEvents.Add(other);
        // An empty tab key is used where only counters and captions are checked.
        const AbnormalRecount r = RecountAbnormalState(p.state, QString(), kTexts);
        EXPECT_EQ(captionKeys(r), c.keys);
        EXPECT_EQ(captionsOf(r), c.captions);
    }
}

TEST(AbnormalRecount, CaptionsUseTheLanguageTexts)
{
    ModLng texts = kTexts;
    // Only the word is replaced. Disable has no devices here, so its caption keeps the bare padded
    // form with no count.
    texts.mc_StrFire = QStringLiteral("FEU");
    texts.mc_StrDisable = QStringLiteral("HORS");
    AlarmProject p(0);
    p.place(p.addZone(QStringLiteral("Z1")), 1, QStringLiteral("001001"), 1)->stat = 0x10;
    const auto captions = captionsOf(RecountAbnormalState(p.state, QString(), texts));
    EXPECT_EQ(captions.at(TabKey::fire), QStringLiteral("FEU (1)"));
    EXPECT_EQ(captions.at(TabKey::isolation), QStringLiteral(" HORS "));
}

TEST(AbnormalRecount, NewestFire)
{
    struct Fire {
        const char* number;
        const char* time;
    };
    struct Case {
        const char* name;
        std::vector<Fire> fires; // in zone and icon order
        // Also picks the zone the newest fire is expected in, through the zones vector.
        int newest; // index into fires, -1 for none
        const char* lastAlarm;
    };
    const std::vector<Case> cases = {
        { "latest time wins", { { "001001", "2026-01-01 10:00:00" }, { "001002", "2026-01-01 11:00:00" } }, 1,
            "Last alarm information : 00100201 at 2026-01-01 11:00:00" },
        { "equal times keep the first met",
            { { "001001", "2026-01-01 10:00:00" }, { "001002", "2026-01-01 10:00:00" } }, 0,
            "Last alarm information : 00100101 at 2026-01-01 10:00:00" },
        { "no time at all: the first met", { { "001001", "" }, { "001002", "" } }, 0,
            "Last alarm information : 00100101 at 0000-00-00 00:00:00" },
        { "a timed fire after an untimed one", { { "001001", "" }, { "001002", "2026-01-01 09:00:00" } }, 1,
            "Last alarm information : 00100201 at 2026-01-01 09:00:00" },
        { "no fire", {}, -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmProject p(0);
        auto z1 = p.addZone(QStringLiteral("Z1"));
        auto z2 = p.addZone(QStringLiteral("Z2"));
        std::vector<std::shared_ptr<ClsDevice>> devices;
        std::vector<std::shared_ptr<ClsZone>> zones;
        for (std::size_t i = 0; i < c.fires.size(); ++i) {
            // Even indexes go to Z1 and odd ones to Z2. With equal times, the device met first in
            // zone order wins, which here is the first device in the list.
            auto zone = i % 2 ? z2 : z1;
            devices.push_back(
                p.place(zone, 1, QString::fromLatin1(c.fires[i].number), 1, 0, QString::fromLatin1(c.fires[i].time)));
            devices.back()->stat = 0x10;
            zones.push_back(zone);
        }
        // A fire record from an earlier recount that is no longer in fire.
        auto gone = p.place(z1, 1, QStringLiteral("001009"), 1, 0, QStringLiteral("2026-12-31 23:59:59"));
        p.state.m_firstalarmdev = gone;

        const AbnormalRecount r = RecountAbnormalState(p.state, QString(), kTexts);
        EXPECT_EQ(r.strLastAlarm, QString::fromLatin1(c.lastAlarm));
        if (c.newest < 0) {
            EXPECT_EQ(r.newestFire, nullptr);
            EXPECT_EQ(r.newestFireZone, nullptr);
        } else {
            EXPECT_EQ(r.newestFire, devices[std::size_t(c.newest)]);
            EXPECT_EQ(r.newestFireZone, zones[std::size_t(c.newest)]);
        }
        // ApplyRecount copies the newest fire and its text into state, clearing m_firstalarmdev
        // when there is no fire.
        ApplyRecount(p.state, r);
        EXPECT_EQ(p.state.m_firstalarmdev, r.newestFire);
        EXPECT_EQ(p.state.strLastAlarm, r.strLastAlarm);
    }
}

// The same record is placed in Z1 and Z3 with only its key repeated, so one status change shows
// through both icons.
TEST(AbnormalRecount, DevicePlacedTwiceCountsOncePerIconAndFlagsBothZones)
{
    AlarmProject p(0);
    auto z1 = p.addZone(QStringLiteral("Z1"));
    auto z2 = p.addZone(QStringLiteral("Z2"));
    auto z3 = p.addZone(QStringLiteral("Z3"));
    auto dev = p.place(z1, 1, QStringLiteral("001001"), 1);
    p.place(z3, 1, QStringLiteral("001001"), 1);
    p.place(z2, 1, QStringLiteral("001002"), 1);
    dev->stat = 0x10;
    const AbnormalRecount r = RecountAbnormalState(p.state, TabKey::fire, kTexts);
    // Counted once per icon, giving 2 for one record; both rows point at that record.
    EXPECT_EQ(r.counts.nFireCount, 2);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].device, dev);
    EXPECT_EQ(r.rows[1].device, dev);
    ASSERT_EQ(r.zoneFlags.size(), 3u);
    EXPECT_TRUE(r.zoneFlags[0].cfire);
    EXPECT_FALSE(r.zoneFlags[1].cfire);
    EXPECT_TRUE(r.zoneFlags[2].cfire);
    // Z1 is met before Z3, so it is reported as the fire's zone.
    EXPECT_EQ(r.newestFireZone, z1);
}

TEST(AbnormalRecount, StatusIsTakenFromTheDeviceRecordNotTheIcon)
{
    AlarmProject p(0);
    auto zone = p.addZone(QStringLiteral("Z1"));
    // The returned record is looked up by panel, number and type; the zone's icon is a separate
    // object.
    auto dev = p.place(zone, 3, QStringLiteral("002005"), 7);
    zone->devices.Item(1)->stat = 0x10; // the icon's own copy is never counted
    EXPECT_EQ(RecountAbnormalState(p.state, QString(), kTexts).counts.nFireCount, 0);
    dev->stat = 0x100;
    EXPECT_EQ(RecountAbnormalState(p.state, QString(), kTexts).counts.nFaultCount, 1);
}

TEST(AbnormalRecount, IconWithoutARecordIsPassedOver)
{
    AlarmProject p(0);
    auto zone = p.addZone(QStringLiteral("Z1"));
    // Added to the zone directly, never registered as a record, so the recount finds no status for
    // it.
    auto stray = std::make_shared<ClsDevice>();
    stray->ControllerID = 1;
    stray->DeviceNumber = QStringLiteral("001001");
    stray->DeviceTypeID = 1;
    stray->stat = 0x10;
    zone->devices.Add(stray);
    p.place(zone, 1, QStringLiteral("001002"), 1)->stat = 0x100;
    const AbnormalRecount r = RecountAbnormalState(p.state, QString(), kTexts);
    EXPECT_EQ(r.counts.nFireCount, 0);
    EXPECT_EQ(r.counts.nFaultCount, 1);
}

TEST(AbnormalRecount, EventsOfDevicesOnNoPlan)
{
    struct Case {
        int status;
        bool listed;
        bool counted;
    };
    // Status 0x20 and 0x200 are counted but not listed, 0 is neither, and the rest are both. An
    // off-plan event never shows on the fire tab.
    const std::vector<Case> cases = {
        { 0, false, false },
        { 0x20, false, true },
        { 0x200, false, true },
        { 0x10, true, true },
        { 0x80, true, true },
        { 0x100, true, true },
        { 0x120, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        AlarmProject p(0);
        p.addZone(QStringLiteral("Z1"));
        auto e = std::make_shared<ClsDevEvent>();
        e->mStatus = c.status;
        p.state.colOtherEvents.Add(e);
        const AbnormalRecount onOthers = RecountAbnormalState(p.state, TabKey::others, kTexts);
        EXPECT_EQ(onOthers.counts.nOtherCount, c.counted ? 1 : 0);
        ASSERT_EQ(onOthers.rows.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(onOthers.rows[0].kind, AbnormalRow::Kind::OtherEvent);
            EXPECT_EQ(onOthers.rows[0].event, e);
        }
        EXPECT_TRUE(RecountAbnormalState(p.state, TabKey::fire, kTexts).rows.empty());
        EXPECT_EQ(onOthers.popUp, c.counted);
    }
}

TEST(AbnormalRecount, DisableList)
{
    AlarmProject p(0);
    auto zone = p.addZone(QStringLiteral("Z1"));
    // Disabled and starred, so per DeviceRules the device pass does not count it; the disable list
    // supplies the count.
    auto placed = p.place(zone, 2, QStringLiteral("001001"), 5);
    placed->stat = 0x200;
    placed->bIsStar = true; // covered by the zone entry below
    auto entry = [&](const char* number, int controller, const char* note, const char* time) {
        auto d = std::make_shared<ClsStarDev>();
        d->DeviceNumber = QString::fromLatin1(number);
        d->ControllerID = std::int16_t(controller);
        d->DeviceNote = QString::fromLatin1(note);
        d->strTime = QString::fromLatin1(time);
        d->stat = 0x200;
        p.state.colIsoDevs.Add(d);
    };
    entry("001*****", 2, "zone 1", "2026-01-01 08:00:00");
    entry("00100105", 2, "placed", "2026-01-01 08:01:00"); // on a plan: the device pass counted it
    entry("00900105", 2, "off plan", "2026-01-01 08:02:00");
    // Same number as the placed device but on panel 4, so it does not match the device on panel 2
    // and is listed.
    entry("00100105", 4, "same id, other panel", "2026-01-01 08:03:00");

    const AbnormalRecount r = RecountAbnormalState(p.state, TabKey::isolation, kTexts);
    // Three entries are counted: the wildcard, the off-plan entry and the other-panel entry. The
    // entry matching the placed device on panel 2 is neither counted nor listed.
    EXPECT_EQ(r.counts.nIsoCount, 3);
    ASSERT_EQ(r.rows.size(), 3u);
    // Rows keep the list order. Only the wildcard entry's note is carried; the other two rows have
    // empty notes although their entries have notes.
    const std::vector<std::vector<QString>> expected = {
        { QStringLiteral("2026-01-01 08:00:00"), QStringLiteral("001*****"), QStringLiteral("zone 1") },
        { QStringLiteral("2026-01-01 08:02:00"), QStringLiteral("00900105"), QString() },
        { QStringLiteral("2026-01-01 08:03:00"), QStringLiteral("00100105"), QString() },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.rows[i].kind, AbnormalRow::Kind::DisableEntry);
        EXPECT_EQ((std::vector<QString> { r.rows[i].strTime, r.rows[i].str, r.rows[i].strNote }), expected[i]) << i;
    }
    // Set by the placed disabled device, even though it is not counted.
    EXPECT_TRUE(r.zoneFlags[0].cisolation);
    EXPECT_TRUE(RecountAbnormalState(p.state, TabKey::fire, kTexts).rows.empty());
}

TEST(AbnormalRecount, CounterStopsAt32767)
{
    AlarmProject p(0);
    auto e = std::make_shared<ClsDevEvent>();
    e->mStatus = 0x20;
    // The same event object is added 32770 times, and each addition counts.
    for (int i = 0; i < 32770; ++i)
        p.state.colOtherEvents.Add(e);
    // The counter stops at the int16 maximum instead of wrapping negative.
    EXPECT_EQ(RecountAbnormalState(p.state, QString(), kTexts).counts.nOtherCount, 32767);
}

TEST(AbnormalRecount, ApplyWritesCountersAndReplacesEveryZoneFlag)
{
    AlarmProject p(0);
    auto z1 = p.addZone(QStringLiteral("Z1"));
    auto z2 = p.addZone(QStringLiteral("Z2"));
    p.place(z1, 1, QStringLiteral("001001"), 1)->stat = 0x110;
    // Every flag on Z2 is set by hand although Z2 has no devices.
    z2->cfire = z2->cstart = z2->cplant = z2->csupervise = z2->caction = z2->cisolation = z2->cfault = true;
    z2->ctest = true;
    z2->nStatus = 2;
    ApplyRecount(p.state, RecountAbnormalState(p.state, QString(), kTexts));
    EXPECT_EQ(p.state.counts.nFireCount, 1);
    EXPECT_EQ(p.state.counts.nFaultCount, 1);
    EXPECT_TRUE(z1->cfire);
    EXPECT_TRUE(z1->cfault);
    // ApplyRecount replaces the recount's flags on every zone, clearing Z2's even though nothing
    // there was counted.
    EXPECT_FALSE(
        z2->cfire || z2->cstart || z2->cplant || z2->csupervise || z2->caction || z2->cisolation || z2->cfault);
    EXPECT_TRUE(z2->ctest); // not the recount's
    EXPECT_EQ(z2->nStatus, 2);
}

TEST(AbnormalRecount, Sounders)
{
    // Types 12 to 14 and 28 to 30 are sounders; every other type from 0 to 40 is not.
    for (int t = 0; t <= 40; ++t) {
        const bool expected = (t >= 12 && t <= 14) || (t >= 28 && t <= 30);
        EXPECT_EQ(bIsSounder(std::int16_t(t)), expected) << t;
    }
}
