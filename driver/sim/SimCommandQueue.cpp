/*
 * Hands command lines to the PanelSimulator one at a time and in order. A command that reports a
 * sleep starts the single-shot timer, which stops the loop; the timer's timeout calls run again,
 * and lines appended in the meantime wait in the list.
 */
#include "SimCommandQueue.h"

#include "PanelSimulator.h"

namespace qor::facp {

SimCommandQueue::SimCommandQueue(PanelSimulator& simulator, Printer output, Printer errors)
    : m_simulator(simulator)
    , m_output(std::move(output))
    , m_errors(std::move(errors))
{
    m_sleep.setSingleShot(true);
    connect(&m_sleep, &QTimer::timeout, this, [this] { run(); });
}

void SimCommandQueue::append(const QStringList& lines)
{
    m_lines.append(lines);
    if (!m_sleep.isActive())
        run();
}

void SimCommandQueue::run()
{
    // Stops re-entry: if the simulator or a printer appends lines while one runs, append calls run
    // again and returns here, and the outer loop picks the new lines up.
    if (m_running)
        return;
    m_running = true;
    while (!m_lines.isEmpty() && !m_sleep.isActive()) {
        const QString line = m_lines.takeFirst();
        const PanelSimulator::CommandResult result = m_simulator.execute(line);
        if (!result.ok) {
            ++m_failures;
            if (m_errors)
                m_errors(result.output);
        } else if (!result.output.isEmpty() && m_output) {
            m_output(result.output);
        }
        if (result.sleepMs > 0)
            m_sleep.start(result.sleepMs);
    }
    m_running = false;
}

} // namespace qor::facp
