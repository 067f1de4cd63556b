/*
 * Exercises PanelSimulator in-process, without a serial line. The SimulatorProbe fixture points
 * the simulator's writer at a FrameDecoder, so whatever `receive()` answers can be read from the
 * decoder straight after the call. `ask()` frames each request with a rising sequence number and
 * checks the echo. `drain()` polls, acknowledging the last serial each time, until the panel
 * replies with an empty head. The tests cover operator command parsing, answers to each request
 * type, told answers and silence, acknowledgement across sessions, panels and device ids loaded
 * from a database, the replay a clear gives, group isolations, and the timing of SimCommandQueue's
 * sleep.
 */
#include "DemoDatabase.h"
#include "FacpDriverCodes.h"
#include "FrameDecoder.h"
#include "PanelSimulator.h"
#include "SimCommandQueue.h"

#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace qor::facp;

namespace {

// Talks to a simulator the way the driver does, without a line.
class SimulatorProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every byte the simulator writes goes into the decoder, so replies pile up there until
        // `ask()` reads them.
        sim.setWriter([this](const QByteArray& bytes) { decoder.append(bytes); });
    }

    // Sends a request; gives the answer, or nullopt when there is none, and
    // sets `damaged` when the answer could not be read.
    std::optional<LinkFrame> ask(quint8 address, quint8 type, const QByteArray& payload = {})
    {
        // Cleared on each call, so `damaged` only ever describes this request's answer. `sequence`
        // is a quint8 and wraps to 0 after 255; the reply must echo it.
        damaged = false;
        sim.receive(encodeFrame({ address, ++sequence, type, payload }));
        LinkFrame f;
        const auto r = decoder.next(f);
        // NeedMore means the simulator wrote nothing and leaves `damaged` false; Corrupt means it
        // wrote bytes that do not decode. Tests use this to tell silence from damage.
        if (r == FrameDecoder::Result::Corrupt)
            damaged = true;
        if (r != FrameDecoder::Result::Frame)
            return std::nullopt;
        EXPECT_EQ(f.sequence, sequence);
        EXPECT_EQ(f.address, address);
        // The first payload byte of a reply names the request type it answers.
        EXPECT_EQ(quint8(f.payload.at(0)), type);
        return f;
    }

    // Polls until the simulator has nothing left; gives the events in order.
    std::vector<PanelEventRecord> drain(quint8 address = 1)
    {
        // The guard stops a simulator that never runs dry after 100 polls rather than hanging.
        // `lastSerial` is fixture state that persists between calls, so each poll acknowledges the
        // previous event. A test that restarts counting must reset it.
        std::vector<PanelEventRecord> events;
        for (int guard = 0; guard < 100; ++guard) {
            const auto reply = ask(address, frame::POLL, poll(lastSerial));
            if (!reply || reply->type != frame::ACK)
                break;
            // A reply that holds only the head carries no event: the queue is empty.
            if (reply->payload.size() == frame::REPLY_HEAD_BYTES)
                break;
            const auto event = PanelEventRecord::decode(reply->payload, frame::REPLY_HEAD_BYTES);
            EXPECT_TRUE(event.has_value());
            if (!event)
                break;
            lastSerial = event->serial;
            events.push_back(*event);
        }
        return events;
    }

    // A poll's payload: the serial acknowledged, in the panel's session
    // unless another is named.
    QByteArray poll(quint16 serial, std::optional<quint16> session = {}) const
    {
        // Two 16-bit fields, serial then session. Defaulting to the simulator's current session
        // makes the acknowledgement count; naming an old one does not (see the restart test).
        QByteArray p;
        appendUint16(p, serial);
        appendUint16(p, session.value_or(sim.session()));
        return p;
    }

    static QByteArray hello(quint8 type = 25)
    {
        // A type byte, then the int32 445. These are the same two values the process test passes
        // to OpenLink.
        QByteArray p(1, char(type));
        appendInt32(p, 445);
        return p;
    }

    // The simulator plays the panels of a demo database (its file in `dir`).
    void loadDemoDatabase(const QTemporaryDir& dir)
    {
        // A failed ASSERT returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        const QString file = dir.filePath(QStringLiteral("demo.db"));
        QString error;
        ASSERT_TRUE(qor::demo::createDemoDatabase(file, 60, &error)) << error.toStdString();
        ASSERT_TRUE(sim.loadDatabase(file, &error)) << error.toStdString();
    }

    PanelSimulator sim;
    FrameDecoder decoder;
    quint8 sequence = 0;
    quint16 lastSerial = 0;
    bool damaged = false;
};

// Writes a SQLite file with the demo schema and three panels, through a connection with a fresh
// UUID name so it never clashes with another. The inner block destroys the QSqlDatabase and
// QSqlQuery handles before `removeDatabase`, which Qt wants released first. A device's id in the
// tests is its DeviceNumber followed by its type in two digits. For example, 001002 with type 12
// on panel 1 is "00100212"; 001001 with type 3 on panel 2 is "00100103"; 003012 with type 45 on
// panel 3 is "00301245".
QString makeDatabase(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("fire.db"));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        QString error;
        EXPECT_TRUE(qor::demo::executeSqlScript(db, qor::demo::schemaSql(), &error)) << error.toStdString();
        for (const char* sql : {
                 // Panel 1 stands alone; panels 2 and 3 form a network, 3 from zone 5.
                 "insert into ControllerInfo (ControllerID, ControllerType, ID, StartZone, Net) "
                 "values (10, 25, 1, 0, 0)",
                 "insert into ControllerInfo (ControllerID, ControllerType, ID, StartZone, Net) "
                 "values (20, 160, 2, 1, 1)",
                 "insert into ControllerInfo (ControllerID, ControllerType, ID, StartZone, Net) "
                 "values (30, 160, 3, 5, 1)",
                 "insert into deviceinfo (controllerid, DeviceNumber, ZoneNumber, DeviceType) "
                 "values (10, '001002', 1, 12)",
                 "insert into deviceinfo (controllerid, DeviceNumber, ZoneNumber, DeviceType) "
                 "values (20, '001001', 1, 3)",
                 "insert into deviceinfo (controllerid, DeviceNumber, ZoneNumber, DeviceType) "
                 "values (30, '003012', 3, 45)",
             })
            EXPECT_TRUE(q.exec(QLatin1String(sql))) << sql;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return file;
}

} // namespace

TEST_F(SimulatorProbe, OperatorCommandsTable)
{
    // `ok` false means the line is refused and nothing may be queued; the other fields then go
    // unchecked.
    struct Case {
        const char* line;
        bool ok;
        int address;
        qint32 code;
        qint32 value;
        const char* text;
    };
    // Values are read as 32 bits, so 4294967295 arrives as -1. `event` allows address 0 where
    // `fire 0` is refused. 256 does not fit an address or a state. `answer` takes a known command
    // and a code below 300. A negative sleep is refused.
    const Case table[] = {
        { "event 7 0x402 -3 a beam text", true, 7, 0x402, -3, "a beam text" },
        { "event 0 99 4294967295", true, 0, 99, -1, "" },
        { "fire 1 00100112", true, 1, FACP_EVT_FIRE, 0, "00100112" },
        { "fault 2 00100112", true, 2, FACP_EVT_FAULT, 0, "00100112" },
        { "plant 1 00100112", true, 1, FACP_EVT_PLANT, 0, "00100112" },
        { "start 1 00100112", true, 1, FACP_EVT_START, 0, "00100112" },
        { "stop 1 00100112", true, 1, FACP_EVT_STOP, 0, "00100112" },
        { "isolate 1 00100112", true, 1, FACP_EVT_ISOLATE, 0, "00100112" },
        { "release 1 00100112", true, 1, FACP_EVT_RELEASE, 0, "00100112" },
        { "restore 1 00100112", true, 1, FACP_EVT_RESTORE, 0, "00100112" },
        { "reset 4", true, 4, FACP_EVT_RESET, 0, "" },
        { "mute 4", true, 4, FACP_EVT_MUTE, 0, "" },
        { "silence 4", true, 4, FACP_EVT_SILENCE, 0, "" },
        { "evacuate 4", true, 4, FACP_EVT_EVACUATE, 0, "" },
        { "reset", true, 1, FACP_EVT_RESET, 0, "" }, // no link yet: panel 1
        { "state 3 0x85", true, 3, FACP_EVT_STATE, 0x85, "" },
        { "event 256 1 0", false, 0, 0, 0, "" },
        { "event 1 x 0", false, 0, 0, 0, "" },
        { "event 1 1", false, 0, 0, 0, "" },
        { "fire 1", false, 0, 0, 0, "" },
        { "fire 0 00100112", false, 0, 0, 0, "" },
        { "state 1 256", false, 0, 0, 0, "" },
        { "silent maybe", false, 0, 0, 0, "" },
        { "answer nothing 4", false, 0, 0, 0, "" },
        { "answer reset 300", false, 0, 0, 0, "" },
        { "sleep -1", false, 0, 0, 0, "" },
        { "frobnicate", false, 0, 0, 0, "" },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.line);
        // Counting before each line proves a refused line leaves the queue as it was. An accepted
        // line must queue exactly one event.
        const int before = sim.eventsWaiting();
        const auto result = sim.execute(QString::fromLatin1(c.line));
        EXPECT_EQ(result.ok, c.ok) << result.output.toStdString();
        if (!c.ok) {
            EXPECT_EQ(sim.eventsWaiting(), before);
            continue;
        }
        // Draining acknowledges the event, so the next row starts from an empty queue.
        const auto events = drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].address, c.address);
        EXPECT_EQ(events[0].code, c.code);
        EXPECT_EQ(events[0].value, c.value);
        EXPECT_EQ(events[0].text, QByteArray(c.text));
    }
    EXPECT_TRUE(sim.execute(QStringLiteral("help")).output.contains(QStringLiteral("answer COMMAND CODE")));
    // `sleep` does not block here; it only reports its milliseconds for a caller such as
    // SimCommandQueue to honour.
    EXPECT_EQ(sim.execute(QStringLiteral("sleep 250")).sleepMs, 250);
    // Leading blanks before a '#' still make a comment, and a comment counts as accepted.
    EXPECT_TRUE(sim.execute(QStringLiteral("  # a comment")).ok);
}

TEST_F(SimulatorProbe, AnswersRequestsAsAPanel)
{
    // A HELLO makes the asking address the link's address; the operator commands that name no
    // panel use it.
    auto open = ask(1, frame::HELLO, hello());
    ASSERT_TRUE(open);
    EXPECT_EQ(open->type, frame::ACK);
    EXPECT_EQ(sim.linkAddress(), 1);

    // Every accepted command is followed by the event the panel raises.
    struct Case {
        quint8 type;
        QByteArray payload;
        qint32 code;
        qint32 value;
        QByteArray text;
    };
    // Each COMMAND payload is two int32 values, the first picking the command: 2 raises a state
    // event, 3 is answered quietly, and 9 (further down) is refused.
    QByteArray startSession, linkTest;
    appendInt32(startSession, 2);
    appendInt32(startSession, 0);
    appendInt32(linkTest, 3);
    appendInt32(linkTest, 0);
    const Case table[] = {
        { frame::SET_STATE, QByteArray("\x01\x00\x01", 3), FACP_EVT_STATE, 0x05, {} },
        { frame::COMMAND, startSession, FACP_EVT_STATE, 0x05, {} },
    };
    // Each row is a request that must be ACKed and then yield exactly one event on the following
    // polls.
    for (const Case& c : table) {
        SCOPED_TRACE(int(c.type));
        const auto reply = ask(1, c.type, c.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, frame::ACK);
        const auto events = drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, c.code);
        EXPECT_EQ(events[0].value, c.value);
        EXPECT_EQ(events[0].text, c.text);
    }
    // Answered, nothing raised: the centre tells the resets, mutes and
    // device commands it asked for itself.
    for (const auto& [type, payload] :
        { std::pair { frame::SET_TIME, QByteArray("\x18\x0C\x1F\x17\x3B", 5) }, std::pair { frame::COMMAND, linkTest },
            std::pair { frame::RESET, QByteArray() }, std::pair { frame::MUTE, QByteArray() },
            std::pair { frame::SET_DEVICE_STATE, QByteArray("\x02") + "00100112" },
            std::pair { frame::SET_DEVICE_STATE, QByteArray("\x00", 1) + "00100112" } }) {
        const auto reply = ask(1, type, payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, frame::ACK);
        EXPECT_TRUE(drain().empty());
    }
    // Malformed requests are refused as invalid.
    QByteArray unknownCommand;
    appendInt32(unknownCommand, 9);
    appendInt32(unknownCommand, 0);
    // A SET_TIME shorter than its five bytes, state byte 7, command 9 and the unknown type 0x55
    // all get a NAK whose first byte after the head is CMD_RESULT_PARAM_INVALID.
    for (const auto& [type, payload] : { std::pair { frame::SET_TIME, QByteArray("\x18", 1) },
             std::pair { frame::SET_DEVICE_STATE, QByteArray("\x07") + "00100112" },
             std::pair { frame::COMMAND, unknownCommand }, std::pair { quint8(0x55), QByteArray() } }) {
        const auto reply = ask(1, type, payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, frame::NAK);
        EXPECT_EQ(reply->payload.at(frame::REPLY_HEAD_BYTES), CMD_RESULT_PARAM_INVALID);
    }
}

TEST_F(SimulatorProbe, ToldAnswersSilenceAndDamage)
{
    // A told answer decides how the next resets are met: 4 gives a NAK carrying 4, 5 a reply that
    // does not decode, 6 no reply at all, and 0 the normal ACK.
    sim.execute(QStringLiteral("answer reset 4"));
    auto reply = ask(1, frame::RESET);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, frame::NAK);
    EXPECT_EQ(reply->payload.at(frame::REPLY_HEAD_BYTES), 4);
    EXPECT_TRUE(drain().empty()) << "a refused reset raises nothing";

    sim.execute(QStringLiteral("answer reset 5"));
    EXPECT_FALSE(ask(1, frame::RESET));
    EXPECT_TRUE(damaged);

    sim.execute(QStringLiteral("answer reset 6"));
    EXPECT_FALSE(ask(1, frame::RESET));
    EXPECT_FALSE(damaged);

    sim.execute(QStringLiteral("answer reset 0"));
    reply = ask(1, frame::RESET);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, frame::ACK);

    // A damaged request gets no answer.
    QByteArray broken = encodeFrame({ 1, 9, frame::MUTE, {} });
    broken[2] = char(broken.at(2) ^ 0x01);
    const int before = sim.requestsReceived();
    sim.receive(broken);
    LinkFrame f;
    EXPECT_EQ(decoder.next(f), FrameDecoder::Result::NeedMore);
    EXPECT_EQ(sim.requestsReceived(), before);

    // Silence still counts the request as received; it only withholds the reply.
    sim.execute(QStringLiteral("silent on"));
    EXPECT_FALSE(ask(1, frame::POLL, poll(0)));
    EXPECT_EQ(sim.requestsReceived(), before + 1);
    sim.execute(QStringLiteral("silent off"));
    EXPECT_TRUE(ask(1, frame::POLL, poll(0)));
}

TEST_F(SimulatorProbe, EventsStayUntilAcknowledged)
{
    // Two events queued: fire takes serial 1 and fault serial 2.
    sim.execute(QStringLiteral("fire 1 00100112"));
    sim.execute(QStringLiteral("fault 1 00100112"));
    // Polls that acknowledge nothing get the same first event again.
    for (int i = 0; i < 2; ++i) {
        // `poll(0)` acknowledges nothing, so the head of the queue is sent again unchanged.
        const auto reply = ask(1, frame::POLL, poll(0));
        ASSERT_TRUE(reply);
        const auto e = PanelEventRecord::decode(reply->payload, frame::REPLY_HEAD_BYTES);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, FACP_EVT_FIRE);
        EXPECT_EQ(e->serial, 1);
    }
    // With `lastSerial` still 0, drain first gets the fire, acknowledges 1 to get the fault, then
    // acknowledges 2 and finds the queue empty.
    const auto events = drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].code, FACP_EVT_FAULT);
    EXPECT_EQ(sim.eventsWaiting(), 0);
}

TEST_F(SimulatorProbe, PanelsAndDevicesOfADatabase)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(sim.loadDatabase(makeDatabase(dir), &error)) << error.toStdString();
    ASSERT_NE(sim.panel(3), nullptr);
    // 160 is the ControllerType stored for ID 3 in `makeDatabase`.
    EXPECT_EQ(sim.panel(3)->type, 160);

    // Only the panels of the database answer.
    EXPECT_TRUE(ask(1, frame::HELLO, hello()));
    // An address missing from the database gets no reply at all rather than an unreadable one.
    EXPECT_FALSE(ask(9, frame::HELLO, hello()));
    EXPECT_FALSE(damaged);

    struct Case {
        const char* line;
        bool ok;
        const char* sent;
    };
    // Panel 1 has Net 0 and keeps its ids as stored. For the networked panels, the rows show the
    // three leading zone digits shifted by StartZone less one: panel 3 has zone 3 from 5, giving 3
    // + 5 - 1 = 7 and so "00701245", while panel 2 has zone 1 from 1 and stays 1. `fire` checks
    // the id against the panel's devices; `event` does not.
    const Case table[] = {
        { "fire 1 00100212", true, "00100212" },
        { "fire 2 00100103", true, "00100103" }, // network from zone 1: as stored
        { "fire 3 00301245", true, "00701245" }, // zone 3 of a panel from zone 5 is zone 7
        { "fire 1 00100103", false, "" }, // a device of another panel
        { "fire 9 00100212", false, "" }, // no such panel
        { "event 9 16 0 99999999", true, "99999999" }, // raised as it stands
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sim.execute(QString::fromLatin1(c.line)).ok, c.ok);
        const auto events = drain();
        if (!c.ok) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text, QByteArray(c.sent));
    }

    // Device commands for devices it does not have are refused; devices of
    // networked panels are also known by their network-wide ids.
    for (const auto& [id, accepted] : { std::pair { "00100212", true }, std::pair { "00701245", true },
             std::pair { "00301245", true }, std::pair { "00500112", false } }) {
        SCOPED_TRACE(id);
        const auto reply = ask(1, frame::SET_DEVICE_STATE, QByteArray("\x02") + id);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, accepted ? frame::ACK : frame::NAK);
        drain();
    }

    PanelSimulator other;
    // The error must name the file, and the file must not be created, so an empty database never
    // stands in for a missing one.
    EXPECT_FALSE(other.loadDatabase(dir.filePath(QStringLiteral("missing.db")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.db")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST_F(SimulatorProbe, TheDemoDatabase)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(loadDemoDatabase(dir));
    const QString file = dir.filePath(QStringLiteral("demo.db"));

    // Every panel of the panel table answers with its own devices.
    const QString name = QUuid::createUuid().toString();
    // Keeps one device for each run of rows from the same panel. The check only compares with the
    // last entry, so a panel may appear more than once if its rows are not adjacent; at least two
    // entries are required.
    std::vector<std::pair<int, QString>> someDevices;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("select c.ID, d.DeviceNumber, d.DeviceType from deviceinfo d "
                                          "join ControllerInfo c on c.ControllerID = d.ControllerID")));
        int devices = 0;
        while (q.next()) {
            ++devices;
            const int address = q.value(0).toInt();
            // The id as the simulator keys it, e.g. "001002" and type 12 give "00100212".
            const QString id
                = q.value(1).toString() + QStringLiteral("%1").arg(q.value(2).toInt(), 2, 10, QLatin1Char('0'));
            ASSERT_NE(sim.panel(address), nullptr);
            EXPECT_TRUE(sim.panel(address)->devices.contains(id)) << id.toStdString();
            if (someDevices.empty() || someDevices.back().first != address)
                someDevices.emplace_back(address, id);
        }
        EXPECT_GE(devices, 60);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    ASSERT_GE(someDevices.size(), 2u);
    for (const auto& [address, id] : someDevices) {
        SCOPED_TRACE(id.toStdString());
        // The HELLO moves the link to this panel. The fire is then drained at the same address,
        // and its text is the id as the panel's events carry it, converted for networked panels.
        EXPECT_TRUE(ask(quint8(address), frame::HELLO, hello()));
        const auto result = sim.execute(QStringLiteral("fire %1 %2").arg(address).arg(id));
        EXPECT_TRUE(result.ok) << result.output.toStdString();
        const auto events = drain(quint8(address));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text, sim.panel(address)->eventDeviceId(id).toUtf8());
    }
}

TEST(SimCommandQueue, SleepHoldsBackTheLinesAfterIt)
{
    PanelSimulator sim;
    QStringList output, errors;
    // Lines run as soon as they are appended, until a `sleep`. The sleep holds back everything
    // after it, including later appends, and a timer runs them once it ends. Accepted lines go to
    // the first callback and refused ones to the second; the sleep itself goes to neither.
    SimCommandQueue queue(
        sim, [&](const QString& t) { output << t; }, [&](const QString& t) { errors << t; });
    queue.append(QStringList { QStringLiteral("fire 1 00100112"), QStringLiteral("sleep 50"),
        QStringLiteral("fault 1 00100112"), QStringLiteral("bogus") });
    // Only the fire has run. The fault and `bogus` are pending behind the 50 ms sleep.
    EXPECT_EQ(sim.eventsWaiting(), 1);
    EXPECT_TRUE(queue.sleeping());
    EXPECT_EQ(queue.pending(), 2);
    // Lines that come in meanwhile wait their turn.
    queue.append(QStringLiteral("mute 1"));
    EXPECT_EQ(sim.eventsWaiting(), 1);
    ASSERT_TRUE(qortest::waitUntil([&] { return queue.pending() == 0; }));
    // Fire, fault and mute ran, in append order; `bogus` failed and was reported once.
    EXPECT_EQ(sim.eventsWaiting(), 3);
    EXPECT_EQ(queue.failures(), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("bogus")));
    EXPECT_EQ(output,
        (QStringList {
            QStringLiteral("fire 1 00100112"), QStringLiteral("fault 1 00100112"), QStringLiteral("mute 1") }));
}

TEST_F(SimulatorProbe, ARestartedPanelTakesNoAcknowledgementOfItsOldSession)
{
    sim.execute(QStringLiteral("fire 1 00100112"));
    ASSERT_EQ(drain().size(), 1u);
    ASSERT_EQ(lastSerial, 1);
    // The session the acknowledgement of serial 1 belongs to.
    const quint16 oldSession = sim.session();

    // The panel starts again with the line up; its next event is serial 1
    // again. The driver's next poll still names serial 1 of the old
    // session: that is no acknowledgement of the new fire.
    const PanelSimulator::CommandResult restarted = sim.execute(QStringLiteral("restart"));
    EXPECT_TRUE(restarted.ok);
    // A restart gives a new, non-zero session. Serials count from 1 again, so the fire below also
    // has serial 1.
    EXPECT_NE(sim.session(), oldSession);
    EXPECT_NE(sim.session(), 0);
    sim.execute(QStringLiteral("fire 1 00100113"));
    for (int i = 0; i < 2; ++i) {
        const auto reply = ask(1, frame::POLL, poll(1, oldSession));
        ASSERT_TRUE(reply);
        // Bytes 1 and 2 of every reply hold the panel's current session, after the type byte.
        EXPECT_EQ(readUint16(reply->payload, 1), sim.session()) << "every reply tells the session";
        const auto e = PanelEventRecord::decode(reply->payload, frame::REPLY_HEAD_BYTES);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->serial, 1);
        EXPECT_EQ(e->text, "00100113");
    }
    // Both polls named serial 1 of the old session, and neither removed the new fire.
    EXPECT_EQ(sim.eventsWaiting(), 1);
    // Named in the new session, serial 1 is acknowledged.
    const auto reply = ask(1, frame::POLL, poll(1));
    ASSERT_TRUE(reply);
    // Only the head comes back: serial 1 in the current session acknowledged the fire and nothing
    // is left.
    EXPECT_EQ(reply->payload.size(), frame::REPLY_HEAD_BYTES);
    EXPECT_EQ(sim.eventsWaiting(), 0);

    // Events not yet fetched at a restart stay, counted from 1 again.
    sim.execute(QStringLiteral("fault 1 00100112"));
    sim.execute(QStringLiteral("fault 1 00100113"));
    sim.execute(QStringLiteral("restart"));
    // Drain must acknowledge from 0 again, because the kept events were renumbered 1 and 2.
    lastSerial = 0;
    const auto kept = drain();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].serial, 1);
    EXPECT_EQ(kept[0].text, "00100112");
    EXPECT_EQ(kept[1].serial, 2);
    // `restart` takes no argument.
    EXPECT_EQ(sim.execute(QStringLiteral("restart now")).ok, false);
}

TEST_F(SimulatorProbe, ClearTellsEveryDeviceStillInACondition)
{
    // No database is loaded, so any id is accepted on any panel. The fault on 00100116 is
    // restored. The wildcard id "***00713" is accepted but does not appear among the conditions a
    // clear tells.
    for (const char* line : { "fire 1 00100112", "isolate 1 00100113", "fault 1 00100114", "start 1 00100115",
             "fault 1 00100116", "restore 1 00100116", "plant 1 00100117", "fire 1 ***00713", "fire 2 00200101" }) {
        ASSERT_TRUE(sim.execute(QString::fromLatin1(line)).ok) << line;
    }
    drain();
    EXPECT_EQ(sim.deviceConditions(1, QStringLiteral("00100112")), FACP_EVT_FIRE);
    // `deviceConditions` gives the condition's event code, or 0 when the device is in none.
    EXPECT_EQ(sim.deviceConditions(1, QStringLiteral("00100116")), 0) << "a restore ends the fault";

    using Told = std::vector<std::pair<qint32, QByteArray>>;
    // Sends CLEAR to panel 1 and gathers everything the following polls bring.
    const auto clear = [&] {
        const auto reply = ask(1, frame::CLEAR);
        EXPECT_TRUE(reply && reply->type == frame::ACK);
        Told told;
        for (const PanelEventRecord& e : drain())
            told.emplace_back(e.code, e.text);
        return told;
    };
    // What a clear tells, between its begin and its end.
    const auto bracket = [](Told inner) {
        inner.insert(inner.begin(), { FACP_EVT_CLEAR_BEGIN, "" });
        inner.emplace_back(FACP_EVT_CLEAR_END, "");
        return inner;
    };
    // Every device still in a condition, on panel 1 and panel 2 alike, told in the order shown.
    const Told all = bracket({
        { FACP_EVT_FIRE, "00100112" },
        { FACP_EVT_ISOLATE, "00100113" },
        { FACP_EVT_FAULT, "00100114" },
        { FACP_EVT_START, "00100115" },
        { FACP_EVT_PLANT, "00100117" },
        { FACP_EVT_FIRE, "00200101" },
    });
    EXPECT_EQ(clear(), all);
    // A second clear gives the same list, so a clear neither ends nor alters any condition.
    EXPECT_EQ(clear(), all) << "a clear changes nothing in the panel";

    // Isolation is told before the other conditions of the same device.
    ASSERT_TRUE(sim.execute(QStringLiteral("fire 1 00100113")).ok);
    drain();
    const Told afterFire = clear();
    // Entries 0 and 1 are the begin marker and the fire on 00100112.
    ASSERT_GE(afterFire.size(), 4u);
    // 00100112 is told first, then 00100113.
    EXPECT_EQ(afterFire[2], (std::pair<qint32, QByteArray>(FACP_EVT_ISOLATE, "00100113")));
    EXPECT_EQ(afterFire[3], (std::pair<qint32, QByteArray>(FACP_EVT_FIRE, "00100113")));

    // A reset of panel 1 ends its fires, faults and starts; isolations and
    // the other panel's fire stay. The operator's reset does the same.
    ASSERT_TRUE(ask(1, frame::RESET));
    drain();
    // After the RESET only the isolation and panel 2's fire are left; the plant on 00100117 is
    // gone as well.
    EXPECT_EQ(clear(), bracket({ { FACP_EVT_ISOLATE, "00100113" }, { FACP_EVT_FIRE, "00200101" } }));
    ASSERT_TRUE(sim.execute(QStringLiteral("reset 2")).ok);
    ASSERT_TRUE(sim.execute(QStringLiteral("release 1 00100113")).ok);
    drain();
    // Panel 2's reset ends its fire and the release ends the isolation, so the clear tells only
    // its brackets.
    EXPECT_EQ(clear(), bracket({}));

    // A device command the panel carries out counts as well.
    ASSERT_TRUE(ask(1, frame::SET_DEVICE_STATE, QByteArray("\x02") + "00100118"));
    drain();
    EXPECT_EQ(clear(), bracket({ { FACP_EVT_ISOLATE, "00100118" } }));
}

// The panel remembers its group isolations as it does a device's: a clear
// tells them again, first; a release or a wider isolation ends those it
// covers, a reset keeps them.
TEST_F(SimulatorProbe, ClearTellsTheGroupIsolationsFirst)
{
    // 0x201 and 0x202 are group isolations with patterns of '*' wildcards. 0x20 is a start and
    // must not be remembered. `groupIsolation` gives the stored code offset from FACP_EVT_ISOLATE,
    // or 0 when none is held.
    for (const char* line : { "event 1 0x201 0 003*****", "event 1 0x201 0 004*****", "event 1 0x202 0 ******13",
             "event 2 0x202 0 ***00213", "event 1 0x20 0 005*****", "isolate 1 00100113" }) {
        ASSERT_TRUE(sim.execute(QString::fromLatin1(line)).ok) << line;
    }
    drain();
    EXPECT_EQ(sim.groupIsolation(1, QStringLiteral("003*****")), FACP_EVT_ISOLATE + 1);
    EXPECT_EQ(sim.groupIsolation(1, QStringLiteral("005*****")), 0) << "a start isolates nothing";

    using Told = std::vector<std::pair<qint32, QByteArray>>;
    const auto clear = [&] {
        const auto reply = ask(1, frame::CLEAR);
        EXPECT_TRUE(reply && reply->type == frame::ACK);
        Told told;
        for (const PanelEventRecord& e : drain()) {
            if (e.code != FACP_EVT_CLEAR_BEGIN && e.code != FACP_EVT_CLEAR_END)
                told.emplace_back(e.code, e.text);
        }
        return told;
    };
    // Panel 1's groups come first, then panel 2's, and the isolation of the single device comes
    // last.
    EXPECT_EQ(clear(),
        (Told { { FACP_EVT_ISOLATE + 2, "******13" }, { FACP_EVT_ISOLATE + 1, "003*****" },
            { FACP_EVT_ISOLATE + 1, "004*****" }, { FACP_EVT_ISOLATE + 2, "***00213" },
            { FACP_EVT_ISOLATE, "00100113" } }));

    // The reset keeps every group. Then 0x401 releases 004*****, 0x402 on panel 2 releases its
    // pattern, and the whole-panel 0x200 replaces the rest. Only it and the device isolation
    // remain.
    ASSERT_TRUE(ask(1, frame::RESET));
    for (const char* line : { "event 1 0x401 0 004*****", "event 2 0x402 0 ******13", "event 1 0x200 0 ********" })
        ASSERT_TRUE(sim.execute(QString::fromLatin1(line)).ok) << line;
    drain();
    EXPECT_EQ(clear(), (Told { { FACP_EVT_ISOLATE, "********" }, { FACP_EVT_ISOLATE, "00100113" } }));
    ASSERT_TRUE(sim.execute(QStringLiteral("event 1 0x400 0 ********")).ok);
    drain();
    // Releasing the whole-panel group ends no device isolated on its own.
    EXPECT_EQ(clear(), (Told { { FACP_EVT_ISOLATE, "00100113" } }));
}

// The panels of a network (2 and 3 in the demo database) hold their group
// isolations as one: a group event of either acts on both panels' and on no
// other panel's, whatever its zones (panel 4 stands alone with a zone 4 of
// its own). The "held" command lists what they hold.
TEST_F(SimulatorProbe, ANetworksPanelsHoldTheirGroupIsolationsAsOne)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(loadDemoDatabase(dir));
    // Panel 4's own isolation, which no network event may touch.
    ASSERT_TRUE(sim.execute(QStringLiteral("event 4 0x201 0 004*****")).ok);

    const QString own = QStringLiteral("isolated 4 004***** 0x201");
    const struct {
        const char* line;
        QStringList held;
    } steps[] = {
        { "event 3 0x201 0 004*****", { "isolated 3 004***** 0x201", own } },
        { "event 2 0x401 0 004*****", { own } },
        { "event 2 0x200 0 ********", { "isolated 2 ******** 0x200", own } },
        { "event 3 0x200 0 ********", { "isolated 2 ******** 0x200", own } },
        { "event 3 0x201 0 009*****", { "isolated 2 ******** 0x200", "isolated 3 009***** 0x201", own } },
        { "event 3 0x400 0 ********", { own } },
        { "event 2 0x201 0 004*****", { "isolated 2 004***** 0x201", own } },
        { "event 3 0x401 0 004*****", { own } },
        { "event 1 0x400 0 ********", { own } },
        { "event 4 0x400 0 ********", {} },
    };
    // Each step lists what every panel holds after it, as "isolated ADDRESS PATTERN CODE". An
    // isolation made from either networked panel is listed under the one that raised it, and a
    // release from the other panel ends it. Panel 3's repeat of 2's whole-panel isolation leaves
    // it listed under 2. Panel 3's narrower 009***** is held beside the wider isolation, and the
    // whole release from 3 ends both.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        ASSERT_TRUE(sim.execute(QString::fromLatin1(step.line)).ok);
        EXPECT_EQ(sim.heldIsolations(), step.held);
    }

    // The groups, then the devices isolated on their own, by the ids their
    // events carry.
    const SimPanel* three = sim.panel(3);
    ASSERT_TRUE(three && !three->devices.isEmpty());
    const QString device = *three->devices.begin();
    ASSERT_TRUE(sim.execute(QStringLiteral("isolate 3 ") + device).ok);
    ASSERT_TRUE(sim.execute(QStringLiteral("event 3 0x201 0 005*****")).ok);
    const PanelSimulator::CommandResult held = sim.execute(QStringLiteral("held"));
    EXPECT_TRUE(held.ok);
    // Groups come first, then the device by its event id. The output ends with "held" and the
    // number of entries listed.
    EXPECT_EQ(held.output,
        QStringLiteral("isolated 3 005***** 0x201\nisolated 3 %1\nheld 2").arg(three->eventDeviceId(device)));
    // `held` takes no argument.
    EXPECT_FALSE(sim.execute(QStringLiteral("held 3")).ok);
}
