#pragma once

#include "FrameDecoder.h"
#include "GroupIsolationRule.h"
#include "PanelEventRecord.h"
#include "SimPanel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>

namespace qor::facp {

// The panels behind one serial link, as the driver sees them: answers the
// driver's requests (see driver/PROTOCOL.md), keeps the events the panels
// raise until a poll has fetched and acknowledged them, and runs the
// operator's commands ("fire 1 00100112", "silent on", "answer reset 4").
// It has no line of its own: bytes from the line go to receive(), bytes
// for the line come out of the writer.
class PanelSimulator
{
public:
    using Writer = std::function<void(const QByteArray& bytes)>;
    using Logger = std::function<void(const QString& line)>;

    struct CommandResult {
        bool ok = true;
        QString output;
        int sleepMs = 0;
    };

    PanelSimulator();

    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // Told each request and how it was answered.
    void setLogger(Logger logger) { m_logger = std::move(logger); }

    // Takes the panels and devices of the database; without one every
    // address 1-255 answers and any device id is taken.
    bool loadDatabase(const QString& file, QString* error);

    void receive(const QByteArray& bytes);
    CommandResult execute(const QString& line);

    static QString helpText();

    // What a test may look at.
    int requestsReceived() const { return m_requests; }
    int eventsWaiting() const { return int(m_events.size()); }
    bool isSilent() const { return m_silent; }
    int linkAddress() const { return m_linkAddress; }
    const SimPanel* panel(int address) const;
    // The number the panel tells in every reply; a restart changes it.
    quint16 session() const { return m_session; }
    // Starts the panel again without closing its line: a new session
    // number, and the events not yet acknowledged keep their order but are
    // counted from serial 1 again.
    void restart();
    // The conditions (fire, fault, isolation, start bits as their event
    // codes) a device is in, by the address and id its events carry.
    qint32 deviceConditions(int address, const QString& deviceId) const;
    // The isolation event code (a zone, the sounders, every device) a panel
    // holds for a group pattern, 0 for none.
    qint32 groupIsolation(int address, const QString& pattern) const;
    // Every isolation the panels hold, as the "held" command lists them:
    // "isolated ADDRESS PATTERN 0xCODE" for the groups, then "isolated
    // ADDRESS DEVICEID" for the devices isolated on their own.
    QStringList heldIsolations() const;

private:
    void handleRequest(const LinkFrame& request);
    void reply(const LinkFrame& request, quint8 type, const QByteArray& extra);
    // `track` keeps the device conditions up to date with the event.
    void queueEvent(int address, qint32 code, qint32 value, const QString& text, bool track = true);
    void trackEvent(int address, qint32 code, const QString& text);
    void trackGroup(int address, qint32 code, const QString& pattern);
    // The panel's reset: fires, faults and starts end; isolations stay.
    void resetConditions(int address);
    // Every device still in a condition, as events again.
    void queueConditions();
    SimPanel* findPanel(int address);
    bool knowsDevice(const QString& id) const;
    void log(const QString& line);

    CommandResult deviceCommand(qint32 code, const QStringList& words);
    CommandResult panelCommand(qint32 code, const QStringList& words);

    Writer m_writer;
    Logger m_logger;
    FrameDecoder m_decoder;
    bool m_fromDatabase = false;
    std::map<int, SimPanel> m_panels;
    std::deque<PanelEventRecord> m_events;
    quint16 m_nextSerial = 1;
    quint16 m_session = 1;
    std::map<std::pair<int, QString>, qint32> m_conditions;
    // The group isolations, by address and pattern: their event codes. A
    // networked panel's group event acts on the whole network's.
    std::map<std::pair<int, QString>, qint32> m_groupIsolations;
    qor::proto::GroupIsolationRule m_groupRule;
    QHash<QString, int> m_answers;
    bool m_silent = false;
    int m_requests = 0;
    int m_linkAddress = 0;
};

} // namespace qor::facp
