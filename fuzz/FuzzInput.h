#pragma once

// What the fuzz targets share: how a target gives up on a mismatch, and how
// an input becomes the file a reader opens.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qor::fuzz {

// Says which target found what, and aborts so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* target, const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "%s: %s %s\n", target, what, qPrintable(detail));
    std::abort();
}

// Writes the input to a file called `name` in a folder kept for the run and
// returns its path.
inline QString inputFile(const char* target, const QString& name, const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail(target, "no temporary folder");
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(target, "cannot write", path);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace qor::fuzz
