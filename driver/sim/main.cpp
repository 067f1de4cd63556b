// QorPanelSim: the panels behind one serial link, on a pseudo-terminal.
//
//   QorPanelSim --tty PATH [--db FILE] [--script FILE]
//
// PATH becomes a symbolic link to the pseudo-terminal's slave; point a
// link's serial port at it with QORFIRE_COM<n>=PATH. Commands are read from
// standard input, one per line, and after its end from the script ("help"
// lists them). The program runs until it is interrupted or terminated.

#include "ConsoleLine.h"
#include "EndSignals.h"
#include "FdChannel.h"
#include "PanelSimulator.h"
#include "ProgramFolder.h"
#include "PseudoTerminal.h"
#include "SimCommandQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace qor::facp;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = qor::initProgramFolder(QCoreApplication::arguments());
    const QString ttyPath = qor::optionValue(args, QStringLiteral("tty"));
    const QString dbPath = qor::optionValue(args, QStringLiteral("db"));
    const QString scriptPath = qor::optionValue(args, QStringLiteral("script"));
    if (ttyPath.isEmpty()) {
        qor::printLine(stderr, QStringLiteral("usage: QorPanelSim --tty PATH [--db FILE] [--script FILE]"));
        return 2;
    }

    PanelSimulator simulator;
    QString error;
    if (!dbPath.isEmpty() && !simulator.loadDatabase(dbPath, &error)) {
        qor::printLine(stderr, error);
        return 1;
    }
    QStringList scriptLines;
    if (!scriptPath.isEmpty()) {
        QFile script(scriptPath);
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qor::printLine(stderr, QStringLiteral("cannot read the script %1").arg(scriptPath));
            return 1;
        }
        scriptLines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    }

    PseudoTerminal terminal;
    if (!terminal.open(ttyPath, &error)) {
        qor::printLine(stderr, error);
        return 1;
    }
    FdChannel* line = terminal.channel();
    // Nobody may have the slave open yet; that is no hang-up.
    line->setZeroReadIsHangup(false);
    simulator.setWriter([line](const QByteArray& bytes) { line->write(bytes); });
    simulator.setLogger([](const QString& text) { qor::printLine(stdout, QStringLiteral("< ") + text); });
    QObject::connect(
        line, &FdChannel::received, &app, [&simulator](const QByteArray& bytes) { simulator.receive(bytes); });
    QObject::connect(line, &FdChannel::failed, &app, [](const QString& reason) {
        qor::printLine(stderr, QStringLiteral("pseudo-terminal failed: ") + reason);
        QCoreApplication::exit(1);
    });

    // Signals end the event loop, so the link is removed on the way out.
    qor::catchEndSignals(&app, [] { QCoreApplication::quit(); });

    SimCommandQueue commands(
        simulator, [](const QString& text) { qor::printLine(stdout, text); },
        [](const QString& text) { qor::printLine(stderr, text); });

    QByteArray pendingInput;
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
        // Started with no standard input at all: the script runs at once.
        commands.append(scriptLines);
    } else {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&, input] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                pendingInput.append(buffer, n);
                QStringList lines;
                qsizetype end;
                while ((end = pendingInput.indexOf('\n')) >= 0) {
                    lines.append(QString::fromUtf8(pendingInput.left(end)));
                    pendingInput.remove(0, end + 1);
                }
                commands.append(lines);
                return;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                return;
            // End of standard input: the script follows.
            input->setEnabled(false);
            if (!pendingInput.isEmpty())
                commands.append(QString::fromUtf8(pendingInput));
            pendingInput.clear();
            commands.append(scriptLines);
        });
    }

    qor::printLine(stdout, QStringLiteral("QorPanelSim on %1 (%2)").arg(terminal.linkPath(), terminal.slavePath()));
    const int code = app.exec();
    terminal.close();
    return code;
}
