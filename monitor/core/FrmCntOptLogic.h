#pragma once

#include "ConfirmGate.h"
#include "MonitorLanguage.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qor::monitor {

class ClsQorFire;
class DisableList;
class FireApiLink;
class MonitorState;

// The panel operations window without its widgets: the panel commands
// (reset, silence, clock, clear with the disable list), the history button,
// and the real-time print switches with Print.ini.
class FrmCntOptLogic
{
public:
    // What the window needs of the main window.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The main window's current panel.
        virtual void setCurrentPanel(std::uint8_t panel) = 0;
        // The operator's silence of the alarm sound.
        virtual void silenceClient() = 0;
        // The history window, modeless.
        virtual void showHistory() = 0;
        // Whether a printer is there for the real-time lines.
        virtual bool realTimePrinterPresent() const = 0;
    };
    // The window itself.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Unloads the window.
        virtual void closeWindow() = 0;
    };

    // The print check boxes, in the frame's order (top row, then bottom).
    enum PrintBox { RealPrint, Fire, Plant, Fault, Supervise, Reset, Start, Disable, Mute, PrintBoxCount };
    struct BoxState {
        bool checked = false;
        bool enabled = false;
        bool operator==(const BoxState&) const = default;
    };
    using PrintBoxes = std::array<BoxState, PrintBoxCount>;
    // The fixed captions of the category boxes.
    static QString printBoxCaption(PrintBox box);

    // A clear of a panel replaces its entries in `disables`.
    FrmCntOptLogic(MonitorState& state, FireApiLink& link, const ModLng& texts, ConfirmGate& gate,
        DisableList& disables, ConfirmGate::Ask ask, Host& host, Window& window);
    ~FrmCntOptLogic();
    FrmCntOptLogic(const FrmCntOptLogic&) = delete;
    FrmCntOptLogic& operator=(const FrmCntOptLogic&) = delete;

    // ---- Captions --------------------------------------------------------
    QString caption() const { return m_texts.mc_StrFACPOPt; }
    QString panelCaption() const { return m_texts.mc_StrFACPID; }
    QString resetCaption() const { return m_texts.mc_StrReset; }
    QString muteCaption() const { return m_texts.mc_StrSilence; }
    QString sysTimeCaption() const { return m_texts.mc_StrSystime; }
    QString sysLogCaption() const { return m_texts.mc_StrSystemLog; }
    QString realPrintCaption() const { return m_texts.mc_StrRealtimePrint; }

    // ---- Panels ----------------------------------------------------------
    // The panel ids of the loaded project, in their order, as decimal texts.
    QStringList PanelEntries() const;
    // A panel chosen in the list: it becomes the main window's current panel.
    void PanelChosen(const QString& text);

    // ---- Commands --------------------------------------------------------
    // Each checks the panel text (an empty or invalid one: "Please select a
    // FACP", nothing sent), runs the re-confirmation gate, sends, and
    // restarts the confirmation's count. Reset, Silence and SysTime then
    // close the window, refused or not. Silence silences the client once the
    // mute was sent.
    void CmdReset(const QString& panel);
    void CmdMute(const QString& panel);
    void CmdSysTime(const QString& panel);
    // ClearController; only when it was sent the count restarts and the
    // entries of the disable list counted before the confirmation are
    // removed from its front.
    void CmdSyn(const QString& panel);
    // Opens the history window after the gate; no panel needed.
    void CmdSysLog();

    // ---- Real-time print options ---------------------------------------------
    // The boxes when the window opens, from the flags.
    PrintBoxes SetUpPrintBoxes();
    // The master box changed to `ticked` (by mouse or keyboard). Ticked:
    // printing on with every category, unless no printer is there for the
    // lines: then the message, the box unticked and the flags as they were.
    // Unticked: printing off. The result is what the boxes show afterwards.
    PrintBoxes MasterSwitch(bool ticked);
    // A category box changed: its flag follows it.
    void CategoryToggled(PrintBox box, bool ticked);
    // The boxes as the flags stand.
    PrintBoxes CurrentPrintBoxes() const;
    // The window unloads: Print.ini is written.
    void Unload();

private:
    std::optional<std::uint8_t> panelId(const QString& text) const;
    // The panel id, or the "select a FACP" message and none.
    std::optional<std::uint8_t> checkedPanel(const QString& panel) const;
    // Reset and SysTime: one call past the gate, then the window
    // closes, refused or not.
    void closingCommand(const QString& panel, bool (ClsQorFire::*call)(std::uint8_t));
    bool send(const std::function<bool()>& call);
    // Runs `command` past the gate; `after` runs either way.
    void gated(std::function<void()> command, std::function<void()> after = {});
    bool* flagOf(PrintBox box) const;

    MonitorState& m_state;
    FireApiLink& m_link;
    const ModLng& m_texts;
    ConfirmGate& m_gate;
    DisableList& m_disables;
    ConfirmGate::Ask m_ask;
    Host& m_host;
    Window& m_window;
    // Dropped with the logic, so that a late confirmation finds it gone.
    std::shared_ptr<bool> m_alive;
};

} // namespace qor::monitor
