// soundgen: writes the monitoring client's alarm sounds into a data folder.
//   soundgen <Data folder>   writes Fire.wav, Fire1.wav, Supervise.wav,
//                            Fault.wav and Fault1.wav
#include "AlarmTones.h"
#include "ConsoleLine.h"
#include "ProgramOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

// Creates the tone files in the folder given on the command line. If endStatus yields a status,
// main returns it before anything is written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("soundgen"),
        QStringLiteral(
            "usage: soundgen DATA_FOLDER   (writes Fire.wav, Fire1.wav, Supervise.wav, Fault.wav and Fault1.wav)"),
        {}, {}, 1 };
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    // Drops the program's own name, so that exactly one folder is left to check.
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        qor::printLine(stderr, usage.usage);
        return 2;
    }
    // The folder is not created here, so it must already exist.
    const QDir dir(args.first());
    for (const auto& tone : qor::soundgen::alarmTones()) {
        const QString name = QString::fromLatin1(tone.file);
        QFile file(dir.filePath(name));
        // The whole file is built in memory before it is written. Opening with WriteOnly replaces
        // an existing file.
        const QByteArray bytes = qor::soundgen::waveFile(qor::soundgen::toneSamples(name));
        // The first open failure or short write ends the run with status 1, and files written
        // before it are kept.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
