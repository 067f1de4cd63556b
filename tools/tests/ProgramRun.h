#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <functional>

// A built program run to its end as a user runs it from a shell.
struct ProgramOutcome {
    int status = -1; // -1: it did not start, crashed, or was still running after 120 s
    QByteArray out, err;
};

// Starts `path` in the process as it is set up, with `input` on its standard
// input and then the input's end (a program that asks for a password gets no
// more), and runs it to its end.
inline ProgramOutcome runToEnd(
    QProcess& process, const QString& path, const QStringList& arguments, const QByteArray& input = {})
{
    process.start(path, arguments);
    ProgramOutcome result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// What a program run in `folder` is given: the folder holds its registry
// stand-in, configuration and runtime folders, and it runs on Qt's
// offscreen platform.
inline QProcessEnvironment programEnvironment(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), QDir(folder).filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(folder).filePath(QStringLiteral("runtime")));
    return environment;
}

// Runs the program of the build's bin folder in `folder` (see
// programEnvironment), with what `adjust` changes of what it is given.
inline ProgramOutcome runProgram(const QString& program, const QStringList& arguments, const QString& folder,
    const QByteArray& input = {}, const std::function<void(QProcessEnvironment&)>& adjust = {})
{
    QProcess process;
    QProcessEnvironment environment = programEnvironment(folder);
    if (adjust)
        adjust(environment);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    return runToEnd(process, QDir(qortest::binDir()).filePath(program), arguments, input);
}
