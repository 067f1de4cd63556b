#include "DialogFixture.h"
#include "PrintSettings.h"
#include "Profile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace qor::monitor;

namespace {

class PrintSettingsTest : public DialogFixture
{
protected:
    QString printIni() const { return homeFile(QStringLiteral("Print.ini")); }
    // A null argument leaves its key out of the section entirely, which differs from an empty
    // value, written as "key=" with nothing after it.
    void writeIni(const char* isPrint, const char* content)
    {
        QByteArray text = "[Print]\n";
        if (isPrint)
            text += QByteArray("bIsPrint=") + isPrint + "\n";
        if (content)
            text += QByteArray("strContend=") + content + "\n";
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed write does not by
        // itself stop the calling test.
        ASSERT_TRUE(qortest::writeFile(printIni(), text));
    }
    QString ini(const char* key) const
    {
        return qor::GetPrivateProfileString(
            QStringLiteral("Print"), QString::fromLatin1(key), QStringLiteral("<none>"), 256, printIni());
    }
    // The nine flags: bIsPrint, fire, reset, then start, action, fault,
    // isolation, mute, supervise.
    std::array<bool, 9> flags() const
    {
        // The case tables below compare against this array element by element, so its order must
        // match the order of their expected columns.
        return { state.bIsPrint, state.bPrintFire, state.bPrintReset, state.bPrintStart, state.bPrintAction,
            state.bPrintFault, state.bPrintIsolation, state.bPrintMute, state.bPrintSupervise };
    }
};

TEST_F(PrintSettingsTest, ReadingTheFile)
{
    struct Case {
        const char* name;
        const char* isPrint; // null: key missing
        const char* content;
        std::array<bool, 9> expected;
    };
    constexpr bool T = true, F = false;
    // Positions of strContend map to start, action, fault, isolation, mute and supervise; fire and
    // reset follow bIsPrint. For example "2Y1x01" has '1' only at positions 3 and 6, so only fault
    // and supervise turn on.
    const Case cases[] = {
        { "no keys", nullptr, nullptr, { F, F, F, F, F, F, F, F, F } },
        { "on, start action supervise", "1", "110001", { T, T, T, T, T, F, F, F, T } },
        { "on, all", "1", "111111", { T, T, T, T, T, T, T, T, T } },
        { "off keeps categories off", "0", "111111", { F, F, F, F, F, F, F, F, F } },
        { "only 1 turns printing on", "Y", "111111", { F, F, F, F, F, F, F, F, F } },
        { "empty value is off", "", "111111", { F, F, F, F, F, F, F, F, F } },
        { "first character counts", "10", "000000", { T, T, T, F, F, F, F, F, F } },
        { "short content", "1", "11", { T, T, T, T, T, F, F, F, F } },
        { "only 1 turns a category on", "1", "2Y1x01", { T, T, T, F, F, T, F, F, T } },
        { "content longer than six", "1", "0000001111", { T, T, T, F, F, F, F, F, F } },
        { "no content key", "1", nullptr, { T, T, T, F, F, F, F, F, F } },
    };
    for (const Case& c : cases) {
        writeIni(c.isPrint, c.content);
        // Setting mute before each read shows that the read clears a flag instead of leaving the
        // previous case's value.
        state.bPrintMute = true; // every flag is set by the read
        ReadPrintIni(state);
        EXPECT_EQ(flags(), c.expected) << c.name;
    }
    // With no file at all, even a bIsPrint that was true must come back false, together with the
    // other eight flags.
    QFile::remove(printIni());
    state.bIsPrint = true;
    ReadPrintIni(state);
    EXPECT_EQ(flags(), (std::array<bool, 9> {})) << "missing file";
}

TEST_F(PrintSettingsTest, WritingTheFile)
{
    // Printing off: "0" and "000000", whatever the category flags.
    SetAllPrintFlags(state, true);
    // Every category flag is true here, so the six zeros show that printing off overrides them.
    state.bIsPrint = false;
    ASSERT_TRUE(WritePrintIni(state));
    EXPECT_EQ(ini("bIsPrint"), QStringLiteral("0"));
    EXPECT_EQ(ini("strContend"), QStringLiteral("000000"));

    // On with only fault and mute.
    SetAllPrintFlags(state, false);
    // Fire and reset are set but do not appear in strContend; only the six categories are written,
    // which gives fault at position 3 and mute at position 5: "001010".
    state.bIsPrint = state.bPrintFire = state.bPrintReset = true;
    state.bPrintFault = state.bPrintMute = true;
    ASSERT_TRUE(WritePrintIni(state));
    EXPECT_EQ(ini("bIsPrint"), QStringLiteral("1"));
    EXPECT_EQ(ini("strContend"), QStringLiteral("001010"));
    const QByteArray file = qortest::readFile(printIni());
    // The bIsPrint key must come before strContend in the written file.
    EXPECT_LT(file.indexOf("bIsPrint="), file.indexOf("strContend="));
}

TEST_F(PrintSettingsTest, RoundTrip)
{
    // The 64 values cover every combination of the six categories: bit i goes to categories[i], so
    // bits 5 (binary 101) sets start and fault.
    for (int bits = 0; bits < 64; ++bits) {
        MonitorState written;
        written.bIsPrint = written.bPrintFire = written.bPrintReset = true;
        bool* categories[] = { &written.bPrintStart, &written.bPrintAction, &written.bPrintFault,
            &written.bPrintIsolation, &written.bPrintMute, &written.bPrintSupervise };
        for (int i = 0; i < 6; ++i)
            *categories[i] = (bits >> i) & 1;
        ASSERT_TRUE(WritePrintIni(written));
        MonitorState read;
        ReadPrintIni(read);
        // With printing on, the read must also bring back fire and reset as true, although the
        // file holds no keys for them.
        EXPECT_EQ(PrintContentText(read), PrintContentText(written)) << bits;
        EXPECT_TRUE(read.bIsPrint && read.bPrintFire && read.bPrintReset);
    }
}

TEST_F(PrintSettingsTest, PrinterPresenceFollowsTheUsbPrinter)
{
    // Saves the variable, keeping "unset" apart from "set to empty", so the test can restore the
    // environment for the tests that follow.
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet("QORFIRE_USB_PRINTER")
        ? std::optional<QByteArray>(qgetenv("QORFIRE_USB_PRINTER"))
        : std::nullopt;
    const QString printer = homeFile(QStringLiteral("lp0"));
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(printer));
    // Nothing exists at that path yet, so no printer is present.
    EXPECT_FALSE(RealTimePrinterPresent());
    // An empty regular file is enough to count as a printer.
    ASSERT_TRUE(qortest::writeFile(printer, QByteArray()));
    EXPECT_TRUE(RealTimePrinterPresent());
    // A folder is no printer.
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(home.path()));
    EXPECT_FALSE(RealTimePrinterPresent());
    if (saved)
        qputenv("QORFIRE_USB_PRINTER", *saved);
    else
        qunsetenv("QORFIRE_USB_PRINTER");
}

} // namespace
