/*
 * Turns the server's command results into message log lines. ProcessCmdEvent writes the line that
 * CommandResultLine builds, except for a no-control-right answer to a pending automatic command,
 * which only updates the shared state.
 */
#include "CommandResults.h"

#include "ModComm.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"

namespace qor::monitor {

namespace {

// The server's result for a panel without a running link; its text says why.
constexpr std::int32_t CommandRefused = 254;

} // namespace

QString CommandResultLine(const ModLng& texts, const ClsCmdEvent& ev)
{
    const QString panel = QString::number(ev.mControllerID);
    // A refused result carries its reason in mCommand, so no result text is added; for panel 3 the
    // line is the FACP word, " :3 ", a space and the reason.
    if (ev.mValue == CommandRefused)
        return texts.mc_StrFACP + QStringLiteral(" :") + panel + QLatin1Char(' ') + ev.mCommand;
    const QString tail = texts.mc_StrCommand + QLatin1Char(':') + ev.mCommand + QLatin1Char(' ') + texts.mc_StrResult
        + QLatin1Char(':') + GetCommandResultText(texts, ev.mValue);
    // The server's clock-setting text names no panel.
    if (ev.mCommand.startsWith(QLatin1String("Adjust")))
        return texts.mc_StrFACP + QStringLiteral("  ") + tail;
    return texts.mc_StrFACP + QStringLiteral(" :") + panel + QStringLiteral("  ") + tail;
}

void ProcessCmdEvent(
    MonitorState& state, const ModLng& texts, MonitorView& main, const std::shared_ptr<ClsCmdEvent>& ev)
{
    if (!ev)
        return;
    // Each such answer uses up one unanswered automatic command; a 255 that arrives with none
    // pending is logged like any other result.
    if (ev->mValue == NoControlRight && state.nAutoCommandsUnanswered > 0) {
        --state.nAutoCommandsUnanswered;
        state.nLoginWithoutControlRight = state.nLoginSerial;
        return;
    }
    main.WriteMessageLog(CommandResultLine(texts, *ev));
}

} // namespace qor::monitor
