#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qor::facp {

class PanelSimulator;

// Runs the simulator's command lines one after the other, from the event
// loop: a "sleep" holds back the lines after it. Output and errors of each
// command go to the printers.
class SimCommandQueue : public QObject
{
public:
    using Printer = std::function<void(const QString& text)>;

    SimCommandQueue(PanelSimulator& simulator, Printer output, Printer errors);

    void append(const QStringList& lines);
    void append(const QString& line) { append(QStringList { line }); }
    int pending() const { return int(m_lines.size()); }
    bool sleeping() const { return m_sleep.isActive(); }
    // Lines that failed so far.
    int failures() const { return m_failures; }

    // Runs lines until one sleeps or none is left. Also what the sleep timer
    // does when it runs out.
    void run();

private:
    PanelSimulator& m_simulator;
    Printer m_output;
    Printer m_errors;
    QStringList m_lines;
    QTimer m_sleep;
    int m_failures = 0;
    bool m_running = false;
};

} // namespace qor::facp
