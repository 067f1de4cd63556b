/*
 * Tests three pieces of monitor logic against fixed inputs: the device property dialog's status
 * text and field snapshot, the message box log, and the queueing of a relogin request. The
 * property tests use the fixture's `state` and `texts`, which each case changes before building a
 * fresh `FrmPropertyLogic`. The message log is checked for newest-first order, stripping of tabs
 * and NULs, its line bound and `Clear`. The relogin test checks where `QueueRelogin` places its
 * system event among the queued ones.
 */
#include "ClsDevice.h"
#include "DialogFixture.h"
#include "FrmMsgBoxLogic.h"
#include "FrmPropertyLogic.h"
#include "SysMsgLogin.h"

#include <gtest/gtest.h>

using namespace qor::monitor;

namespace {

// Every field but panel type, device type and status bits is fixed, so each expectation depends
// only on those three. In `FieldsAreASnapshot` the shown device number, 00100705, is this number
// followed by device type 5.
std::shared_ptr<ClsDevice> device(int panelType, int type, std::int32_t stat)
{
    auto dev = std::make_shared<ClsDevice>();
    dev->ControllerID = 12;
    dev->ControllerType = std::int16_t(panelType);
    dev->DeviceNumber = QStringLiteral("001007");
    dev->DeviceTypeID = std::int16_t(type);
    dev->OneCode = 7;
    dev->LoopNumber = 2;
    dev->ZoneNumber = 1;
    dev->Mark = QStringLiteral("Hall, east door");
    dev->stat = stat;
    return dev;
}

using PropertyTest = DialogFixture;

// The table pins how project type, panel type, device type and status bits pick the text. With
// project type 1 on panel 160 and bit 0x80, device types 41 to 50 read Supervise and 40 or 51 read
// Plant. On panel 22, fire bit 0x10 gives Supervise for the same types, whatever the language's
// fire text. Bit 0x200 (0x210) gives DISABLE over that. Project type 0 gives ACTION.
TEST_F(PropertyTest, StatusText)
{
    struct Case {
        const char* name;
        int projectType;
        int panelType;
        int deviceType;
        std::int32_t stat;
        QString fireText; // the language's fire text
        QString expected;
    };
    const Case cases[] = {
        { "plant on 160 is supervise", 1, 160, 45, 0x80, "FIRE", "Supervise" },
        { "type 41 lower bound", 1, 160, 41, 0x80, "FIRE", "Supervise" },
        { "type 50 upper bound", 1, 160, 50, 0x80, "FIRE", "Supervise" },
        { "type 40 stays plant", 1, 160, 40, 0x80, "FIRE", "Plant" },
        { "type 51 stays plant", 1, 160, 51, 0x80, "FIRE", "Plant" },
        { "project type 0 keeps action", 0, 160, 45, 0x80, "FIRE", "ACTION" },
        // Whatever the language calls a fire: decided from the bits.
        { "built-in FIRE on 22", 1, 22, 45, 0x10, "FIRE", "Supervise" },
        { "fire on 22, type 40 stays fire", 1, 22, 40, 0x10, "FIRE", "FIRE" },
        { "language Fire on 22", 1, 22, 45, 0x10, "Fire", "Supervise" },
        { "disabled wins", 1, 22, 45, 0x210, "Fire", "DISABLE" },
        { "fire on 160 stays fire", 1, 160, 45, 0x10, "Fire", "Fire" },
        { "plant on 22 without fire bit", 1, 22, 45, 0x80, "FIRE", "Plant" },
        { "normal", 0, 160, 45, 0, "FIRE", "NORMAL" },
    };
    // The fire text and project type are set before the logic is built, so each case sees only its
    // own settings.
    for (const Case& c : cases) {
        texts.mc_StrFire = c.fireText;
        state.m_nZoneType = std::uint8_t(c.projectType);
        FrmPropertyLogic logic(state, texts);
        EXPECT_EQ(logic.SetDevice(device(c.panelType, c.deviceType, c.stat)).status, c.expected) << c.name;
    }
}

TEST_F(PropertyTest, FieldsAreASnapshot)
{
    FrmPropertyLogic logic(state, texts);
    EXPECT_EQ(logic.caption(), QStringLiteral("Device Property and Operation"));
    EXPECT_EQ(logic.labelCaptions(),
        (QStringList {
            "FACP ID", "Devicenumber", "DeviceAddress", "Loop Number", "Zone Number", "Status", "location" }));
    auto dev = device(160, 5, 0x100);
    // Status bits 0x100 on panel 160, type 5, read FAULT. The order matches the label captions
    // above.
    const FrmPropertyLogic::Fields expected { "12", "00100705", "7", "2", "1", "FAULT", "Hall, east door" };
    EXPECT_EQ(logic.SetDevice(dev), expected);
    // A later change of the device shows only at the next SetDevice.
    dev->stat = 0;
    EXPECT_EQ(logic.fields().status, QStringLiteral("FAULT"));
    // No device: the fields stay, the device goes.
    EXPECT_EQ(logic.SetDevice(nullptr), expected);
    EXPECT_EQ(logic.device(), nullptr);
}

// Lines are joined newest first with "\r\n". Tabs and NULs are removed before a line is added. A
// line that becomes empty adds nothing to an empty log, but adds an empty line on top of a
// non-empty one.
TEST(MessageLog, NewestLineFirst)
{
    struct Case {
        const char* name;
        QStringList lines;
        QString expected;
    };
    const Case cases[] = {
        { "three lines", { "a", "b", "c" }, "c\r\nb\r\na" },
        { "tabs and NULs removed", { QStringLiteral("x\ty") + QChar(0) + "z" }, "xyz" },
        { "tabs only into an empty log", { "\t\t" }, "" },
        { "tabs only adds an empty line", { "a", "\t" }, "\r\na" },
    };
    for (const Case& c : cases) {
        FrmMsgBoxLogic log;
        for (const QString& line : c.lines)
            log.SetMsgBoxText(line);
        EXPECT_EQ(log.text(), c.expected) << c.name;
    }
    // After `Clear`, the next line stands alone with no separator, so nothing of the old text is
    // kept.
    FrmMsgBoxLogic log;
    log.SetMsgBoxText(QStringLiteral("old"));
    log.Clear();
    log.SetMsgBoxText(QStringLiteral("new"));
    EXPECT_EQ(log.text(), QStringLiteral("new"));
}

// The first line holds "\r\n" inside it. After Max more lines it must go as a whole, so splitting
// the text on "\r\n" gives exactly Max parts.
TEST(MessageLog, HoldsABoundedNumberOfLinesDroppingTheOldestFirst)
{
    constexpr int Max = FrmMsgBoxLogic::MaxLines;
    FrmMsgBoxLogic log;
    // The first line holds a line break of its own: dropping it must not
    // leave half of it behind.
    log.SetMsgBoxText(QStringLiteral("first\r\nhalf"));
    for (int i = 1; i <= Max; ++i)
        log.SetMsgBoxText(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(log.lineCount(), Max);
    const QStringList lines = log.text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), Max);
    EXPECT_EQ(lines.first(), QStringLiteral("line %1").arg(Max));
    EXPECT_EQ(lines.last(), QStringLiteral("line 1"));

    log.SetMsgBoxText(QStringLiteral("newest"));
    const QStringList after = log.text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(after.size(), Max);
    EXPECT_EQ(after.first(), QStringLiteral("newest"));
    EXPECT_EQ(after.last(), QStringLiteral("line 2"));

    log.Clear();
    EXPECT_EQ(log.lineCount(), 0);
    log.SetMsgBoxText(QStringLiteral("again"));
    EXPECT_EQ(log.text(), QStringLiteral("again"));
}

// `QueueRelogin` puts a system event (controller 1, type 1, value 71) at position 1 of a 1-based
// queue. A second call adds another one rather than merging with the first, so the other event
// moves from position 2 to 3.
TEST(Relogin, GoesAheadOfEveryQueuedSystemEvent)
{
    MonitorState state;
    QueueRelogin(state);
    ASSERT_EQ(state.colSysEvents.Count(), 1);
    auto other = std::make_shared<ClsSysEvent>();
    other->mEventType = 3;
    state.colSysEvents.Add(other);
    QueueRelogin(state);
    ASSERT_EQ(state.colSysEvents.Count(), 3);
    const auto& head = state.colSysEvents.Item(1);
    EXPECT_EQ(head->mConrollerID, 1);
    EXPECT_EQ(head->mEventType, 1);
    EXPECT_EQ(head->mValue, 71);
    EXPECT_EQ(state.colSysEvents.Item(3)->mEventType, 3);
}

} // namespace
