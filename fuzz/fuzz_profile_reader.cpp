// Feeds arbitrary bytes, as an INI or language file, to the profile reader.
//
// Checks, aborting on a mismatch:
// - a value read is one line;
// - a value written into the file reads back as written, and every other
//   key of its section reads as before.
#include "FuzzInput.h"
#include "Profile.h"

namespace {

const char kTarget[] = "fuzz_profile_reader";

[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    qor::fuzz::fail(kTarget, what, detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString path = qor::fuzz::inputFile(kTarget, QStringLiteral("fuzz.ini"), data, size);
    // The names a language file and the client's settings use, and one the
    // input may spell in any case.
    const QString sections[] = { QStringLiteral("Language"), QStringLiteral("gph"), QStringLiteral("def"),
        QStringLiteral("Print") };
    const QString keys[] = { QStringLiteral("Sel"), QStringLiteral("mc_StrZoom"), QStringLiteral("a"),
        QStringLiteral("bIsPrint") };
    const qor::ProfileFile once(path);
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            // Every value is one line, trimmed.
            const std::optional<QString> value = once.Value(section, key);
            if (value && value->contains(QLatin1Char('\n')))
                fail("a value of more than one line for", key);
        }
    }

    if (!qor::WritePrivateProfileString(QStringLiteral("Language"), QStringLiteral("Sel"), QStringLiteral("Fuzz"), path))
        return 0;
    const qor::ProfileFile after(path);
    if (after.GetString(QStringLiteral("language"), QStringLiteral("sel"), QString(), 256) != QStringLiteral("Fuzz"))
        fail("a written value does not read back");
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            if (section == QStringLiteral("Language") && key == QStringLiteral("Sel"))
                continue;
            if (after.Value(section, key) != once.Value(section, key))
                fail("a write changed another key:", section + QLatin1Char('/') + key);
        }
    }
    return 0;
}
