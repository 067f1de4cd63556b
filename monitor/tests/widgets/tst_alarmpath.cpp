// A fire typed into the simulated panel, through the driver plugin, the
// server program and the control, ends in the monitoring client as the
// device's fire state and as its printed line.

#include "AlarmPathRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace alarmpath;

TEST(AlarmPath, AFireTypedIntoThePanelIsTheDevicesStateInTheMonitorAndItsPrintedLine)
{
    AlarmPathRig rig(qortest::binDir());
    QString error;
    ASSERT_TRUE(rig.start(&error)) << error.toStdString();

    const QStringList detectors = rig.panelOneDetectors();
    ASSERT_GE(detectors.size(), 2);
    const QString id = detectors.at(1);
    const auto dev = rig.device(id);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(rig.inFire(id));
    const QString other = detectors.at(0);

    rig.type("fire 1 " + id.toLatin1());
    // The printed line: the event word, panel, device, place and time.
    const QRegularExpression line(
        QStringLiteral("^FIRE-FACP:1-Devicenumber:%1-%2-\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")
            .arg(id, QRegularExpression::escape(dev->Mark)),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(runUntil([&] { return rig.inFire(id) && line.match(QString::fromUtf8(rig.printed())).hasMatch(); },
        std::chrono::seconds(90)))
        << "state " << dev->stat << "\nprinted:\n"
        << rig.printed().toStdString() << "\npanel:\n"
        << rig.simOut.toStdString() << "\nserver:\n"
        << rig.serverErr.toStdString();
    // Only the device that fired is in fire.
    EXPECT_FALSE(rig.inFire(other));
    EXPECT_FALSE(rig.printed().contains(("Devicenumber:" + other).toLatin1()));
}
