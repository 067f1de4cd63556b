#pragma once

// The installation the event-processing tests run on: panels of several
// types, a panel network of two (panel 2 numbered from zone 1, panel 3 from
// zone 9), and devices whose ids repeat across panels.

#include "CoreTestFixture.h"

#include <QCoreApplication>
#include <QEvent>

namespace coretest {

inline const std::vector<PanelRow> EventPanels = {
    // ControllerID, ID (address), type, networked, StartZone
    { 10, 1, 25, false, 0 },
    { 11, 5, 22, false, 0 },
    { 12, 2, 160, true, 1 },
    { 13, 3, 161, true, 9 },
    { 14, 7, 55, false, 0 },
};

// ControllerID, number, type, zone, loop, code on the loop, property.
inline const std::vector<DeviceRow> EventDevices = {
    { 10, QStringLiteral("001001"), 12, 1, 1, 1, 0 }, // 0: panel 1 "00100112"
    { 10, QStringLiteral("001002"), 45, 1, 1, 2, 2 }, // 1: panel 1 "00100245"
    { 10, QStringLiteral("002003"), 4, 2, 1, 3, 1 }, // 2: panel 1 "00200304"
    { 11, QStringLiteral("001001"), 45, 1, 1, 1, 2 }, // 3: panel 5 "00100145"
    { 11, QStringLiteral("001002"), 12, 1, 1, 2, 0 }, // 4: panel 5 "00100212"
    { 12, QStringLiteral("002001"), 45, 2, 1, 1, 2 }, // 5: panel 2 "00200145"
    { 12, QStringLiteral("001001"), 12, 1, 1, 2, 0 }, // 6: panel 2 "00100112"
    { 13, QStringLiteral("001001"), 45, 1, 1, 1, 2 }, // 7: panel 3 "00100145", network-wide "00900145"
    { 13, QStringLiteral("002004"), 12, 2, 2, 4, 0 }, // 8: panel 3 "00200412", network-wide "01000412"
    { 14, QStringLiteral("001001"), 1, 1, 1, 1, 0 }, // 9: panel 7 "00100101"
    { 12, QStringLiteral("002004"), 12, 2, 1, 5, 0 }, // 10: panel 2 "00200412", the same local id as 8
};

inline int addressOf(int controllerId)
{
    for (const PanelRow& p : EventPanels) {
        if (p.controllerId == controllerId)
            return p.id;
    }
    return 0;
}

inline QString localIdOf(int index)
{
    const DeviceRow& d = EventDevices[std::size_t(index)];
    return d.number + QStringLiteral("%1").arg(d.type, 2, 10, QLatin1Char('0'));
}

// The device-state message of a listed device: its stored texts, the given
// status, and the id as it goes out (its stored id when not given).
inline CNetMessage listed(int index, int status, const QString& sentId = {}, const QString& eventText = {})
{
    const DeviceRow& d = EventDevices[std::size_t(index)];
    return deviceState(addressOf(d.controllerId), sentId.isEmpty() ? localIdOf(index) : sentId,
        eventText.isEmpty() ? FixedTime + descriptionOf(d) : eventText, status,
        QStringLiteral("%1-%2").arg(d.type, 2, 10, QLatin1Char('0')).arg(typeNameOf(d.type)),
        QStringLiteral("%1-%2").arg(d.zone, 3, 10, QLatin1Char('0')).arg(zoneNameOf(d.controllerId, d.zone)),
        QStringLiteral("%1-%2").arg(d.loop, 3, 10, QLatin1Char('0')).arg(d.oneCode, 3, 10, QLatin1Char('0')),
        d.property);
}

inline CSyslogItem logRow(
    const QString& controller, const QString& action, const QString& content, const QString& time = FixedTime)
{
    CSyslogItem item;
    item.m_strController = controller;
    item.m_strUser = mc_StrFireSystem;
    item.m_strAction = action;
    item.m_strContent = content;
    item.m_strTime = time;
    return item;
}

inline QString describe(const std::vector<CSyslogItem>& rows)
{
    QStringList lines;
    for (const CSyslogItem& r : rows) {
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(r.m_strController, r.m_strUser, r.m_strAction, r.m_strContent, r.m_strTime);
    }
    return lines.join(QLatin1Char('\n'));
}

// A core on the event installation with one client connected.
class EventFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
        ASSERT_NO_FATAL_FAILURE(connectClient());
        // The login's own row is not what these tests look at.
        m_logSeen = core->m_syslog.pendingCount();
    }

    // Runs the events the core posted to itself (a restore's stop, a
    // driver's events) until none is left.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents(core.get(), QEvent::MetaCall);
    }

    // The system-log rows queued since the last call.
    std::vector<CSyslogItem> newLogRows()
    {
        const auto& pending = core->m_syslog.pending();
        std::vector<CSyslogItem> rows(pending.begin() + qsizetype(m_logSeen), pending.end());
        m_logSeen = pending.size();
        return rows;
    }

    // Sends and logs are what a test compares; the text form shows both
    // sides whole when they differ.
    void expectSent(const std::vector<CNetMessage>& expected, const char* where)
    {
        EXPECT_EQ(describe(drain()).toStdString(), describe(expected).toStdString()) << where;
    }
    void expectLogged(const std::vector<CSyslogItem>& expected, const char* where)
    {
        EXPECT_EQ(describe(newLogRows()).toStdString(), describe(expected).toStdString()) << where;
    }

private:
    std::size_t m_logSeen = 0;
};

} // namespace coretest
