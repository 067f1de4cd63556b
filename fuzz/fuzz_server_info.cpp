// Feeds arbitrary bytes to the reader of the server's configuration file.
//
// Checks, aborting on a mismatch:
// - a refusal gives its reason and leaves the object as it was;
// - what was read, written again, reads back and writes the same bytes.
#include "CFireServerInfo.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz_server_info: %s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The object reads its default passwords from the registry stand-in; an
    // empty one of its own keeps the user's settings out of the run.
    static QTemporaryDir registry;
    if (!registry.isValid())
        fail("no temporary folder for the registry");
    qputenv("QORFIRE_REGISTRY_DIR", registry.path().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    CFireServerInfo info;
    const QByteArray before = info.Serialize();
    QString error;
    if (!info.Deserialize(bytes, &error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        if (info.Serialize() != before)
            fail("a refused file changed the object");
        return 0;
    }

    const QByteArray first = info.Serialize();
    CFireServerInfo again;
    if (!again.Deserialize(first, &error))
        fail("a written file does not read back:", error);
    if (again.Serialize() != first)
        fail("a written file reads back to other bytes");
    return 0;
}
