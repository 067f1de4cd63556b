#pragma once

#include "FrameDecoder.h"
#include "IFacpLinkDriver.h"
#include "PanelEventRecord.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qor::facp {

class FdChannel;

// The panel-link driver: one serial line, our framed protocol (see
// driver/PROTOCOL.md), polling, reply timeouts and the event connection
// point. Everything runs on the creating thread's event loop.
class FacpLinkDriver final : public QObject, public IFacpLinkDriver
{
public:
    struct Timing {
        // Polls follow each other this closely, so a panel's event reaches
        // the server within a few tens of milliseconds.
        int pollIntervalMs = 20;
        int replyTimeoutMs = 500;
        // Failed polls are reported at most this often (one notice per
        // second of silence, as the link notices of the server count them),
        // and a lost line is tried again at this pace.
        int noticeIntervalMs = 1000;
        // Milliseconds of a monotonic clock; tests give their own.
        std::function<qint64()> clock;
    };

    // Commands wait in a queue while another is on the line; past this
    // many waiting, a command is refused as busy.
    static constexpr std::size_t MaxQueuedCommands = 64;

    FacpLinkDriver();
    explicit FacpLinkDriver(Timing timing);
    ~FacpLinkDriver() override;

    qint32 ResetPanel(quint8 address, ResultCallback done = {}) override;
    qint32 OpenLink(quint8 port, quint8 address, quint8 panelType, qint32 parameter, ResultCallback done = {}) override;
    qint32 SetPanelDeviceState(const QString& deviceId, qint32 state, ResultCallback done = {}) override;
    qint32 SetPanelState(
        quint8 address, qint32 autoMode, qint32 manualMode, qint32 spurt, ResultCallback done = {}) override;
    qint32 SetPanelTime(quint8 address, quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute,
        ResultCallback done = {}) override;
    qint32 CloseLink(quint8 port) override;
    qint32 SendPanelCommand(quint8 address, qint32 command, qint32 parameter, ResultCallback done = {}) override;
    qint32 GetLinkState() override;
    qint32 MutePanel(quint8 address, ResultCallback done = {}) override;
    qint32 ClearPanel(ResultCallback done = {}) override;
    bool Advise(IFacpLinkDriverEvents* sink, quint32* cookie) override;
    bool Unadvise(quint32 cookie) override;

    // What the poll timer and the reply timer do when they run out. Public
    // so that a test can step the link without waiting for the clock.
    void pollNow();
    void expireReply();

    bool requestOutstanding() const { return m_inFlight.has_value(); }
    std::size_t commandsQueued() const { return m_queue.size(); }
    // The restart count the panel last told (0 before the first answer).
    quint16 panelSession() const { return m_session; }
    // The link is open but its device failed; polls try to open it again.
    bool isLineLost() const { return m_lineLost; }
    // Why the serial device last failed to open or was lost.
    QString lineError() const { return m_lineError; }

private:
    enum class State { Closed, Opening, Open };
    enum class Kind { Open, Reopen, Poll, LinkTest, Command };
    enum class Outcome { Accepted, Refused, Garbled, TimedOut, LineLost };
    struct Request {
        Kind kind;
        LinkFrame frame;
        ResultCallback done;
    };

    qint32 startCommand(Kind kind, quint8 type, quint8 address, const QByteArray& payload, ResultCallback done);
    qint32 finishLater(const ResultCallback& done, qint32 result);
    bool send(Request request);
    void sendPoll();
    // Sends the first queued command; false when the line failed.
    bool sendQueuedCommand();
    void failQueuedCommands(qint32 result);
    qint64 now() const;
    // Takes the panel's session number of a reply: a new one means the
    // panel started again and counts its events from 1 again.
    void takeSession(const LinkFrame& reply);
    bool openDevice();
    void dropDevice();
    void loseLine();
    void onReceived(const QByteArray& bytes);
    void onLineFailed(const QString& reason);
    void handleFrame(const LinkFrame& frame);
    void finishRequest(Outcome outcome, qint32 panelResult = 0, std::optional<PanelEventRecord> event = {});
    void continueAfterExchange();
    // Each gives false when the driver was destroyed by the callee.
    bool callDone(const ResultCallback& done, qint32 result);
    bool raiseEvent(quint8 address, qint32 code, const QString& text, qint32 value);
    bool linkAnswered(bool always);
    // A failed poll's notice, at most one per notice interval unless
    // `always` (a link test reports every time).
    bool linkFailed(qint32 code, bool always = false);

    Timing m_timing;
    std::shared_ptr<bool> m_alive;
    State m_state = State::Closed;
    bool m_lineLost = false;
    bool m_answering = false;
    bool m_moreEvents = false;
    quint8 m_port = 0;
    quint8 m_address = 0;
    quint8 m_panelType = 0;
    qint32 m_parameter = 0;
    quint8 m_sequence = 0;
    quint16 m_lastSerial = 0;
    quint16 m_session = 0;
    bool m_pollNext = false;
    std::optional<qint64> m_lastFailNotice;
    std::optional<qint64> m_lastReopenTry;
    QString m_lineError;
    FdChannel* m_channel = nullptr;
    FrameDecoder m_decoder;
    std::optional<Request> m_inFlight;
    std::deque<Request> m_queue;
    QTimer m_pollTimer;
    QTimer m_replyTimer;
    std::vector<std::pair<quint32, IFacpLinkDriverEvents*>> m_sinks;
    quint32 m_nextCookie = 1;
};

} // namespace qor::facp
