#pragma once

#include "FacpLinkDriver.h"
#include "FdChannel.h"
#include "IFacpLinkDriver.h"
#include "PanelSimulator.h"
#include "PseudoTerminal.h"

#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace linktest {

struct ReceivedEvent {
    qint32 reserved = 0;
    int address = 0;
    qint32 code = 0;
    QString text;
    qint32 value = 0;
    bool insideDriverCall = false;
    bool onMainThread = false;

    bool operator==(const ReceivedEvent& o) const
    {
        return address == o.address && code == o.code && text == o.text && value == o.value;
    }
};

inline void PrintTo(const ReceivedEvent& e, std::ostream* os)
{
    *os << "{address " << e.address << ", code 0x" << std::hex << e.code << std::dec << ", text \""
        << e.text.toStdString() << "\", value " << e.value << "}";
}

// Poll and reply timers far out (a test steps them with pollNow and
// expireReply) and the driver's clock read from `clockMs`.
inline qor::facp::FacpLinkDriver::Timing steppedTiming(const qint64* clockMs)
{
    qor::facp::FacpLinkDriver::Timing timing;
    timing.pollIntervalMs = 3600 * 1000;
    timing.replyTimeoutMs = 3600 * 1000;
    timing.clock = [clockMs] { return *clockMs; };
    return timing;
}

// Set while a test is inside a call into the driver, so that a callback or
// an event can tell whether it was raised from inside that call.
extern bool g_insideDriverCall;

template <typename F> auto callDriver(F f)
{
    g_insideDriverCall = true;
    auto result = f();
    g_insideDriverCall = false;
    return result;
}

class RecordingSink : public qor::facp::IFacpLinkDriverEvents
{
public:
    void OnPanelEvent(qint32 reserved, quint8 address, qint32 code, const QString& text, qint32 value) override;
    std::vector<ReceivedEvent> events;
    std::function<void(const ReceivedEvent&)> onEvent;
};

// The result a command's callback delivered, and whether it came from
// inside the call.
struct Result {
    std::optional<qint32> value;
    bool insideDriverCall = false;
    int calls = 0;
    qor::facp::IFacpLinkDriver::ResultCallback callback();
};

// A simulated panel link in this process: the simulator on the master side
// of a pseudo-terminal whose slave is the device of serial port `port`
// (QORFIRE_COM<port> points at a link in a temporary folder).
class SimulatedLine
{
public:
    explicit SimulatedLine(int port);
    ~SimulatedLine();

    bool open(QString* error = nullptr);
    void close();
    QString linkPath() const;

    qor::facp::PanelSimulator sim;
    // Runs a simulator command; the test fails when it is refused.
    void command(const QString& line);

private:
    int m_port;
    QTemporaryDir m_dir;
    std::unique_ptr<qor::facp::PseudoTerminal> m_terminal;
};

} // namespace linktest
