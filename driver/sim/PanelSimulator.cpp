/*
 * Simulates the panels behind one link. receive() feeds bytes to the frame decoder, and
 * handleRequest() answers each whole request through the writer. Events raised by requests or by
 * operator commands in execute() wait in m_events with serial numbers until a poll acknowledges
 * the front one. queueEvent() keeps m_conditions and m_groupIsolations in step with each event
 * through trackEvent(), and a clear request replays them between its begin and end events.
 * Scripted answers in m_answers and the silent flag let a test make a request go unanswered,
 * arrive damaged or be refused.
 */
#include "PanelSimulator.h"

#include "FacpDriverCodes.h"
#include "SimPanelDatabase.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace qor::facp {

namespace {

// Pairs a request frame type with the word used for it in the log and by the answer command.
struct RequestName {
    quint8 type;
    const char* name;
};
constexpr RequestName REQUEST_NAMES[] = {
    { frame::HELLO, "open" },
    { frame::POLL, "poll" },
    { frame::RESET, "reset" },
    { frame::MUTE, "mute" },
    { frame::CLEAR, "clear" },
    { frame::SET_TIME, "time" },
    { frame::SET_STATE, "state" },
    { frame::SET_DEVICE_STATE, "device" },
    { frame::COMMAND, "command" },
};

// Gives the word for a known type, else the type as two hex digits (type 10 gives "0x0a");
// isRequestName accepts no such name, so m_answers never holds a scripted answer for an unknown
// type.
QString requestName(quint8 type)
{
    for (const RequestName& r : REQUEST_NAMES) {
        if (r.type == type)
            return QLatin1String(r.name);
    }
    return QStringLiteral("0x%1").arg(type, 2, 16, QLatin1Char('0'));
}

bool isRequestName(const QString& name)
{
    for (const RequestName& r : REQUEST_NAMES) {
        if (name == QLatin1String(r.name))
            return true;
    }
    return false;
}

struct DeviceWord {
    const char* word;
    qint32 code;
};
// Operator verbs that raise a device event, with the event code each raises.
constexpr DeviceWord DEVICE_WORDS[] = {
    { "fire", FACP_EVT_FIRE },
    { "fault", FACP_EVT_FAULT },
    { "plant", FACP_EVT_PLANT },
    { "start", FACP_EVT_START },
    { "stop", FACP_EVT_STOP },
    { "isolate", FACP_EVT_ISOLATE },
    { "release", FACP_EVT_RELEASE },
    { "restore", FACP_EVT_RESTORE },
};

struct PanelWord {
    const char* word;
    qint32 code;
};
// Operator verbs that raise a panel-level event carrying no device id.
constexpr PanelWord PANEL_WORDS[] = {
    { "reset", FACP_EVT_RESET },
    { "mute", FACP_EVT_MUTE },
    { "silence", FACP_EVT_SILENCE },
    { "evacuate", FACP_EVT_EVACUATE },
};

// Device-command states and the event that stands for each in the panel's
// conditions.
constexpr qint32 DEVICE_STATE_EVENTS[] = { FACP_EVT_START, FACP_EVT_STOP, FACP_EVT_ISOLATE, FACP_EVT_RELEASE };

// Base 0 lets the text be decimal, 0x hex or leading-0 octal: "0x10" gives 16 and "010" gives 8.
// When the text is no number or lies outside low..high inclusive, the function fails and leaves
// *out untouched.
bool parseNumber(const QString& text, qint64 low, qint64 high, qint64* out)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 0);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// A failed command with its message and no pause.
PanelSimulator::CommandResult failure(const QString& text)
{
    return { false, text, 0 };
}

} // namespace

// The conditions a panel remembers of a device, and the order in which a
// clear tells them again: isolation first, so that the centre's record
// drops its reset mark before a fire on it is told.
constexpr qint32 CONDITION_ORDER[]
    = { FACP_EVT_ISOLATE, FACP_EVT_FIRE, FACP_EVT_PLANT, FACP_EVT_FAULT, FACP_EVT_START };
// The mask of bits trackEvent takes from single and combined device codes; it covers the same
// codes as CONDITION_ORDER.
constexpr qint32 CONDITION_BITS = FACP_EVT_ISOLATE | FACP_EVT_FIRE | FACP_EVT_PLANT | FACP_EVT_FAULT | FACP_EVT_START;

// The first session is drawn from 1 to 0xFFFF, never 0. The group rule counts a panel as networked
// only when it exists and has net set.
PanelSimulator::PanelSimulator()
    : m_session(quint16(QRandomGenerator::global()->bounded(1, 0x10000)))
    , m_groupRule([this](int address) {
        const SimPanel* p = panel(address);
        return p && p->net;
    })
{
}

// On failure the panels and the mode stay as they were. On success the loaded panels replace any
// created so far, and from then on findPanel never creates a panel.
bool PanelSimulator::loadDatabase(const QString& file, QString* error)
{
    auto panels = SimPanelDatabase::load(file, error);
    if (!panels)
        return false;
    m_panels = std::move(*panels);
    m_fromDatabase = true;
    return true;
}

const SimPanel* PanelSimulator::panel(int address) const
{
    const auto it = m_panels.find(address);
    return it == m_panels.end() ? nullptr : &it->second;
}

// Unlike panel(), this may create a panel. Without a database, an address from 1 to 255 that has
// not been seen before gets a default panel whose controller id equals its address. Address 0 and
// addresses above 255 never get one.
SimPanel* PanelSimulator::findPanel(int address)
{
    const auto it = m_panels.find(address);
    if (it != m_panels.end())
        return &it->second;
    if (m_fromDatabase || address < 1 || address > 255)
        return nullptr;
    // Without a database every address has a panel of the default type.
    SimPanel created;
    created.address = address;
    created.controllerId = address;
    return &m_panels.emplace(address, created).first->second;
}

// Without a database any id is accepted. With one, an id matches if it is a local device id of
// some panel, or, for a networked panel, the id eventDeviceId makes of one of its local ids. Every
// panel is searched, not only the one addressed.
bool PanelSimulator::knowsDevice(const QString& id) const
{
    if (!m_fromDatabase)
        return true;
    for (const auto& [address, p] : m_panels) {
        if (p.devices.contains(id))
            return true;
        // Clients name devices of networked panels by network-wide zones.
        if (p.net) {
            for (const QString& local : p.devices) {
                if (p.eventDeviceId(local) == id)
                    return true;
            }
        }
    }
    return false;
}

void PanelSimulator::log(const QString& line)
{
    if (m_logger)
        m_logger(line);
}

// The session wraps from 0xFFFF to 1, skipping 0. Waiting events are renumbered 1, 2, 3 in queue
// order, and m_nextSerial continues after them: with three events waiting, the next event gets
// serial 4.
void PanelSimulator::restart()
{
    m_session = m_session == 0xFFFF ? 1 : quint16(m_session + 1);
    m_nextSerial = 1;
    for (PanelEventRecord& event : m_events) {
        event.serial = m_nextSerial;
        m_nextSerial = quint16(m_nextSerial + 1);
    }
}

qint32 PanelSimulator::deviceConditions(int address, const QString& deviceId) const
{
    const auto it = m_conditions.find({ address, deviceId });
    return it == m_conditions.end() ? 0 : it->second;
}

qint32 PanelSimulator::groupIsolation(int address, const QString& pattern) const
{
    const auto it = m_groupIsolations.find({ address, pattern });
    return it == m_groupIsolations.end() ? 0 : it->second;
}

// Groups come first, in map order by address and then pattern, with the code in hex without
// leading zeros. Devices follow in the same order, listing only those whose conditions include the
// isolate bit.
QStringList PanelSimulator::heldIsolations() const
{
    QStringList held;
    for (const auto& [group, code] : m_groupIsolations)
        held << QStringLiteral("isolated %1 %2 0x%3").arg(group.first).arg(group.second).arg(code, 0, 16);
    for (const auto& [device, conditions] : m_conditions) {
        if (conditions & FACP_EVT_ISOLATE)
            held << QStringLiteral("isolated %1 %2").arg(device.first).arg(device.second);
    }
    return held;
}

// Only codes the group rule counts as isolating or releasing are kept. Apply gets the held groups,
// this event, and groupOf, which turns a map entry into the rule's Group of address, pattern and
// code. When Apply returns end() and the code isolates, the group is recorded under this address
// and pattern.
void PanelSimulator::trackGroup(int address, qint32 code, const QString& pattern)
{
    using Rule = qor::proto::GroupIsolationRule;
    if (!Rule::Isolates(code) && !Rule::Releases(code))
        return;
    const auto groupOf = [](const auto& held) {
        return Rule::Group { held.first.first, held.first.second, held.second };
    };
    if (m_groupRule.Apply(m_groupIsolations, { address, pattern, code }, groupOf) == m_groupIsolations.end()
        && Rule::Isolates(code))
        m_groupIsolations[{ address, pattern }] = code;
}

// The order of checks matters. A reset clears conditions whatever its text. A text containing '*'
// goes to group tracking. Only after those two checks do empty texts and texts containing '?'
// count as having no device.
void PanelSimulator::trackEvent(int address, qint32 code, const QString& text)
{
    if (code == FACP_EVT_RESET) {
        resetConditions(address);
        return;
    }
    // Panel-level ids ("*") isolate groups; events without a device change
    // nothing.
    if (text.contains(QLatin1Char('*'))) {
        trackGroup(address, code, text);
        return;
    }
    // This returns before the map lookup below, which would otherwise create an entry for a device
    // that has none.
    if (text.isEmpty() || text.contains(QLatin1Char('?')))
        return;
    // operator[] inserts a zero entry for a new device; the check at the end erases it again if
    // the event leaves it at 0.
    qint32& conditions = m_conditions[{ address, text }];
    switch (code) {
    case FACP_EVT_STOP:
        conditions &= ~FACP_EVT_START;
        break;
    case FACP_EVT_RESTORE:
        conditions &= ~(FACP_EVT_FAULT | FACP_EVT_PLANT);
        break;
    // The two codes after RELEASE clear the isolate bit just as RELEASE does, and ISOLATE + 1 and
    // ISOLATE + 2 set it.
    case FACP_EVT_RELEASE:
    case FACP_EVT_RELEASE + 1:
    case FACP_EVT_RELEASE + 2:
        conditions &= ~FACP_EVT_ISOLATE;
        break;
    case FACP_EVT_ISOLATE + 1:
    case FACP_EVT_ISOLATE + 2:
        conditions |= FACP_EVT_ISOLATE;
        break;
    // A code with no bits outside 0x3F0 is taken as a device code, and its bits within
    // CONDITION_BITS are added. Any other code, such as ISOLATE itself, leaves the conditions
    // unchanged here.
    default:
        // Single and combined device codes: the bits they set.
        if ((code & ~0x3F0) == 0)
            conditions |= code & CONDITION_BITS;
        break;
    }
    // An event that leaves a device in no condition does not keep an entry for it, so the replay
    // and the held list see only devices still in some condition.
    if (conditions == 0)
        m_conditions.erase({ address, text });
}

// Every entry of the reset address is cut down to its isolate bit. When that panel is networked,
// so is every entry of any other networked panel. Entries left at 0 are erased, and group
// isolations are not touched.
void PanelSimulator::resetConditions(int address)
{
    // Panels of a network are reset together, as the centre resets them.
    const SimPanel* reset = panel(address);
    const bool networked = reset && reset->net;
    for (auto it = m_conditions.begin(); it != m_conditions.end();) {
        const SimPanel* owner = panel(it->first.first);
        const bool affected = it->first.first == address || (networked && owner && owner->net);
        if (affected)
            it->second &= FACP_EVT_ISOLATE;
        // Erase-or-advance keeps the iterator valid. It also drops zero entries of panels the
        // reset did not affect.
        it = it->second == 0 ? m_conditions.erase(it) : std::next(it);
    }
}

// Events are queued with track false, so replaying a condition does not feed it back into the
// tracking it came from.
void PanelSimulator::queueConditions()
{
    // The group isolations first, as the isolations of a device come first;
    // a reset keeps them, as it keeps those of single devices.
    for (const auto& [group, code] : m_groupIsolations)
        queueEvent(group.first, code, 0, group.second, false);
    for (const auto& [device, conditions] : m_conditions) {
        // Each device yields one event for each condition it holds, in CONDITION_ORDER: a device
        // that is isolated and in fire gives ISOLATE and then FIRE.
        for (qint32 condition : CONDITION_ORDER) {
            if (conditions & condition)
                queueEvent(device.first, condition, 0, device.second, false);
        }
    }
}

// Tracking runs before queueing, so the conditions already show the event by the time a poll
// fetches it. The address is cut to 8 bits and the text is stored as UTF-8.
void PanelSimulator::queueEvent(int address, qint32 code, qint32 value, const QString& text, bool track)
{
    if (track)
        trackEvent(address, code, text);
    PanelEventRecord event;
    event.serial = m_nextSerial;
    event.address = quint8(address);
    event.code = code;
    event.value = value;
    event.text = text.toUtf8();
    m_events.push_back(event);
    // Serial 0 means "nothing received yet" to the driver.
    m_nextSerial = m_nextSerial == 0xFFFF ? 1 : quint16(m_nextSerial + 1);
}

// --- the line ---------------------------------------------------------------

void PanelSimulator::receive(const QByteArray& bytes)
{
    m_decoder.append(bytes);
    LinkFrame request;
    // Any split of the byte stream works: the decoder buffers partial frames. The loop handles
    // every complete frame now available, skipping damaged ones, until the decoder needs more
    // bytes.
    for (;;) {
        const FrameDecoder::Result result = m_decoder.next(request);
        if (result == FrameDecoder::Result::NeedMore)
            return;
        if (result == FrameDecoder::Result::Corrupt) {
            // A panel does not answer what it cannot read.
            log(QStringLiteral("damaged request ignored"));
            continue;
        }
        handleRequest(request);
    }
}

// Each answer echoes the request's address and sequence. Its payload starts with the request type
// and the session, followed by any extra bytes: a NAK adds one result code, and a poll's ACK adds
// the front event.
void PanelSimulator::reply(const LinkFrame& request, quint8 type, const QByteArray& extra)
{
    QByteArray payload(1, char(request.type));
    appendUint16(payload, m_session);
    LinkFrame answer { request.address, request.sequence, type, payload + extra };
    if (m_writer)
        m_writer(encodeFrame(answer));
}

// Checks run in a fixed order: the silent flag, then the panel, then a scripted answer, then the
// request's own rules. Requests that go unanswered are still counted in m_requests.
void PanelSimulator::handleRequest(const LinkFrame& request)
{
    ++m_requests;
    const QString name = requestName(request.type);
    if (m_silent) {
        log(QStringLiteral("%1 %2: silent, no answer").arg(name).arg(request.address));
        return;
    }
    // Without a database this also creates the panel, so a request to a new address from 1 to 255
    // brings it into being.
    SimPanel* target = findPanel(request.address);
    if (!target) {
        log(QStringLiteral("%1 %2: no such panel, no answer").arg(name).arg(request.address));
        return;
    }
    // A scripted answer of 0 is kept as no entry, so value() gives 0 and the request takes the
    // normal path.
    const int told = m_answers.value(name, 0);
    if (told == CMD_RESULT_REPLY_TIMEOUT) {
        log(QStringLiteral("%1 %2: told to stay silent").arg(name).arg(request.address));
        return;
    }
    if (told == CMD_RESULT_REPLY_ERROR) {
        // Builds the same frame reply() would send for an empty ACK, then damages it before
        // writing.
        QByteArray payload(1, char(request.type));
        appendUint16(payload, m_session);
        QByteArray bytes = encodeFrame({ request.address, request.sequence, frame::ACK, payload });
        // Flipping the last bit before ETX always breaks the CRC or the
        // escape, so the driver sees a damaged answer.
        bytes[bytes.size() - 2] = char(bytes.at(bytes.size() - 2) ^ 0x01);
        log(QStringLiteral("%1 %2: damaged answer").arg(name).arg(request.address));
        if (m_writer)
            m_writer(bytes);
        return;
    }
    // Any other scripted code, from 1 to 255 as the answer command allows, goes back as the single
    // result byte of a NAK.
    if (told != 0) {
        log(QStringLiteral("%1 %2: refused with %3").arg(name).arg(request.address).arg(told));
        reply(request, frame::NAK, QByteArray(1, char(told)));
        return;
    }

    const QByteArray& p = request.payload;
    // Both helpers log and then answer. The cases below return their void result, so each case
    // sends at most one answer.
    auto refuse = [&](const QString& why) {
        log(QStringLiteral("%1 %2: refused, %3").arg(name).arg(request.address).arg(why));
        reply(request, frame::NAK, QByteArray(1, char(CMD_RESULT_PARAM_INVALID)));
    };
    auto accept = [&](const QString& what) {
        log(QStringLiteral("%1 %2: accepted%3").arg(name).arg(request.address).arg(what));
        reply(request, frame::ACK, {});
    };

    switch (request.type) {
    // The handshake makes the addressed panel the linked one, which panelCommand uses as its
    // default address. The five bytes, a type byte and a 32-bit parameter, are only logged.
    case frame::HELLO:
        if (p.size() != 5)
            return refuse(QStringLiteral("bad handshake"));
        m_linkAddress = request.address;
        return accept(QStringLiteral(", panel type %1, parameter %2").arg(quint8(p.at(0))).arg(readInt32(p, 1)));
    case frame::POLL: {
        if (p.size() != 4)
            return refuse(QStringLiteral("bad poll"));
        // The poll carries the serial it acknowledges and the session that serial was counted in.
        // The front event is dropped only when both match and the serial is not 0. Then the new
        // front event is sent, if there is one, so an unacknowledged event is sent again on every
        // poll. Example: front serial 7, poll (7, this session): event 7 goes, and event 8 is
        // sent.
        const quint16 acknowledged = readUint16(p, 0);
        // An acknowledgement of another session names a serial of before a
        // restart: it says nothing about the events counted since.
        const bool sameSession = readUint16(p, 2) == m_session;
        if (!m_events.empty() && sameSession && acknowledged != 0 && m_events.front().serial == acknowledged)
            m_events.pop_front();
        reply(request, frame::ACK, m_events.empty() ? QByteArray() : m_events.front().encode());
        return;
    }
    // A reset or mute the centre asked for is told by the centre itself:
    // the panel carries it out and reports only those done at its keys, or
    // every operator would see and log each one twice.
    case frame::RESET:
        // Answered before the conditions change. The reset queues no event of its own.
        accept({});
        return resetConditions(request.address);
    case frame::MUTE:
        return accept({});
    case frame::CLEAR:
        // Every device still in a condition is told again between the two
        // clear events; the centre keeps what is told and lets go of what
        // is not, so a clear never makes it forget an alarm, and it is no
        // reset: nothing in the panel changes.
        accept({});
        queueEvent(request.address, FACP_EVT_CLEAR_BEGIN, 0, {}, false);
        queueConditions();
        return queueEvent(request.address, FACP_EVT_CLEAR_END, 0, {}, false);
    case frame::SET_TIME:
        if (p.size() != 5)
            return refuse(QStringLiteral("bad time"));
        return accept(QStringLiteral(", %1-%2-%3 %4:%5")
                          .arg(2000 + quint8(p.at(0)))
                          .arg(quint8(p.at(1)), 2, 10, QLatin1Char('0'))
                          .arg(quint8(p.at(2)), 2, 10, QLatin1Char('0'))
                          .arg(quint8(p.at(3)), 2, 10, QLatin1Char('0'))
                          .arg(quint8(p.at(4)), 2, 10, QLatin1Char('0')));
    case frame::SET_STATE: {
        if (p.size() != 3)
            return refuse(QStringLiteral("bad state"));
        // Only the low three bits come from the three payload bytes, and any nonzero byte sets its
        // bit; the higher bits stay. Example: state 0x10 with payload 01 00 05 becomes 0x15.
        quint8 state = target->state & ~0x07;
        for (int bit = 0; bit < 3; ++bit) {
            if (p.at(bit))
                state |= quint8(1 << bit);
        }
        target->state = state;
        accept(QStringLiteral(", state 0x%1").arg(state, 2, 16, QLatin1Char('0')));
        return queueEvent(request.address, FACP_EVT_STATE, state, {});
    }
    case frame::SET_DEVICE_STATE: {
        // One state byte from 0 to 3, which indexes DEVICE_STATE_EVENTS, followed by eight bytes
        // of device id read as Latin-1.
        if (p.size() != 9 || quint8(p.at(0)) > 3)
            return refuse(QStringLiteral("bad device command"));
        const QString id = QString::fromLatin1(p.mid(1));
        if (!knowsDevice(id))
            return refuse(QStringLiteral("no device %1").arg(id));
        // Carried out, and told by the centre that asked for it, as a reset
        // or mute is: a device event from the panel as well would reach
        // every operator and the log twice.
        accept(QStringLiteral(", device %1 state %2").arg(id).arg(quint8(p.at(0))));
        // The event is only tracked, not queued: the device's conditions change, but no event goes
        // out.
        return trackEvent(request.address, DEVICE_STATE_EVENTS[quint8(p.at(0))], id);
    }
    case frame::COMMAND: {
        if (p.size() != 8)
            return refuse(QStringLiteral("bad command"));
        const qint32 command = readInt32(p, 0);
        // Starting a session reports the panel's current state byte as an event. The second four
        // bytes of the payload are not read.
        if (command == PANEL_COMMAND_START_SESSION) {
            accept(QStringLiteral(", session started"));
            return queueEvent(request.address, FACP_EVT_STATE, target->state, {});
        }
        if (command == PANEL_COMMAND_LINK_TEST)
            return accept(QStringLiteral(", link test"));
        return refuse(QStringLiteral("unknown command %1").arg(command));
    }
    default:
        return refuse(QStringLiteral("unknown request"));
    }
}

// --- operator commands ------------------------------------------------------------

QString PanelSimulator::helpText()
{
    return QStringLiteral("event ADDRESS CODE VALUE [TEXT]   raise any event as it stands (numbers may be 0x..)\n"
                          "fire|fault|plant|start|stop|isolate|release|restore ADDRESS DEVICEID\n"
                          "                                  raise a device event (DEVICEID: the panel's own id)\n"
                          "reset|mute|silence|evacuate [ADDRESS]\n"
                          "                                  raise a panel event (default: the linked panel)\n"
                          "state ADDRESS BYTE                set the panel's state byte and report it\n"
                          "silent on|off                     stop or resume answering the driver\n"
                          "restart                           start the panel again without closing the line\n"
                          "                                  (new session number, serials from 1)\n"
                          "answer COMMAND CODE               answer a request with a result code: 0 accept,\n"
                          "                                  5 damaged answer, 6 no answer, other codes refuse\n"
                          "                                  (COMMAND: open poll reset mute clear time state\n"
                          "                                  device command)\n"
                          "held                              list the isolations the panels hold: the groups\n"
                          "                                  (ADDRESS PATTERN CODE), then the devices\n"
                          "                                  (ADDRESS DEVICEID)\n"
                          "sleep MS                          pause the commands that follow\n"
                          "help                              this text");
}

// Blank lines and lines starting with # do nothing and succeed. Verbs are matched ignoring case,
// and arguments are taken as typed; the first branch that matches handles the line.
PanelSimulator::CommandResult PanelSimulator::execute(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return {};
    const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
    const QString verb = words.at(0).toLower();

    if (verb == QLatin1String("help"))
        return { true, helpText(), 0 };
    if (verb == QLatin1String("event")) {
        qint64 address = 0, code = 0, value = 0;
        // Address 0 is accepted here, and the panel is not looked up. VALUE may go up to
        // UINT32_MAX and is kept as its 32-bit pattern, so 0xFFFFFFFF is queued and shown as -1.
        if (words.size() < 4 || !parseNumber(words.at(1), 0, 255, &address)
            || !parseNumber(words.at(2), INT32_MIN, INT32_MAX, &code)
            || !parseNumber(words.at(3), INT32_MIN, UINT32_MAX, &value))
            return failure(QStringLiteral("usage: event ADDRESS CODE VALUE [TEXT]"));
        // The text is the rest of the line as typed, inner blanks kept.
        QString text;
        if (words.size() > 4) {
            // Removes the verb, the three numbers and the blanks after them from the trimmed line,
            // so "event 1 5 0 zone  A" keeps "zone  A" with both blanks.
            static const QRegularExpression head(QStringLiteral("^\\s*(\\S+\\s+){4}"));
            text = line.trimmed().remove(head);
        }
        queueEvent(int(address), qint32(code), qint32(quint32(value)), text);
        return { true,
            QStringLiteral("event %1 %2 %3 %4").arg(address).arg(code).arg(qint32(quint32(value))).arg(text).trimmed(),
            0 };
    }
    for (const DeviceWord& d : DEVICE_WORDS) {
        if (verb == QLatin1String(d.word))
            return deviceCommand(d.code, words);
    }
    for (const PanelWord& w : PANEL_WORDS) {
        if (verb == QLatin1String(w.word))
            return panelCommand(w.code, words);
    }
    if (verb == QLatin1String("state")) {
        qint64 address = 0, state = 0;
        if (words.size() != 3 || !parseNumber(words.at(1), 1, 255, &address)
            || !parseNumber(words.at(2), 0, 255, &state))
            return failure(QStringLiteral("usage: state ADDRESS BYTE"));
        // The whole byte is set here, unlike a SET_STATE request, which changes only the low three
        // bits.
        SimPanel* target = findPanel(int(address));
        if (!target)
            return failure(QStringLiteral("no panel %1").arg(address));
        target->state = quint8(state);
        queueEvent(int(address), FACP_EVT_STATE, qint32(state), {});
        return { true, QStringLiteral("state %1 0x%2").arg(address).arg(state, 2, 16, QLatin1Char('0')), 0 };
    }
    if (verb == QLatin1String("restart")) {
        if (words.size() != 1)
            return failure(QStringLiteral("usage: restart"));
        restart();
        return { true, QStringLiteral("restarted, session %1").arg(m_session), 0 };
    }
    if (verb == QLatin1String("silent")) {
        if (words.size() != 2 || (words.at(1) != QLatin1String("on") && words.at(1) != QLatin1String("off")))
            return failure(QStringLiteral("usage: silent on|off"));
        m_silent = words.at(1) == QLatin1String("on");
        return { true, m_silent ? QStringLiteral("silent") : QStringLiteral("answering"), 0 };
    }
    if (verb == QLatin1String("answer")) {
        qint64 code = 0;
        if (words.size() != 3 || !isRequestName(words.at(1).toLower()) || !parseNumber(words.at(2), 0, 255, &code))
            return failure(QStringLiteral("usage: answer open|poll|reset|mute|clear|time|state|device|command CODE"));
        // Code 0 removes the entry, which handleRequest treats as answering normally. Names are
        // stored lower-case, matching the words requestName gives.
        if (code == 0)
            m_answers.remove(words.at(1).toLower());
        else
            m_answers.insert(words.at(1).toLower(), int(code));
        return { true, QStringLiteral("answer %1 %2").arg(words.at(1).toLower()).arg(code), 0 };
    }
    if (verb == QLatin1String("held")) {
        if (words.size() != 1)
            return failure(QStringLiteral("usage: held"));
        const QStringList held = heldIsolations();
        // The listing ends with a count line, which reads "held 0" when nothing is held.
        return { true, (held + QStringList { QStringLiteral("held %1").arg(held.size()) }).join(QLatin1Char('\n')), 0 };
    }
    if (verb == QLatin1String("sleep")) {
        qint64 ms = 0;
        if (words.size() != 2 || !parseNumber(words.at(1), 0, 24 * 3600 * 1000, &ms))
            return failure(QStringLiteral("usage: sleep MS"));
        // sleep only reports its pause in sleepMs; the caller does the waiting.
        return { true, QString(), int(ms) };
    }
    return failure(QStringLiteral("unknown command: %1 (try help)").arg(words.at(0)));
}

// With a database, the id must be one of that panel's own local ids. The event carries the id that
// eventDeviceId gives for it, and that id is also the one tracked and echoed back.
PanelSimulator::CommandResult PanelSimulator::deviceCommand(qint32 code, const QStringList& words)
{
    qint64 address = 0;
    if (words.size() != 3 || !parseNumber(words.at(1), 1, 255, &address))
        return failure(QStringLiteral("usage: %1 ADDRESS DEVICEID").arg(words.at(0).toLower()));
    const SimPanel* source = findPanel(int(address));
    if (!source)
        return failure(QStringLiteral("no panel %1").arg(address));
    const QString id = words.at(2);
    if (m_fromDatabase && !source->devices.contains(id))
        return failure(QStringLiteral("panel %1 has no device %2").arg(address).arg(id));
    const QString sent = source->eventDeviceId(id);
    queueEvent(int(address), code, 0, sent);
    return { true, QStringLiteral("%1 %2 %3").arg(words.at(0).toLower()).arg(address).arg(sent), 0 };
}

PanelSimulator::CommandResult PanelSimulator::panelCommand(qint32 code, const QStringList& words)
{
    // The address defaults to the panel the last handshake named, or to 1 before any handshake.
    // When no address is typed, parseNumber is never called and the default stands.
    qint64 address = m_linkAddress > 0 ? m_linkAddress : 1;
    if (words.size() > 2 || (words.size() == 2 && !parseNumber(words.at(1), 1, 255, &address)))
        return failure(QStringLiteral("usage: %1 [ADDRESS]").arg(words.at(0).toLower()));
    if (!findPanel(int(address)))
        return failure(QStringLiteral("no panel %1").arg(address));
    queueEvent(int(address), code, 0, {});
    return { true, QStringLiteral("%1 %2").arg(words.at(0).toLower()).arg(address), 0 };
}

} // namespace qor::facp
