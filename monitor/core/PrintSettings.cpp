/*
 * Reads and writes the real-time print switches in Print.ini. Reading, writing and setting all
 * reach the six category flags through categories(), in strContend's character order.
 */
#include "PrintSettings.h"

#include "MonitorState.h"
#include "PathNames.h"
#include "Profile.h"
#include "ProgramFolder.h"
#include "UsbPrinter.h"

#include <array>

namespace qor::monitor {

namespace {

const QString Section = QStringLiteral("Print");
const QString IsPrintKey = QStringLiteral("bIsPrint");
const QString ContentKey = QStringLiteral("strContend");
constexpr int Buffer = 256;

QString printIni()
{
    return programPath(QString::fromLatin1(paths::PrintIni));
}

// The category flags in the order of strContend.
template <typename State> auto categories(State& s)
{
    // This order is the meaning of strContend's characters, so reordering it changes what stored
    // files switch on.
    return std::array { &s.bPrintStart, &s.bPrintAction, &s.bPrintFault, &s.bPrintIsolation, &s.bPrintMute,
        &s.bPrintSupervise };
}

} // namespace

void ReadPrintIni(MonitorState& state)
{
    const QString isPrint = GetPrivateProfileString(Section, IsPrintKey, QStringLiteral("0"), Buffer, printIni());
    // left(6) keeps the index within the six flags; a shorter value, such as "101", turns on start
    // and fault and leaves the rest off.
    const QString content
        = GetPrivateProfileString(Section, ContentKey, QStringLiteral("000000"), Buffer, printIni()).left(6);
    // Clearing first means a missing file, key or "0" leaves every flag off.
    SetAllPrintFlags(state, false);
    if (!isPrint.startsWith(QLatin1Char('1')))
        return;
    // Fire and reset have no character of their own; they follow bIsPrint.
    state.bIsPrint = state.bPrintFire = state.bPrintReset = true;
    const auto flags = categories(state);
    for (qsizetype i = 0; i < content.size(); ++i)
        *flags[std::size_t(i)] = content.at(i) == QLatin1Char('1');
}

QString PrintContentText(const MonitorState& state)
{
    // While printing is off the text is "000000", whatever the category flags hold.
    if (!state.bIsPrint)
        return QStringLiteral("000000");
    QString text;
    for (const bool* flag : categories(state))
        text += *flag ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

bool WritePrintIni(const MonitorState& state)
{
    const bool a = WritePrivateProfileString(
        Section, IsPrintKey, state.bIsPrint ? QStringLiteral("1") : QStringLiteral("0"), printIni());
    const bool b = WritePrivateProfileString(Section, ContentKey, PrintContentText(state), printIni());
    // Both keys are written even when the first write fails.
    return a && b;
}

void SetAllPrintFlags(MonitorState& state, bool on)
{
    state.bIsPrint = state.bPrintFire = state.bPrintReset = on;
    for (bool* flag : categories(state))
        *flag = on;
}

bool RealTimePrinterPresent()
{
    // Present means firstUsbPrinter returned a non-empty string.
    return !firstUsbPrinter().isEmpty();
}

} // namespace qor::monitor
