// The queue of device states waiting for the dispatch, against a server
// that sends more than any real one: the states of few devices, ever-new
// ids, texts as long as the wire allows.
#include "DeviceEventProcessor.h"
#include "DeviceStateCoalescer.h"
#include "MonitorEvents.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qor::monitor;

namespace {

using Queue = qor::Collection<std::shared_ptr<ClsDevEvent>>;
using P = DeviceEventProcessor;
constexpr auto Queued = DeviceStateCoalescer::Outcome::Queued;
constexpr auto Dropped = DeviceStateCoalescer::Outcome::DroppedWaiting;

class CoalescerTest : public ::testing::Test
{
protected:
    DeviceStateCoalescer::Outcome add(int device, std::int32_t status, const QString& text = QStringLiteral("t"))
    {
        auto ev = std::make_shared<ClsDevEvent>();
        ev->mControllerID = 1;
        ev->mDeviceNumber = QStringLiteral("%1").arg(device, 8, 10, QLatin1Char('0'));
        ev->mDescript = text;
        ev->mStatus = status;
        ev->mSerial = ++serial;
        return coalescer.Add(queue, std::move(ev));
    }
    // The waiting states, as "device:status".
    QStringList waiting() const
    {
        QStringList out;
        for (const auto& ev : queue) {
            if (!ev->mStruckOut)
                out << QStringLiteral("%1:%2").arg(ev->mDeviceNumber.toInt()).arg(ev->mStatus, 0, 16);
        }
        return out;
    }

    DeviceStateCoalescer coalescer;
    Queue queue;
    std::uint64_t serial = 0;
};

// Two hundred thousand states of three devices, going round normal, fault, normal,
// fire: the queue stays at one waiting state per device and class, and each
// device's last waiting state is the last one sent.
TEST_F(CoalescerTest, AFloodOfFewDevicesKeepsTheNewestStateOfEachClass)
{
    const std::int32_t cycle[] = { 0, P::Fault, 0, P::Fire };
    int most = 0;
    for (int i = 0; i < 3 * 66'668; ++i) {
        ASSERT_EQ(add(i % 3, cycle[(i / 3) % 4]), Queued) << i;
        most = std::max(most, queue.Count());
    }
    EXPECT_LE(most, 2 * 3 * 3 + DeviceStateCoalescer::SweepFloor + 1);
    // The last round ends in fire; the fault and the normal state before it
    // are the newest of their classes.
    EXPECT_EQ(waiting(), (QStringList { "0:100", "1:100", "2:100", "0:0", "1:0", "2:0", "0:10", "1:10", "2:10" }));
}

// Ever-new ids: the state that passes the bound drops what waits, but for
// every waiting state of the devices with an alarm among them, in order.
TEST_F(CoalescerTest, EverNewIdsPassTheBoundAndDropAllButTheAlarms)
{
    const int bound = DeviceStateCoalescer::MaxWaitingStates;
    int id = 0;
    for (;;) {
        ++id;
        std::int32_t status = 0;
        if (id == 1000)
            status = P::Fire;
        else if (id == 5000)
            status = P::Fault | P::Disabled;
        const auto outcome = add(id, status);
        ASSERT_LE(queue.Count(), bound);
        if (outcome == Dropped)
            break;
        if (id == 3000) {
            ASSERT_EQ(add(1000, 0), Queued); // the fire ends while the flood goes on
        }
    }
    // The state that passed the bound is the one after `bound` states.
    EXPECT_EQ(id, bound);
    EXPECT_EQ(waiting(), (QStringList { "1000:10", "1000:0", "5000:300" }));
    // The queue goes on as before after the drop.
    EXPECT_EQ(add(1000, P::Fire), Queued);
    EXPECT_EQ(waiting(), (QStringList { "1000:0", "5000:300", "1000:10" }));
}

// Alarms alone may pass the bound: the first of them stay, as far as half
// the bound holds them, so that the queue has room to go on.
TEST_F(CoalescerTest, TheAlarmsKeptAtADropTakeHalfTheBoundAtMost)
{
    const int bound = DeviceStateCoalescer::MaxWaitingStates;
    for (int id = 1; id <= bound; ++id)
        ASSERT_EQ(add(id, P::Fire), Queued);
    EXPECT_EQ(add(bound + 1, P::Fire), Dropped);
    ASSERT_EQ(queue.Count(), bound / 2);
    EXPECT_EQ(queue.Item(1)->mDeviceNumber.toInt(), 1);
    EXPECT_EQ(queue.Item(bound / 2)->mDeviceNumber.toInt(), bound / 2);
}

// Texts as long as the wire allows pass the bound of text long before the
// bound of records; what the dispatch has taken no longer counts.
TEST_F(CoalescerTest, TheTextOfTheWaitingStatesIsBounded)
{
    const QString longest(1 << 20, QLatin1Char('x'));
    const qsizetype bound = DeviceStateCoalescer::MaxWaitingText;
    ClsDevEvent sample;
    sample.mDeviceNumber = QStringLiteral("00000001");
    sample.mDescript = longest;
    const int fit = int(bound / DeviceStateCoalescer::TextBytes(sample));

    // A dispatch that takes all but the last state each time: the queue is
    // never empty, and several bounds' worth of text goes through it.
    for (int id = 1; id <= 4 * fit; ++id) {
        ASSERT_EQ(add(id, 0, longest), Queued) << id;
        while (queue.Count() > 1)
            queue.Remove(1);
    }
    queue.Clear();

    int added = 0;
    while (add(++added, 0, longest) == Queued)
        ASSERT_LE(added, fit);
    EXPECT_EQ(added, fit + 1);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_LE(DeviceStateCoalescer::WaitingText(queue), bound);
}

} // namespace
