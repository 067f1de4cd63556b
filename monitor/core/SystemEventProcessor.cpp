#include "SystemEventProcessor.h"

#include "AbnormalRecount.h"
#include "AlarmSounds.h"
#include "ClsQorFire.h"
#include "ConnectionWatch.h"
#include "DisableList.h"
#include "EventDispatch.h"
#include "FireApiLink.h"
#include "FrmExceptionInfoLogic.h"
#include "MessageBox.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PanelAlarmActions.h"
#include "PrintQueue.h"
#include "ProjectReload.h"
#include "StatusText.h"

#include <algorithm>

namespace qor::monitor {

SystemEventProcessor::SystemEventProcessor(MonitorState& state, FireApiLink& link, const ModLng& texts,
    MonitorView& main, PanelAlarmActions& alarms, AlarmSounds& sounds, PrintQueue& printer, DisableList& disables,
    FrmExceptionInfoLogic& lists)
    : m_state(state)
    , m_link(link)
    , m_texts(texts)
    , m_main(main)
    , m_alarms(alarms)
    , m_sounds(sounds)
    , m_printer(printer)
    , m_disables(disables)
    , m_lists(lists)
{
}

QString SystemEventProcessor::ConnectionText(std::int32_t value) const
{
    switch (value) {
    case Connected:
        return m_texts.mc_StrConn;
    case 1:
        return m_texts.mc_StrNormalDisconn;
    case 2:
        return m_texts.mc_StrDisconnServerSide;
    case 3:
        return m_texts.mc_StrServerStop;
    case 4:
        return m_texts.mc_StrFailSendMsg;
    case 5:
        return m_texts.mc_StrFailRecMsg;
    case LoginRefused:
        return m_texts.mc_StrInvalidUserPwd;
    case ConnectFailed:
    case Relogin:
        return m_texts.mc_StrCanntConnServer;
    case LoginRefusedForNow:
        return m_texts.mc_StrLoginRefusedForNow;
    case 10:
        return m_texts.mc_StrCommuDisconnServerFacp;
    case 11:
        return m_texts.mc_StrFacpNoReply;
    case 12:
        return m_texts.mc_StrCommuOkServerFacp;
    case -1:
        return m_texts.mc_StrUnknown;
    default:
        return QString();
    }
}

void SystemEventProcessor::SetStatus(const QString& text)
{
    m_main.SetStatusText(1, SystemStatus(m_texts, text));
}

void SystemEventProcessor::HidePopups()
{
    m_main.HideSysMsg();
    m_main.HideSysMsgLogin();
}

void SystemEventProcessor::ProcessSysEvent(const std::shared_ptr<ClsSysEvent>& ev, std::function<void()> done)
{
    if (!ev) {
        done();
        return;
    }
    switch (ev->mEventType) {
    case Connection: {
        const std::int32_t value = ev->mValue;
        // A refusal is told in the server's words, which say why (a wrong
        // password, the wrong kind of place to log in from, a server busy
        // with failed logins); the client's own text only when none came.
        const QString text = value == LoginRefused && !ev->mText.isEmpty() ? ev->mText : ConnectionText(value);
        switch (value) {
        case Connected:
            m_state.strRefusedForNowTold.clear();
            m_state.bConnected = true;
            // The login's own download is told by its own notices.
            m_state.nDownloadLeft = 0;
            m_disables.BeginLoginStream();
            ConnectionWatch::StreamBegins(m_state);
            // What was sent on an earlier connection is answered no more.
            m_state.nAutoCommandsUnanswered = 0;
            m_main.CloseLogin();
            HidePopups();
            break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            // The control tells of a failed send or receive only as it ends
            // the connection: the connection watch, which runs while the
            // flag stays, would otherwise say "broken" between the
            // reconnection's "cannot connect", turn about, for the one state.
            // The end of a connection whose login the server turned away for
            // now is part of that refusal: the status bar keeps telling it.
            if (!m_state.bConnected && !m_state.strRefusedForNowTold.isEmpty()) {
                done();
                return;
            }
            m_state.bConnected = false;
            break;
        case LoginRefused:
        case Relogin:
            ReloginRoad(value, text, std::move(done));
            return;
        case ConnectFailed:
            SetStatus(text);
            m_main.ShowSysMsgLogin(text);
            break;
        case LoginRefusedForNow:
            m_state.bConnected = false;
            TellRefusedForNow(ev->mText);
            done();
            return;
        case 10:
        case 11:
            m_main.ShowSysMsg(text);
            break;
        case 12:
            m_main.HideSysMsg();
            break;
        default:
            break;
        }
        SetStatus(text);
        break;
    }
    case Panel:
        PanelEvent(*ev, std::move(done));
        return;
    case Download:
        DownloadEvent(ev->mValue);
        break;
    case DeviceCount:
        // Its end: the panels hold no group isolation it did not tell.
        if (ev->mValue == 0) {
            if (m_disables.EndLoginStream())
                m_lists.SetDeviceEvent();
            ConnectionWatch::StreamEnds(m_state, m_main);
        }
        break;
    default:
        break;
    }
    done();
}

void SystemEventProcessor::ReloginRoad(std::int32_t value, const QString& text, std::function<void()> done)
{
    SetStatus(text);
    m_state.bConnected = false;
    m_state.bPrjReady = false;
    try {
        m_link.FireApi().DisConnectToServer();
    } catch (...) {
    }
    if (value == LoginRefused)
        MessageBox(text, m_texts.mc_StrMsgTitle, MB_OK);
    m_main.ShowLogin([this, text, done = std::move(done)](bool cancelled) {
        // Cancelled: the program is closing.
        if (!cancelled) {
            try {
                m_link.FireApi().ConnectToServer(m_state.strCurServer, m_state.strCurUser, m_state.strCurPasswd);
            } catch (...) {
            }
            SetStatus(text);
        }
        done();
    });
}

void SystemEventProcessor::TellRefusedForNow(const QString& reason)
{
    // Nothing waits on the operator: the control tries again at its own
    // pace, and the plans, the lists and what they show stay, as they do
    // while a lost connection is tried again. The status bar tells each
    // try; the message log a new reason once, not every try of a long
    // flood.
    const QString text
        = reason.isEmpty() ? m_texts.mc_StrLoginRefusedForNow : m_texts.mc_StrLoginRefusedForNow + QStringLiteral(": ") + reason;
    SetStatus(text);
    // The server answers: a "cannot connect" pop-up left from while it was
    // out of reach says what is no longer so, and its Login button would
    // ask a person for the login the control tries again by itself.
    m_main.HideSysMsgLogin();
    if (text != m_state.strRefusedForNowTold) {
        m_state.strRefusedForNowTold = text;
        m_main.WriteMessageLog(text);
    }
}

void SystemEventProcessor::PanelEvent(const ClsSysEvent& ev, std::function<void()> done)
{
    switch (ev.mValue) {
    case PanelReset:
        m_alarms.ResetAlarmState(ev);
        break;
    case PanelMute: {
        const QString line = QStringLiteral("FACP: %1 has been muted").arg(ev.mConrollerID);
        m_main.WriteMessageLog(line);
        // The sound stops now, not after the printed line's pause.
        m_sounds.Silence();
        if (m_state.bPrintMute)
            m_printer.Add(line);
        break;
    }
    case SoundersSilenced:
    case SoundersResounded:
        m_alarms.SilenceSounders(ev.mValue == SoundersSilenced, ev.mConrollerID);
        break;
    case Evacuation:
        m_alarms.SoundAllSounders(ev.mConrollerID);
        break;
    default:
        break;
    }
    done();
}

void SystemEventProcessor::DownloadEvent(std::int32_t left)
{
    m_state.nDownloadLeft = std::max<std::int32_t>(left, 0);
    m_main.SetStatusText(1, DownloadStatus(m_texts, left));
    if (left > 0) {
        m_state.bPrjReady = false;
        m_main.ShowSysMsg(m_texts.mc_StrUpdataConfgFile + QStringLiteral(": ") + m_texts.mc_StrLeft
            + QStringLiteral(" %1K").arg(left));
        return;
    }
    // The download is complete: the project is loaded once for it.
    if (m_state.bConnected && !m_state.bPrjReady) {
        m_state.bPrjReady = true;
        m_main.SetDispatchInterval(EventDispatch::IntervalAfterLoad);
        ReloadProject(m_state, m_texts, m_main, m_lists);
    }
    if (!m_state.colShowZones.isEmpty())
        m_main.SetCurrentZone(1);
    HidePopups();
}

} // namespace qor::monitor
