// QorPanelSim: the panels behind one serial link, on a pseudo-terminal.
//
//   QorPanelSim --tty PATH [--db FILE] [--script FILE] [--input FIFO]
//
// PATH becomes a symbolic link to the pseudo-terminal's slave; point a
// link's serial port at it with QORFIRE_COM<n>=PATH. Commands are read from
// standard input, one per line, and after its end from the script ("help"
// lists them). With --input, commands written to the named pipe FIFO (made
// when absent) also run, at once, beside the script: its sleeps hold back
// only its own lines. The program runs until it is interrupted or
// terminated.

#include "ConsoleLine.h"
#include "EndSignals.h"
#include "FdChannel.h"
#include "PanelSimulator.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "PseudoTerminal.h"
#include "SimCommandQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor::facp;

namespace {

// Reads what the descriptor holds and appends its whole lines to lines.
// False at its end, or when reading failed.
bool readLines(int fd, QByteArray& pending, QStringList& lines)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        lines.append(QString::fromUtf8(pending.left(end)));
        pending.remove(0, end + 1);
    }
    return true;
}

// The named pipe typed commands come through, open for reading without
// waiting; the program holds its writing end too, so that a writer that
// comes and goes never ends it. -1, with a message, when it cannot be made.
int openCommandPipe(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 ? !S_ISFIFO(st.st_mode) : ::mkfifo(name.constData(), 0600) != 0) {
        qor::printLine(stderr, QStringLiteral("%1 is not a named pipe and cannot be made one").arg(path));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) < 0) {
        qor::printLine(stderr, QStringLiteral("cannot open the named pipe %1").arg(path));
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("QorPanelSim"),
        QStringLiteral("usage: QorPanelSim --tty PATH [--db FILE] [--script FILE] [--input FIFO]"),
        { QStringLiteral("home"), QStringLiteral("tty"), QStringLiteral("db"), QStringLiteral("script"),
            QStringLiteral("input") },
        {}, 0 };
    if (const std::optional<int> status = usage.endStatus(QCoreApplication::arguments()))
        return *status;
    const QStringList args = qor::initProgramFolder(QCoreApplication::arguments());
    const QString ttyPath = qor::optionValue(args, QStringLiteral("tty"));
    const QString dbPath = qor::optionValue(args, QStringLiteral("db"));
    const QString scriptPath = qor::optionValue(args, QStringLiteral("script"));
    const QString inputPath = qor::optionValue(args, QStringLiteral("input"));
    if (ttyPath.isEmpty()) {
        qor::printLine(stderr, QStringLiteral("QorPanelSim: --tty is needed"));
        qor::printLine(stderr, usage.usage);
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
        simulator, [](const QString& text) { qor::printLines(stdout, text); },
        [](const QString& text) { qor::printLine(stderr, text); });

    QByteArray pendingInput;
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
        // Started with no standard input at all: the script runs at once.
        commands.append(scriptLines);
    } else {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&, input] {
            QStringList lines;
            const bool more = readLines(STDIN_FILENO, pendingInput, lines);
            commands.append(lines);
            if (more)
                return;
            // End of standard input: the script follows.
            input->setEnabled(false);
            if (!pendingInput.isEmpty())
                commands.append(QString::fromUtf8(pendingInput));
            pendingInput.clear();
            commands.append(scriptLines);
        });
    }

    // Typed commands have a queue of their own: a sleep of the script does
    // not hold them back.
    SimCommandQueue typed(
        simulator, [](const QString& text) { qor::printLines(stdout, text); },
        [](const QString& text) { qor::printLine(stderr, text); });
    QByteArray pendingTyped;
    if (!inputPath.isEmpty()) {
        const int fd = openCommandPipe(inputPath);
        if (fd < 0)
            return 1;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&typed, &pendingTyped, fd] {
            QStringList lines;
            readLines(fd, pendingTyped, lines);
            typed.append(lines);
        });
    }

    qor::printLine(stdout, QStringLiteral("QorPanelSim on %1 (%2)").arg(terminal.linkPath(), terminal.slavePath()));
    const int code = app.exec();
    terminal.close();
    if (!inputPath.isEmpty())
        QFile::remove(inputPath);
    return code;
}
