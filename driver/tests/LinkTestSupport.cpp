/*
 * Test helpers for the driver tests. A sink records each event, noting whether it came from inside
 * a driver call and whether it arrived on the main thread. A result holder is filled by a
 * command's callback. A simulated line serves a PanelSimulator on a pseudo-terminal and points the
 * port's QORFIRE_COM variable at that terminal's link.
 */
#include "LinkTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace linktest {

bool g_insideDriverCall = false;

void RecordingSink::OnPanelEvent(qint32 reserved, quint8 address, qint32 code, const QString& text, qint32 value)
{
    ReceivedEvent e { reserved, address, code, text, value, g_insideDriverCall,
        QThread::currentThread() == QCoreApplication::instance()->thread() };
    events.push_back(e);
    if (onEvent)
        onEvent(e);
}

qor::facp::IFacpLinkDriver::ResultCallback Result::callback()
{
    return [this](qint32 result) {
        value = result;
        insideDriverCall = g_insideDriverCall;
        ++calls;
    };
}

SimulatedLine::SimulatedLine(int port)
    : m_port(port)
{
    // Set at construction, before open, so the variable names this line's link even while the
    // terminal is closed.
    qputenv(QByteArray("QORFIRE_COM") + QByteArray::number(port), linkPath().toLocal8Bit());
}

SimulatedLine::~SimulatedLine()
{
    close();
    qunsetenv((QByteArray("QORFIRE_COM") + QByteArray::number(m_port)).constData());
}

QString SimulatedLine::linkPath() const
{
    return m_dir.filePath(QStringLiteral("com%1").arg(m_port));
}

bool SimulatedLine::open(QString* error)
{
    m_terminal = std::make_unique<qor::facp::PseudoTerminal>();
    if (!m_terminal->open(linkPath(), error))
        return false;
    qor::facp::FdChannel* channel = m_terminal->channel();
    channel->setZeroReadIsHangup(false);
    sim.setWriter([channel](const QByteArray& bytes) { channel->write(bytes); });
    // The channel is the connection's context object, so the connection ends when the terminal and
    // its channel are destroyed.
    QObject::connect(
        channel, &qor::facp::FdChannel::received, channel, [this](const QByteArray& bytes) { sim.receive(bytes); });
    return true;
}

void SimulatedLine::close()
{
    // The writer is cleared before the terminal goes, so the simulator never writes through a
    // destroyed channel.
    sim.setWriter({});
    m_terminal.reset();
}

void SimulatedLine::command(const QString& line)
{
    const auto result = sim.execute(line);
    // The failing line and the simulator's message are both printed with the test failure.
    EXPECT_TRUE(result.ok) << line.toStdString() << ": " << result.output.toStdString();
}

} // namespace linktest
