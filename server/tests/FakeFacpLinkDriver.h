#pragma once

// A panel-link driver for tests of the server core: it records every call,
// answers each command with the result the test chose, and raises the
// events the test asks for on its advised sinks.
//
// Results behave as the real driver's: a command returns
// FACP_RESULT_PENDING and its `done` is called later from the event loop
// with the final result (results["OpenLink"] etc., 0 when not set). With
// holdResults the results wait until completePending(), so a test can look
// at the state in between. OpenLink makes GetLinkState open at once and
// closed again when its final result is not 0; CloseLink closes, and a
// command still waiting then gets CMD_RESULT_COM_ERROR. Destroying the
// driver drops the callbacks it has not called. A test that needs a
// different result per call of the same method lists them in
// resultQueue; with oneAtATime the fake, like the real driver, refuses a
// command while another is outstanding with CMD_RESULT_BUSY.
//
// Typical use: the core's m_driverFactory makes fakes and the test keeps
// their addresses (the core owns them):
//   core.m_driverFactory = [&](QString*) {
//       auto d = std::make_unique<FakeFacpLinkDriver>();
//       made.push_back(d.get());
//       return d;
//   };
//   made[0]->results["OpenLink"] = 3;
//   made[0]->raise(1, FACP_EVT_FIRE, "00100112");

#include "FacpDriverCodes.h"
#include "IFacpLinkDriver.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qortest {

class FakeFacpLinkDriver : public qor::facp::IFacpLinkDriver
{
public:
    // One call: method name, its numeric arguments in order, and its text
    // argument (SetPanelDeviceState's device id).
    struct Call {
        QString method;
        std::vector<qint64> args;
        QString text;
    };

    // Final result per method name; 0 when not set. For CloseLink it is
    // the value CloseLink returns.
    std::map<QString, qint32> results;
    // Final results taken in call order, ahead of `results`.
    std::deque<qint32> resultQueue;
    // A command while another is outstanding returns CMD_RESULT_BUSY at
    // once and its `done` gets the same later, as with the real driver.
    bool oneAtATime = false;
    // Every final result handed to a `done`, in order (busy ones included).
    std::vector<qint32> completed;
    // Keep results until completePending().
    bool holdResults = false;
    // What GetLinkState answers (OpenLink and CloseLink change it).
    qint32 linkState = qor::facp::LINK_STATE_CLOSED;
    // Advise refuses (a driver whose events cannot be received).
    bool adviseFails = false;
    // Port number passed as the first value of every raised event.
    qint32 port = 1;
    // Every call in order (GetLinkState included).
    std::vector<Call> calls;
    // Called from the destructor, with the driver still whole (a test
    // looks at the calls of a driver that its owner released).
    std::function<void(const FakeFacpLinkDriver&)> onDestroyed;

    FakeFacpLinkDriver() = default;
    ~FakeFacpLinkDriver() override
    {
        if (onDestroyed)
            onDestroyed(*this);
    }

    qint32 ResetPanel(quint8 address, ResultCallback done = {}) override
    {
        return command(QStringLiteral("ResetPanel"), { address }, {}, std::move(done));
    }
    qint32 OpenLink(quint8 port, quint8 address, quint8 panelType, qint32 parameter, ResultCallback done = {}) override
    {
        linkState = qor::facp::LINK_STATE_OPEN;
        return command(QStringLiteral("OpenLink"), { port, address, panelType, parameter }, {}, std::move(done));
    }
    qint32 SetPanelDeviceState(const QString& deviceId, qint32 state, ResultCallback done = {}) override
    {
        return command(QStringLiteral("SetPanelDeviceState"), { state }, deviceId, std::move(done));
    }
    qint32 SetPanelState(
        quint8 address, qint32 autoMode, qint32 manualMode, qint32 spurt, ResultCallback done = {}) override
    {
        return command(QStringLiteral("SetPanelState"), { address, autoMode, manualMode, spurt }, {}, std::move(done));
    }
    qint32 SetPanelTime(quint8 address, quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute,
        ResultCallback done = {}) override
    {
        return command(
            QStringLiteral("SetPanelTime"), { address, year, month, day, hour, minute }, {}, std::move(done));
    }
    qint32 CloseLink(quint8 port) override
    {
        calls.push_back({ QStringLiteral("CloseLink"), { port }, {} });
        linkState = qor::facp::LINK_STATE_CLOSED;
        // What was still waiting fails as on a closed line.
        for (Pending& p : m_pending)
            p.result = qor::facp::CMD_RESULT_COM_ERROR;
        for (Pending& p : m_scheduled)
            p.result = qor::facp::CMD_RESULT_COM_ERROR;
        return resultFor(QStringLiteral("CloseLink"));
    }
    qint32 SendPanelCommand(quint8 address, qint32 command_, qint32 parameter, ResultCallback done = {}) override
    {
        return command(QStringLiteral("SendPanelCommand"), { address, command_, parameter }, {}, std::move(done));
    }
    qint32 GetLinkState() override
    {
        calls.push_back({ QStringLiteral("GetLinkState"), {}, {} });
        return linkState;
    }
    qint32 MutePanel(quint8 address, ResultCallback done = {}) override
    {
        return command(QStringLiteral("MutePanel"), { address }, {}, std::move(done));
    }
    qint32 ClearPanel(ResultCallback done = {}) override
    {
        return command(QStringLiteral("ClearPanel"), {}, {}, std::move(done));
    }

    bool Advise(qor::facp::IFacpLinkDriverEvents* sink, quint32* cookie) override
    {
        if (adviseFails || !sink || !cookie)
            return false;
        *cookie = ++m_lastCookie;
        m_sinks.emplace_back(*cookie, sink);
        return true;
    }
    bool Unadvise(quint32 cookie) override
    {
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->first == cookie) {
                m_sinks.erase(it);
                return true;
            }
        }
        return false;
    }

    // Raises OnPanelEvent on every advised sink, as the driver does from
    // its line's notifications.
    void raise(quint8 address, qint32 code, const QString& text = {}, qint32 value = 0)
    {
        const auto sinks = m_sinks;
        for (const auto& [cookie, sink] : sinks)
            sink->OnPanelEvent(port, address, code, text, value);
    }

    // Calls `done` of every command held when it is called, with its
    // result, in call order; commands that those callbacks make stay held.
    // Returns how many were completed.
    int completePending()
    {
        int count = 0;
        for (std::size_t n = m_pending.size(); n > 0 && !m_pending.empty(); --n) {
            Pending p = std::move(m_pending.front());
            m_pending.pop_front();
            finish(p);
            ++count;
        }
        return count;
    }

    std::size_t sinkCount() const { return m_sinks.size(); }
    std::size_t pendingCount() const { return m_pending.size() + m_scheduled.size(); }
    int count(const QString& method) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.method == method ? 1 : 0;
        return n;
    }
    // The last call of the method, or null.
    const Call* last(const QString& method) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->method == method)
                return &*it;
        }
        return nullptr;
    }

private:
    struct Pending {
        QString method;
        qint32 result;
        ResultCallback done;
    };

    qint32 resultFor(const QString& method) const
    {
        const auto found = results.find(method);
        return found == results.end() ? qor::facp::CMD_RESULT_SUCCESSFUL : found->second;
    }

    qint32 command(const QString& method, std::vector<qint64> args, const QString& text, ResultCallback done)
    {
        calls.push_back({ method, std::move(args), text });
        if (oneAtATime && pendingCount() > 0) {
            QMetaObject::invokeMethod(
                &m_context,
                [this, done = std::move(done)] {
                    completed.push_back(qor::facp::CMD_RESULT_BUSY);
                    if (done)
                        done(qor::facp::CMD_RESULT_BUSY);
                },
                Qt::QueuedConnection);
            return qor::facp::CMD_RESULT_BUSY;
        }
        qint32 result = resultFor(method);
        if (!resultQueue.empty()) {
            result = resultQueue.front();
            resultQueue.pop_front();
        }
        Pending p { method, result, std::move(done) };
        if (holdResults) {
            m_pending.push_back(std::move(p));
        } else {
            m_scheduled.push_back(std::move(p));
            // Later, from the event loop; dropped with m_context.
            QMetaObject::invokeMethod(
                &m_context,
                [this] {
                    if (m_scheduled.empty())
                        return;
                    Pending next = std::move(m_scheduled.front());
                    m_scheduled.pop_front();
                    finish(next);
                },
                Qt::QueuedConnection);
        }
        return qor::facp::FACP_RESULT_PENDING;
    }

    void finish(Pending& p)
    {
        if (p.method == QLatin1String("OpenLink") && p.result != qor::facp::CMD_RESULT_SUCCESSFUL)
            linkState = qor::facp::LINK_STATE_CLOSED;
        completed.push_back(p.result);
        if (p.done)
            p.done(p.result);
    }

    std::vector<std::pair<quint32, qor::facp::IFacpLinkDriverEvents*>> m_sinks;
    quint32 m_lastCookie = 0;
    std::deque<Pending> m_pending;
    std::deque<Pending> m_scheduled;
    QObject m_context;
};

} // namespace qortest
