/*
 * Implements IFacpLinkDriver over one serial channel. Handshakes, commands and polls are all
 * Requests: at most one is on the line (m_inFlight) and the rest wait in m_queue. send writes a
 * frame and starts the reply timer. A reply, a timeout or a line failure ends the request in
 * finishRequest, which turns the outcome into a result or an event and then sends the next
 * request. The poll timer drives polling and the reopening of a lost device. m_alive tells code
 * that has called a client whether the driver still exists.
 */
#include "FacpLinkDriver.h"

#include "FdChannel.h"
#include "SerialDevice.h"

#include <QElapsedTimer>

#include <algorithm>

namespace qor::facp {

namespace {

bool isDeviceIdChar(QChar c)
{
    // The only characters allowed in a device id are digits, '*' and '?'; SetPanelDeviceState also
    // requires exactly eight of them.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('?');
}

} // namespace

FacpLinkDriver::FacpLinkDriver()
    : FacpLinkDriver(Timing {})
{
}

FacpLinkDriver::FacpLinkDriver(Timing timing)
    : m_timing(std::move(timing))
    , m_alive(std::make_shared<bool>(true))
{
    // A Timing without a clock gets one that counts milliseconds since construction; notice and
    // reopen intervals are measured with it.
    if (!m_timing.clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_timing.clock = [started] { return started->elapsed(); };
    }
    m_pollTimer.setInterval(m_timing.pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { pollNow(); });
    // Single-shot: send starts it for each request and finishRequest stops it, so it fires only
    // for the request on the line.
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { expireReply(); });
}

FacpLinkDriver::~FacpLinkDriver()
{
    *m_alive = false;
    dropDevice();
}

// --- commands -------------------------------------------------------------

qint32 FacpLinkDriver::OpenLink(quint8 port, quint8 address, quint8 panelType, qint32 parameter, ResultCallback done)
{
    // Arguments are checked before the busy check, so bad arguments give 2 even while a link is
    // open.
    if (port == 0 || address == 0 || parameter < 0)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    if (m_state != State::Closed)
        return finishLater(done, CMD_RESULT_BUSY);
    m_port = port;
    m_address = address;
    m_panelType = panelType;
    m_parameter = parameter;
    // When the device cannot be opened, the state stays Closed and m_lineError holds the reason.
    if (!openDevice())
        return finishLater(done, CMD_RESULT_RS232_ERROR);
    m_state = State::Opening;
    m_lineLost = false;
    m_answering = false;
    m_moreEvents = false;
    m_pollNext = false;
    m_lastFailNotice.reset();
    m_lastReopenTry.reset();
    // A new session: the panel sends its oldest unacknowledged event again.
    m_lastSerial = 0;
    // Session 0 means that none is known yet, so takeSession accepts the first session it sees
    // without clearing m_lastSerial.
    m_session = 0;
    QByteArray payload;
    payload.append(char(panelType));
    appendInt32(payload, parameter);
    // done is moved into the request, so a copy is kept to report a failed send.
    const ResultCallback keep = done;
    if (!send({ Kind::Open, { address, 0, frame::HELLO, payload }, std::move(done) })) {
        m_state = State::Closed;
        dropDevice();
        return finishLater(keep, CMD_RESULT_RS232_ERROR);
    }
    return FACP_RESULT_PENDING;
}

qint32 FacpLinkDriver::CloseLink(quint8 port)
{
    if (m_state == State::Closed)
        return CMD_RESULT_SUCCESSFUL;
    // The port is compared only while a link is open; closing a closed link succeeds for any port.
    if (port != m_port)
        return CMD_RESULT_PARAM_INVALID;
    // Everything is moved out and the link fully closed before any result is scheduled.
    std::optional<Request> inFlight = std::move(m_inFlight);
    std::deque<Request> queued = std::move(m_queue);
    m_inFlight.reset();
    m_queue.clear();
    m_state = State::Closed;
    m_lineLost = false;
    m_answering = false;
    m_pollTimer.stop();
    m_replyTimer.stop();
    dropDevice();
    // Whoever waits for an answer learns that none will come.
    if (inFlight)
        finishLater(inFlight->done, CMD_RESULT_COM_ERROR);
    for (const Request& request : queued)
        finishLater(request.done, CMD_RESULT_COM_ERROR);
    return CMD_RESULT_SUCCESSFUL;
}

qint32 FacpLinkDriver::GetLinkState()
{
    return m_state == State::Closed ? LINK_STATE_CLOSED : LINK_STATE_OPEN;
}

qint32 FacpLinkDriver::ResetPanel(quint8 address, ResultCallback done)
{
    if (address == 0)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    return startCommand(Kind::Command, frame::RESET, address, {}, std::move(done));
}

qint32 FacpLinkDriver::MutePanel(quint8 address, ResultCallback done)
{
    if (address == 0)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    return startCommand(Kind::Command, frame::MUTE, address, {}, std::move(done));
}

qint32 FacpLinkDriver::ClearPanel(ResultCallback done)
{
    // ClearPanel takes no address; it uses the address the link was opened with.
    return startCommand(Kind::Command, frame::CLEAR, m_address, {}, std::move(done));
}

qint32 FacpLinkDriver::SetPanelTime(
    quint8 address, quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute, ResultCallback done)
{
    // Each field is checked on its own range; for example month 13 or minute 60 gives
    // PARAM_INVALID, and nothing is queued.
    if (address == 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    QByteArray payload;
    for (quint8 b : { year, month, day, hour, minute })
        payload.append(char(b));
    return startCommand(Kind::Command, frame::SET_TIME, address, payload, std::move(done));
}

qint32 FacpLinkDriver::SetPanelState(
    quint8 address, qint32 autoMode, qint32 manualMode, qint32 spurt, ResultCallback done)
{
    if (address == 0)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    // Flags come as automation booleans (true = -1): any non-zero is on.
    QByteArray payload;
    for (qint32 flag : { autoMode, manualMode, spurt })
        payload.append(char(flag != 0 ? 1 : 0));
    return startCommand(Kind::Command, frame::SET_STATE, address, payload, std::move(done));
}

qint32 FacpLinkDriver::SetPanelDeviceState(const QString& deviceId, qint32 state, ResultCallback done)
{
    // For example, "1234567*" passes, while "1234567" (seven characters) or "12345A78" fails. The
    // payload is the state byte followed by the id in Latin-1.
    bool idValid = deviceId.size() == 8;
    for (QChar c : deviceId)
        idValid = idValid && isDeviceIdChar(c);
    if (!idValid || state < DEVICE_COMMAND_START || state > DEVICE_COMMAND_RELEASE)
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    QByteArray payload;
    payload.append(char(state));
    payload.append(deviceId.toLatin1());
    return startCommand(Kind::Command, frame::SET_DEVICE_STATE, m_address, payload, std::move(done));
}

qint32 FacpLinkDriver::SendPanelCommand(quint8 address, qint32 command, qint32 parameter, ResultCallback done)
{
    if (address == 0 || (command != PANEL_COMMAND_START_SESSION && command != PANEL_COMMAND_LINK_TEST))
        return finishLater(done, CMD_RESULT_PARAM_INVALID);
    QByteArray payload;
    appendInt32(payload, command);
    appendInt32(payload, parameter);
    // Only LINK_TEST becomes a LinkTest request, whose outcome also raises COMM_OK or a failure
    // event; START_SESSION is an ordinary command.
    const Kind kind = command == PANEL_COMMAND_LINK_TEST ? Kind::LinkTest : Kind::Command;
    return startCommand(kind, frame::COMMAND, address, payload, std::move(done));
}

qint32 FacpLinkDriver::startCommand(
    Kind kind, quint8 type, quint8 address, const QByteArray& payload, ResultCallback done)
{
    // Checks run in this order: closed gives COM_ERROR, a handshake in progress gives BUSY, a lost
    // line gives RS232 error, and a full queue gives BUSY.
    if (m_state == State::Closed)
        return finishLater(done, CMD_RESULT_COM_ERROR);
    if (m_state == State::Opening)
        return finishLater(done, CMD_RESULT_BUSY);
    if (m_lineLost)
        return finishLater(done, CMD_RESULT_RS232_ERROR);
    // MaxQueuedCommands limits only the waiting requests, not the one on the line.
    if (m_queue.size() >= MaxQueuedCommands)
        return finishLater(done, CMD_RESULT_BUSY);
    // Commands of several clients (or a client and the monitors' clock
    // setting) go out one after the other, each answered by its own reply.
    m_queue.push_back({ kind, { address, 0, type, payload }, std::move(done) });
    if (m_inFlight)
        return FACP_RESULT_PENDING; // goes once the exchange on the line ends
    // On failure, sendQueuedCommand has already scheduled COM_ERROR for the request it took and
    // marked the line lost.
    if (!sendQueuedCommand())
        return CMD_RESULT_COM_ERROR;
    return FACP_RESULT_PENDING;
}

bool FacpLinkDriver::sendQueuedCommand()
{
    // The request leaves the queue before it is sent, so a failed write does not leave it to be
    // sent again.
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    const ResultCallback keep = request.done;
    if (send(std::move(request)))
        return true;
    finishLater(keep, CMD_RESULT_COM_ERROR);
    // loseLine also fails every other request still in the queue.
    loseLine();
    return false;
}

void FacpLinkDriver::failQueuedCommands(qint32 result)
{
    std::deque<Request> queued = std::move(m_queue);
    m_queue.clear();
    for (const Request& request : queued)
        finishLater(request.done, result);
}

qint64 FacpLinkDriver::now() const
{
    return m_timing.clock();
}

qint32 FacpLinkDriver::finishLater(const ResultCallback& done, qint32 result)
{
    if (done) {
        // Queued on this object: dropped if the driver goes first.
        QTimer::singleShot(0, this, [done, result] { done(result); });
    }
    return result;
}

// --- connection point -------------------------------------------------------

bool FacpLinkDriver::Advise(IFacpLinkDriverEvents* sink, quint32* cookie)
{
    if (!sink || !cookie)
        return false;
    *cookie = m_nextCookie++;
    m_sinks.emplace_back(*cookie, sink);
    return true;
}

bool FacpLinkDriver::Unadvise(quint32 cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == cookie) {
            m_sinks.erase(it);
            return true;
        }
    }
    return false;
}

bool FacpLinkDriver::raiseEvent(quint8 address, qint32 code, const QString& text, qint32 value)
{
    // The alive flag and a copy of the list are taken first, because a sink may unadvise, advise
    // or destroy the driver inside OnPanelEvent.
    const std::shared_ptr<bool> alive = m_alive;
    const auto sinks = m_sinks;
    for (const auto& [cookie, sink] : sinks) {
        // A sink unadvised by an earlier one in this round is left out.
        const bool stillAdvised
            = std::any_of(m_sinks.begin(), m_sinks.end(), [&](const auto& entry) { return entry.first == cookie; });
        if (!stillAdvised)
            continue;
        // m_port goes in the reserved argument.
        sink->OnPanelEvent(m_port, address, code, text, value);
        // False means that a sink destroyed the driver; every caller must then return without
        // touching members.
        if (!*alive)
            return false;
    }
    return true;
}

bool FacpLinkDriver::callDone(const ResultCallback& done, qint32 result)
{
    if (!done)
        return true;
    const std::shared_ptr<bool> alive = m_alive;
    // done may destroy the driver, so the flag is read through the local copy.
    done(result);
    return *alive;
}

bool FacpLinkDriver::linkAnswered(bool always)
{
    const bool was = m_answering;
    m_answering = true;
    m_lastFailNotice.reset();
    // COMM_OK is raised only when the panel starts answering again, unless always is set; a link
    // test reports every answer.
    if (was && !always)
        return true;
    return raiseEvent(m_address, FACP_EVT_COMM_OK, QString(), 0);
}

bool FacpLinkDriver::linkFailed(qint32 code, bool always)
{
    m_answering = false;
    // Polls come many times a second; the server counts failures at the
    // pace of one a second of silence, so a short glitch is not reported
    // as a lost panel.
    const qint64 t = now();
    // Example with noticeIntervalMs of 1000: failures at 0, 300 and 900 ms raise one event, and a
    // failure at 1000 ms raises the next.
    if (!always && m_lastFailNotice && t - *m_lastFailNotice < m_timing.noticeIntervalMs)
        return true;
    m_lastFailNotice = t;
    return raiseEvent(m_address, code, QString(), 0);
}

// --- the line -----------------------------------------------------------------

bool FacpLinkDriver::openDevice()
{
    // Any old channel is dropped first, so a reopen never leaves two channels in use.
    dropDevice();
    const int fd = SerialDevice::open(SerialDevice::pathOfPort(m_port), &m_lineError);
    if (fd < 0)
        return false;
    // The channel is released only through dropDevice, which schedules its deletion.
    m_channel = new FdChannel(fd);
    connect(m_channel, &FdChannel::received, this, [this](const QByteArray& bytes) { onReceived(bytes); });
    connect(m_channel, &FdChannel::failed, this, [this](const QString& reason) { onLineFailed(reason); });
    // Bytes of a partly read frame from the old channel must not be joined to the new channel's
    // bytes.
    m_decoder.clear();
    return true;
}

void FacpLinkDriver::dropDevice()
{
    if (m_channel) {
        // The channel may be inside its own notification: it goes later.
        m_channel->disconnect(this);
        m_channel->close();
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    m_decoder.clear();
}

void FacpLinkDriver::loseLine()
{
    dropDevice();
    // The link stays Open for GetLinkState while pollNow tries the device again; commands
    // meanwhile get RS232 error.
    m_lineLost = true;
    m_answering = false;
    m_moreEvents = false;
    m_pollNext = false;
    // Nothing waiting can go out on a lost line.
    failQueuedCommands(CMD_RESULT_COM_ERROR);
}

bool FacpLinkDriver::send(Request request)
{
    if (!m_channel)
        return false;
    // Each request gets a new sequence number, and handleFrame ignores replies with another
    // number, so a late answer to a request that timed out is never taken for the current one.
    request.frame.sequence = ++m_sequence;
    const QByteArray bytes = encodeFrame(request.frame);
    if (!m_channel->write(bytes)) {
        m_lineError = QStringLiteral("write failed");
        return false;
    }
    // A request is on the line only after a successful write; if the write fails, m_inFlight is
    // left as it was.
    m_inFlight = std::move(request);
    m_replyTimer.start(m_timing.replyTimeoutMs);
    return true;
}

void FacpLinkDriver::sendPoll()
{
    m_pollNext = false;
    QByteArray payload;
    // The last serial received acknowledges that event, so the panel can go on to the next one; 0
    // asks for the oldest event again.
    appendUint16(payload, m_lastSerial);
    // The acknowledgement holds only for the panel session it was received
    // in: a panel that started again counts from 1 again.
    appendUint16(payload, m_session);
    // A poll has no callback; a failed write counts as a lost line and as a failed poll.
    if (!send({ Kind::Poll, { m_address, 0, frame::POLL, payload }, {} })) {
        loseLine();
        linkFailed(FACP_EVT_COMM_ERROR);
    }
}

void FacpLinkDriver::pollNow()
{
    // The timer keeps running; ticks while closed, opening or during an exchange do nothing.
    if (m_state != State::Open || m_inFlight)
        return;
    if (m_lineLost) {
        // The device went away: try it again once a notice interval, with a
        // new handshake, and count each failure as a failed poll.
        const qint64 t = now();
        // Example: with noticeIntervalMs of 1000 and a tick every 250 ms, the device is tried on
        // every fourth tick.
        if (m_lastReopenTry && t - *m_lastReopenTry < m_timing.noticeIntervalMs)
            return;
        m_lastReopenTry = t;
        if (!openDevice()) {
            linkFailed(FACP_EVT_COMM_ERROR);
            return;
        }
        // Reset as in OpenLink, since the panel sees a new handshake.
        m_lastSerial = 0;
        m_session = 0;
        QByteArray payload;
        payload.append(char(m_panelType));
        appendInt32(payload, m_parameter);
        // Reopen has no callback; finishRequest clears m_lineLost when the handshake is accepted.
        if (!send({ Kind::Reopen, { m_address, 0, frame::HELLO, payload }, {} })) {
            dropDevice();
            linkFailed(FACP_EVT_COMM_ERROR);
        }
        return;
    }
    // A waiting command goes first unless m_pollNext asks for a poll before it.
    if (!m_queue.empty() && !m_pollNext) {
        sendQueuedCommand();
        return;
    }
    sendPoll();
}

void FacpLinkDriver::expireReply()
{
    // finishRequest needs a request on the line, so a timeout with nothing in flight is ignored.
    if (m_inFlight)
        finishRequest(Outcome::TimedOut);
}

void FacpLinkDriver::onReceived(const QByteArray& bytes)
{
    // One chunk of bytes may hold several frames; they are handled in turn, and the loop stops if
    // handling one destroyed the driver.
    const std::shared_ptr<bool> alive = m_alive;
    m_decoder.append(bytes);
    LinkFrame frame;
    for (;;) {
        const FrameDecoder::Result result = m_decoder.next(frame);
        if (result == FrameDecoder::Result::NeedMore)
            return;
        if (result == FrameDecoder::Result::Corrupt) {
            // A damaged frame while we wait is taken as the damaged answer;
            // otherwise it is noise.
            if (m_inFlight)
                finishRequest(Outcome::Garbled);
        } else {
            handleFrame(frame);
        }
        if (!*alive)
            return;
    }
}

void FacpLinkDriver::onLineFailed(const QString& reason)
{
    m_lineError = reason;
    // A failure after CloseLink only releases the channel, because no request is waiting.
    if (m_state == State::Closed) {
        dropDevice();
        return;
    }
    // During the handshake, the Open request ends as LineLost, which closes the link and gives
    // COM_ERROR; commands are refused while opening, so the queue is empty.
    if (m_state == State::Opening) {
        dropDevice();
        finishRequest(Outcome::LineLost);
        return;
    }
    // The one on the line is answered first, then those queued behind it.
    std::deque<Request> queued = std::move(m_queue);
    m_queue.clear();
    // The queue is moved out before loseLine, so its requests are scheduled only after the request
    // on the line has finished, and not at all if that finish destroyed the driver.
    loseLine();
    const std::shared_ptr<bool> alive = m_alive;
    if (m_inFlight)
        finishRequest(Outcome::LineLost);
    if (!*alive)
        return;
    for (const Request& request : queued)
        finishLater(request.done, CMD_RESULT_COM_ERROR);
}

void FacpLinkDriver::handleFrame(const LinkFrame& frame)
{
    // Nothing asked, or the answer to a request that already timed out.
    if (!m_inFlight || frame.sequence != m_inFlight->frame.sequence)
        return;
    const LinkFrame& request = m_inFlight->frame;
    // A reply matches only if it is an ACK or NAK from the addressed panel whose first payload
    // byte repeats the request's frame type; any other frame with this sequence ends the request
    // as Garbled.
    const bool matches = (frame.type == frame::ACK || frame.type == frame::NAK) && frame.address == request.address
        && frame.payload.size() >= frame::REPLY_HEAD_BYTES && quint8(frame.payload.at(0)) == request.type;
    if (!matches) {
        finishRequest(Outcome::Garbled);
        return;
    }
    // A refusal also carries the panel's session, so the session is taken before the NAK branch.
    takeSession(frame);
    if (frame.type == frame::NAK) {
        // The byte after the head is the panel's result code; a NAK without it gives 0, which
        // finishRequest turns into REPLY_ERROR.
        const qint32 code
            = frame.payload.size() > frame::REPLY_HEAD_BYTES ? quint8(frame.payload.at(frame::REPLY_HEAD_BYTES)) : 0;
        finishRequest(Outcome::Refused, code);
        return;
    }
    std::optional<PanelEventRecord> event;
    // Only a poll reply carries an event; extra bytes in a command's ACK are ignored. A poll reply
    // with extra bytes that do not decode as an event is Garbled.
    if (m_inFlight->kind == Kind::Poll && frame.payload.size() > frame::REPLY_HEAD_BYTES) {
        event = PanelEventRecord::decode(frame.payload, frame::REPLY_HEAD_BYTES);
        if (!event) {
            finishRequest(Outcome::Garbled);
            return;
        }
    }
    finishRequest(Outcome::Accepted, 0, std::move(event));
}

void FacpLinkDriver::takeSession(const LinkFrame& reply)
{
    const quint16 session = readUint16(reply.payload, 1);
    // Example: with session 7 known and a reply saying 8, m_lastSerial becomes 0, so the next poll
    // asks for the oldest event of session 8.
    if (m_session != 0 && session != m_session) {
        // The panel started again without the line dropping: its serials
        // begin at 1 again, so the last one received says nothing about
        // its new events, and none may be taken as received.
        m_lastSerial = 0;
    }
    m_session = session;
}

void FacpLinkDriver::finishRequest(Outcome outcome, qint32 panelResult, std::optional<PanelEventRecord> event)
{
    // The request is moved out and the timer stopped first, so callbacks below may start a new
    // request without it being overwritten.
    Request request = std::move(*m_inFlight);
    m_inFlight.reset();
    m_replyTimer.stop();

    // Only a timeout is reported as NO_REPLY; a refusal, a garbled reply or a lost line counts as
    // COMM_ERROR.
    const qint32 failedPollCode = outcome == Outcome::TimedOut ? FACP_EVT_NO_REPLY : FACP_EVT_COMM_ERROR;
    bool alive = true;
    switch (request.kind) {
    case Kind::Open:
        if (outcome == Outcome::Accepted) {
            // The state becomes Open before done runs, so the caller may send commands from inside
            // done.
            m_state = State::Open;
            m_pollTimer.start();
            // done may close the link or destroy the driver, which is why both are checked before
            // COMM_OK.
            alive = callDone(request.done, CMD_RESULT_SUCCESSFUL);
            // The first event of a link tells that the panel answers.
            if (alive && m_state == State::Open && !m_answering)
                alive = linkAnswered(false);
        } else {
            m_state = State::Closed;
            dropDevice();
            // A lost line gives COM_ERROR; a refusal, a garbled reply or a timeout gives
            // HANDSHAKE_FAILED.
            alive = callDone(
                request.done, outcome == Outcome::LineLost ? CMD_RESULT_COM_ERROR : CMD_RESULT_HANDSHAKE_FAILED);
        }
        break;
    case Kind::Reopen:
        if (outcome == Outcome::Accepted) {
            // Success lets commands and polls go out again; on failure the device is dropped again
            // and tried once more after the notice interval.
            m_lineLost = false;
            alive = linkAnswered(false);
        } else {
            dropDevice();
            alive = linkFailed(failedPollCode);
        }
        break;
    case Kind::Poll:
        if (outcome == Outcome::Accepted) {
            alive = linkAnswered(false);
            // An event in the reply means the panel may hold more, so continueAfterExchange polls
            // again at once.
            m_moreEvents = event.has_value();
            // A repeated serial is the same event sent again, so it is raised only once; serials
            // 4, 4, 5 raise two events.
            if (alive && event && event->serial != m_lastSerial) {
                m_lastSerial = event->serial;
                alive = raiseEvent(event->address, event->code, QString::fromUtf8(event->text), event->value);
            }
        } else {
            m_moreEvents = false;
            alive = linkFailed(failedPollCode);
        }
        break;
    case Kind::LinkTest:
        if (outcome == Outcome::Accepted) {
            // A link test raises COMM_OK on every answer and a failure event on every failure,
            // without waiting for the notice interval.
            alive = callDone(request.done, CMD_RESULT_SUCCESSFUL) && linkAnswered(true);
        } else {
            // Examples: a NAK with code 2 gives 2, while a NAK without a code or a garbled reply
            // gives REPLY_ERROR.
            const qint32 result = outcome == Outcome::TimedOut ? CMD_RESULT_REPLY_TIMEOUT
                : outcome == Outcome::LineLost                 ? CMD_RESULT_COM_ERROR
                : outcome == Outcome::Refused && panelResult   ? panelResult
                                                               : CMD_RESULT_REPLY_ERROR;
            alive = callDone(request.done, result) && linkFailed(failedPollCode, true);
        }
        break;
    case Kind::Command: {
        qint32 result = CMD_RESULT_SUCCESSFUL;
        switch (outcome) {
        case Outcome::Accepted:
            break;
        case Outcome::Refused:
            // The panel's own non-zero code becomes the result.
            result = panelResult != 0 ? panelResult : CMD_RESULT_REPLY_ERROR;
            break;
        case Outcome::Garbled:
            result = CMD_RESULT_REPLY_ERROR;
            break;
        case Outcome::TimedOut:
            result = CMD_RESULT_REPLY_TIMEOUT;
            break;
        case Outcome::LineLost:
            result = CMD_RESULT_COM_ERROR;
            break;
        }
        alive = callDone(request.done, result);
        break;
    }
    }
    // Between queued commands the panel is polled, so its events do not
    // wait behind a row of commands.
    if (request.kind == Kind::Command || request.kind == Kind::LinkTest)
        m_pollNext = !m_queue.empty();
    // Skipped when a callback destroyed the driver.
    if (alive)
        continueAfterExchange();
}

void FacpLinkDriver::continueAfterExchange()
{
    // Nothing follows while a request is on the line, while the link is not Open or while the line
    // is lost; the poll timer takes over then.
    if (m_inFlight || m_state != State::Open || m_lineLost)
        return;
    if (!m_queue.empty() && !m_pollNext) {
        sendQueuedCommand();
        return;
    }
    if (m_moreEvents || m_pollNext) {
        // The panel has more to tell: ask again at once rather than at the
        // next tick, so a burst of events is not spread over many seconds.
        m_moreEvents = false;
        sendPoll();
    }
}

} // namespace qor::facp
