/*
 * Turns the panel operations window's actions into gated commands on the client API, and keeps
 * MonitorState's real-time print flags in step with the check boxes. Each panel command checks the
 * panel text with checkedPanel and then passes a closure to gated. That closure runs only after
 * the ConfirmGate accepts, and only while this logic still exists. send wraps each API call so
 * that an exception counts as not sent. On the print side, flagOf maps each PrintBox to one flag,
 * the box states are rebuilt from the flags after every change, and Unload writes the flags to
 * Print.ini.
 */
#include "FrmCntOptLogic.h"

#include "ClsQorFire.h"
#include "DisableList.h"
#include "FireApiLink.h"
#include "MessageBox.h"
#include "MonitorState.h"
#include "PrintSettings.h"

#include <exception>

namespace qor::monitor {

// RealPrint and PrintBoxCount get an empty string; the master box's caption comes from the texts
// through realPrintCaption.
QString FrmCntOptLogic::printBoxCaption(PrintBox box)
{
    switch (box) {
    case Fire:
        return QStringLiteral("Fire");
    case Plant:
        return QStringLiteral("Plant");
    case Fault:
        return QStringLiteral("Fault");
    case Supervise:
        return QStringLiteral("Supervise");
    case Reset:
        return QStringLiteral("Reset");
    case Start:
        return QStringLiteral("Start");
    case Disable:
        return QStringLiteral("Disable");
    case Mute:
        return QStringLiteral("Mute");
    case RealPrint:
    case PrintBoxCount:
        break;
    }
    return {};
}

FrmCntOptLogic::FrmCntOptLogic(MonitorState& state, FireApiLink& link, const ModLng& texts, ConfirmGate& gate,
    DisableList& disables, ConfirmGate::Ask ask, Host& host, Window& window)
    : m_state(state)
    , m_link(link)
    , m_texts(texts)
    , m_gate(gate)
    , m_disables(disables)
    , m_ask(std::move(ask))
    , m_host(host)
    , m_window(window)
    , m_alive(std::make_shared<bool>(true))
{
}

// Gate callbacks that fire after this point find the flag false, or the weak pointer expired, and
// do nothing.
FrmCntOptLogic::~FrmCntOptLogic()
{
    *m_alive = false;
}

QStringList FrmCntOptLogic::PanelEntries() const
{
    QStringList entries;
    // The ids keep colControllers' order and are written in decimal; for example, panel 3 gives
    // "3".
    for (std::int16_t id : m_state.colControllers)
        entries << QString::number(id);
    return entries;
}

void FrmCntOptLogic::PanelChosen(const QString& text)
{
    // An unparseable or out-of-range text is ignored and the current panel stays as it was.
    if (const auto id = panelId(text))
        m_host.setCurrentPanel(*id);
}

std::optional<std::uint8_t> FrmCntOptLogic::panelId(const QString& text) const
{
    bool ok = false;
    // For example, "12" gives 12, while "0" and "256" parse but fail the range check and give no
    // id.
    const int id = text.toInt(&ok);
    // A panel id is a byte; anything else would address another panel.
    if (!ok || id < 1 || id > 255)
        return std::nullopt;
    return std::uint8_t(id);
}

// Returns the call's own result, which is false when the control reports the command as not sent.
bool FrmCntOptLogic::send(const std::function<bool()>& call)
{
    try {
        return call();
    } catch (const std::exception&) {
        // No control, or the call failed in itself: nothing was sent.
        return false;
    }
}

void FrmCntOptLogic::gated(std::function<void()> command, std::function<void()> after)
{
    // The callbacks hold only a weak reference to the flag, so a confirmation arriving after the
    // logic is destroyed never reaches `this`.
    std::weak_ptr<bool> alive = m_alive;
    auto stillHere = [alive] {
        const auto a = alive.lock();
        return a && *a;
    };
    // The second callback runs the command and then `after`; the third runs only `after`, so a
    // refusal still runs the closing step.
    m_gate.Pass(
        m_ask,
        [stillHere, command, after] {
            if (!stillHere())
                return;
            command();
            if (after)
                after();
        },
        [stillHere, after] {
            if (stillHere() && after)
                after();
        });
}

std::optional<std::uint8_t> FrmCntOptLogic::checkedPanel(const QString& panel) const
{
    const auto id = panelId(panel);
    // The message shows and the empty result makes the caller return before the gate is asked.
    if (!id)
        MessageBox(m_texts.mc_StrSelectFACP, m_texts.mc_StrMsgTitle, MB_OK);
    return id;
}

void FrmCntOptLogic::closingCommand(const QString& panel, bool (ClsQorFire::*call)(std::uint8_t))
{
    const auto id = checkedPanel(panel);
    if (!id)
        return;
    gated(
        [this, id, call] {
            // The result of send is discarded: reset and clock time restart the count and close
            // the window whether or not the command reached the server.
            send([&] { return (m_link.FireApi().*call)(*id); });
            m_gate.CommandDone();
        },
        [this] { m_window.closeWindow(); });
}

void FrmCntOptLogic::CmdReset(const QString& panel)
{
    closingCommand(panel, &ClsQorFire::ResetController);
}

void FrmCntOptLogic::CmdMute(const QString& panel)
{
    const auto id = checkedPanel(panel);
    if (!id)
        return;
    // The alarm sound is silenced only for an operator who passed the
    // re-confirmation and whose mute reached the panel's server: a refused
    // or lost command leaves the alarm sounding.
    gated(
        [this, id] {
            if (send([&] { return m_link.FireApi().MuteController(*id); }))
                m_host.silenceClient();
            m_gate.CommandDone();
        },
        [this] { m_window.closeWindow(); });
}

void FrmCntOptLogic::CmdSysTime(const QString& panel)
{
    closingCommand(panel, &ClsQorFire::SetFireSystemTime);
}

void FrmCntOptLogic::CmdSyn(const QString& panel)
{
    const auto id = checkedPanel(panel);
    if (!id)
        return;
    // The panel re-reports its disables once the clear was sent.
    gated([this, id, cleared = m_disables.EntriesOf(*id)] {
        // A clear that was not sent returns before CommandDone, so the count does not restart and
        // the disable list is left alone.
        if (!send([&] { return m_link.FireApi().ClearController(*id); }))
            return;
        m_gate.CommandDone();
        m_disables.RemoveCleared(cleared);
    });
}

void FrmCntOptLogic::CmdSysLog()
{
    // No panel and no `after` step here, so the window stays open after the history shows.
    gated([this] {
        try {
            m_host.showHistory();
        } catch (const std::exception&) {
            // The window could not be shown; nothing to report.
        }
        // Runs even when showing the history failed, so a confirmed press always restarts the
        // count.
        m_gate.CommandDone();
    });
}

// Returns a pointer into m_state; it is nullptr only for PrintBoxCount, which both callers keep
// out before dereferencing.
bool* FrmCntOptLogic::flagOf(PrintBox box) const
{
    switch (box) {
    case RealPrint:
        return &m_state.bIsPrint;
    case Fire:
        return &m_state.bPrintFire;
    case Reset:
        return &m_state.bPrintReset;
    case Plant:
        return &m_state.bPrintAction;
    case Fault:
        return &m_state.bPrintFault;
    case Supervise:
        return &m_state.bPrintSupervise;
    case Start:
        return &m_state.bPrintStart;
    case Disable:
        return &m_state.bPrintIsolation;
    case Mute:
        return &m_state.bPrintMute;
    case PrintBoxCount:
        break;
    }
    return nullptr;
}

FrmCntOptLogic::PrintBoxes FrmCntOptLogic::CurrentPrintBoxes() const
{
    PrintBoxes boxes;
    const bool on = m_state.bIsPrint;
    boxes[RealPrint] = { on, true };
    // Fire and reset follow the master box; the operator cannot change them.
    boxes[Fire] = { on, false };
    boxes[Reset] = { on, false };
    // For example, with bIsPrint true and bPrintFault false, Fault is {false, true}: unticked but
    // changeable. With bIsPrint false, every category is {false, false}.
    for (PrintBox box : { Plant, Fault, Supervise, Start, Disable, Mute })
        boxes[box] = { on && *flagOf(box), on };
    return boxes;
}

FrmCntOptLogic::PrintBoxes FrmCntOptLogic::SetUpPrintBoxes()
{
    // Fire and reset always take the master flag; with printing off, every category flag is
    // cleared too, so the window opens with all boxes unticked.
    m_state.bPrintFire = m_state.bPrintReset = m_state.bIsPrint;
    if (!m_state.bIsPrint)
        SetAllPrintFlags(m_state, false);
    return CurrentPrintBoxes();
}

FrmCntOptLogic::PrintBoxes FrmCntOptLogic::MasterSwitch(bool ticked)
{
    // Only a change of state acts; ticking a master that is already on, or unticking one that is
    // off, leaves the flags alone.
    if (ticked && !m_state.bIsPrint) {
        if (!m_host.realTimePrinterPresent()) {
            MessageBox(m_texts.mc_StrChoosePrint, m_texts.mc_StrMsgTitle, MB_OK);
            // The flags are unchanged, so the returned boxes show the master unticked again.
            return CurrentPrintBoxes();
        }
        SetAllPrintFlags(m_state, true);
    } else if (!ticked && m_state.bIsPrint) {
        SetAllPrintFlags(m_state, false);
    }
    return CurrentPrintBoxes();
}

void FrmCntOptLogic::CategoryToggled(PrintBox box, bool ticked)
{
    // Fire and reset have no switch of their own; nothing is set while
    // printing is off.
    if (box == RealPrint || box == Fire || box == Reset || box == PrintBoxCount || !m_state.bIsPrint)
        return;
    *flagOf(box) = ticked;
}

void FrmCntOptLogic::Unload()
{
    // Writes the flags as they stand, including every change made while the window was open.
    WritePrintIni(m_state);
}

} // namespace qor::monitor
