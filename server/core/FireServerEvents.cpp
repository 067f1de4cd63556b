// The event processor of the server core: every panel event, from a driver
// or from the server itself, passes here one at a time. It keeps the link
// state and the no-reply counts, the panels-grid colours and the device
// state table, tells every client what changed and queues the system-log
// rows.
#include "CFireServerCore.h"

#include "CFacpLink.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "FacpDriverCodes.h"
#include "GroupIsolationRule.h"
#include "MessageIds.h"
#include "PanelTypes.h"
#include "ServerLanguage.h"
#include "SessionMessages.h"

#include <algorithm>

using namespace qor::facp;
using namespace qor::proto;

namespace {

// A no-reply notice goes out once per this many no-reply events.
constexpr int NoReplyNoticeEvery = 3;

// The states a panel remembers of a device and tells again on a clear.
constexpr unsigned ConditionBits
    = DEVICE_STATUS_FIRE | DEVICE_STATUS_STARTED | DEVICE_STATUS_ACTION | DEVICE_STATUS_FAULT | DEVICE_STATUS_ISOLATED;

bool isDeviceCode(int code)
{
    switch (code) {
    case FACP_EVT_RESTORE:
    case FACP_EVT_FIRE:
    case FACP_EVT_START:
    case FACP_EVT_STOP:
    case FACP_EVT_PLANT:
    case FACP_EVT_FAULT:
    case FACP_EVT_ISOLATE:
    case FACP_EVT_ISOLATE + 1:
    case FACP_EVT_ISOLATE + 2:
    case FACP_EVT_RELEASE:
    case FACP_EVT_RELEASE + 1:
    case FACP_EVT_RELEASE + 2:
    // Codes that set several bits at once.
    case 0x30:
    case 0x90:
    case 0x210:
    case 0x220:
    case 0x230:
    case 0x280:
    case 0x290:
    case 0x300:
        return true;
    default:
        return false;
    }
}

bool isSupervisedDeviceType(int deviceType)
{
    return deviceType >= 41 && deviceType <= 50;
}

QString actionWord(int code, int panelType, int deviceType)
{
    switch (code) {
    case FACP_EVT_RESTORE:
        return mc_ConStrRestore;
    case FACP_EVT_FIRE:
        if (panelType == PANEL_TYPE_QOR210_EN2 && isSupervisedDeviceType(deviceType))
            return QStringLiteral("Supervise");
        return mc_ConStrFire;
    case FACP_EVT_START:
        return mc_ConStrStart;
    case FACP_EVT_STOP:
        return mc_ConStrStop;
    case FACP_EVT_PLANT:
        if ((panelType == PANEL_TYPE_QX6 || panelType == PANEL_TYPE_QX6_161) && isSupervisedDeviceType(deviceType))
            return QStringLiteral("Supervise");
        return QStringLiteral("Plant");
    case FACP_EVT_FAULT:
        return mc_ConStrFault;
    case FACP_EVT_ISOLATE:
    case FACP_EVT_ISOLATE + 1:
    case FACP_EVT_ISOLATE + 2:
        return mc_ConStrIsolate;
    case FACP_EVT_RELEASE:
    case FACP_EVT_RELEASE + 1:
    case FACP_EVT_RELEASE + 2:
        return mc_ConStrRelease;
    default:
        return QString(); // the combined codes
    }
}

QString panelEventContent(int panel, const QString& what)
{
    return mc_StrFACP + QString::number(panel) + what + QStringLiteral(" from controller");
}

} // namespace

void CFireServerCore::OnFacpEvent(int address, int code, const QString& text)
{
    // The link's own bookkeeping comes first, for every address.
    if (code == FACP_EVT_NO_REPLY || code == FACP_EVT_COMM_ERROR) {
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, mc_StrNoReply);
        m_nLinkState = LINK_NO_REPLY;
        ++m_mapNoReply[address];
        ++m_nNoReplyCount;
    } else if (code == FACP_EVT_COMM_OK || (code >= FACP_EVT_RESET && code <= FACP_EVT_CLEAR_END)
        || isDeviceCode(code)) {
        m_nLinkState = LINK_OK;
        m_mapNoReply[address] = 0;
    } else {
        m_mapNoReply[address] = 0;
        return;
    }

    const auto panelIt = m_mapControllers.find(address);
    if (panelIt == m_mapControllers.end())
        return;
    const bool networked = panelIt->second.m_bNet;

    // The panels grid shows a panel network in the row of its running link.
    int rowId = address;
    if (networked) {
        for (const auto& [id, info] : m_mapControllers) {
            if (info.m_bActiveMaster) {
                rowId = id;
                break;
            }
        }
    }
    SetLinkRowColour(rowId, m_nLinkState == LINK_NO_REPLY);

    switch (code) {
    case FACP_EVT_COMM_OK:
    case FACP_EVT_NO_REPLY:
    case FACP_EVT_COMM_ERROR: {
        NoteLinkAnswer(address, code == FACP_EVT_COMM_OK);
        const long value = long(LINK_STATE_BASE + m_nLinkState);
        if (networked) {
            for (const QString& entry : m_listZoneRanges) {
                int id = 0;
                int startZone = 0;
                if (!ParseZoneRange(entry, id, startZone) || !IsNetworked(id))
                    continue;
                if (m_nLinkState == LINK_OK) {
                    SendSystemStatus(id, SYSEVT_CONNECTION, value);
                    m_nNoReplyCount = 0;
                } else if (m_nNoReplyCount >= NoReplyNoticeEvery) {
                    SendSystemStatus(id, SYSEVT_CONNECTION, value);
                    m_nNoReplyCount = 0;
                }
            }
        } else if (m_nLinkState == LINK_OK || m_mapNoReply[address] >= NoReplyNoticeEvery) {
            SendSystemStatus(address, SYSEVT_CONNECTION, value);
            m_nNoReplyCount = 0;
            m_mapNoReply[address] = 0;
        }
        return;
    }
    case FACP_EVT_STATE:
        SendSystemStatus(address, SYSEVT_PANEL, long(m_mapPanelState[address]));
        return;
    case FACP_EVT_RESET:
    case FACP_EVT_MUTE: {
        const QString& action = code == FACP_EVT_RESET ? mc_ConStrReset : mc_ConStrMute;
        const QString& what = code == FACP_EVT_RESET ? mc_StrBeenRested : mc_StrBeenMuted;
        const auto notice = [&](int panel) {
            SendSystemStatus(panel, SYSEVT_PANEL, long(code));
            m_syslog.AddSyslog(mc_StrFireSystem, action, panelEventContent(panel, what), QString::number(panel));
        };
        if (networked) {
            for (const QString& entry : m_listZoneRanges) {
                int id = 0;
                int startZone = 0;
                if (ParseZoneRange(entry, id, startZone) && IsNetworked(id))
                    notice(id);
            }
        } else {
            notice(address);
        }
        if (code == FACP_EVT_RESET)
            ResetDeviceStates(address, networked);
        return;
    }
    case FACP_EVT_BEAM_INFO: {
        CNetMessage message(MSG_BEAM_INFO);
        message.AddValue(text);
        SendToLoggedInClients(message);
        return;
    }
    case FACP_EVT_IGNORED:
        return;
    case FACP_EVT_SILENCE:
    case FACP_EVT_RESILENCE:
    case FACP_EVT_EVACUATE: {
        const QString action = code == FACP_EVT_SILENCE ? QStringLiteral("Silence")
            : code == FACP_EVT_RESILENCE                ? QStringLiteral("ReSilence")
                                                        : QStringLiteral("Evacuate");
        SendSystemStatus(address, SYSEVT_PANEL, long(code));
        m_syslog.AddSyslog(mc_StrFireSystem, action, panelEventContent(address, QStringLiteral("has been ") + action),
            QString::number(address));
        return;
    }
    case FACP_EVT_CLEAR_BEGIN:
        // A clear whose end was lost with the line starts again.
        m_mapClears[address].clear();
        return;
    case FACP_EVT_CLEAR_END:
        EndViewClear(address, networked);
        return;
    default:
        ProcessDeviceEvent(address, code, text);
        return;
    }
}

bool CFireServerCore::NoteToldCondition(const DeviceKey& key, int code)
{
    const unsigned told = unsigned(code) & ConditionBits;
    if (m_mapClears.empty() || told == 0 || told != unsigned(code))
        return false;
    for (auto& [link, clear] : m_mapClears)
        clear[key] |= told;
    return true;
}

namespace {

qor::proto::GroupIsolationRule::Group heldGroup(const std::pair<const DeviceKey, CFireServerCore::GroupIsolation>& held)
{
    return { held.second.panel, held.first.DeviceId(), held.second.code };
}

} // namespace

const CFireServerCore::GroupIsolation* CFireServerCore::KeepGroupIsolation(
    int panel, const QString& id, int code, const QString& now)
{
    using Rule = qor::proto::GroupIsolationRule;
    if (!Rule::Isolates(code) && !Rule::Releases(code))
        return nullptr;
    const auto repeated = m_groupRule.Apply(m_mapGroupIsolations, { panel, id, code }, heldGroup);
    if (!Rule::Isolates(code))
        return nullptr;
    // A clear that tells an isolation again keeps the one that stands.
    const DeviceKey key = repeated == m_mapGroupIsolations.end() ? DeviceKey(id, panel) : repeated->first;
    for (auto& [link, clear] : m_mapClears)
        clear[key] |= DEVICE_STATUS_ISOLATED;
    if (repeated != m_mapGroupIsolations.end())
        return &repeated->second;
    m_mapGroupIsolations[key] = GroupIsolation { short(panel), short(code), now };
    return nullptr;
}

void CFireServerCore::EndGroupClear(int address, bool networked, const std::map<DeviceKey, unsigned>& told)
{
    using Rule = qor::proto::GroupIsolationRule;
    const QString now = NowText();
    std::vector<Rule::Group> ended;
    for (auto it = m_mapGroupIsolations.begin(); it != m_mapGroupIsolations.end();) {
        const GroupIsolation group = it->second;
        if (!IsBehindLink(group.panel, address, networked) || told.count(it->first)) {
            ++it;
            continue;
        }
        // The panel no longer holds it: every client lets go of it as of a
        // release of the panel's.
        const QString pattern = it->first.DeviceId();
        it = m_mapGroupIsolations.erase(it);
        const int release = Rule::ReleaseOf(group.code);
        ended.push_back({ group.panel, pattern, release });
        SendToLoggedInClients(qor::session::groupEvent(group.panel, pattern, release, now));
        m_syslog.AddSyslog(mc_StrFireSystem, mc_ConStrRelease, mc_ConStrRelease + QLatin1Char(' ') + pattern,
            QString::number(group.panel));
    }
    // A release ends every isolation it covers, a narrower one the panel
    // told again too: the clients are told those again, as they stand.
    for (const auto& held : m_mapGroupIsolations) {
        const bool released = std::any_of(ended.begin(), ended.end(), [&](const Rule::Group& release) {
            return m_groupRule.EffectOn(release, heldGroup(held)) == Rule::Effect::Ends;
        });
        if (released) {
            SendToLoggedInClients(
                qor::session::groupEvent(held.second.panel, held.first.DeviceId(), held.second.code, held.second.time));
        }
    }
}

void CFireServerCore::NoteLinkAnswer(int address, bool answers)
{
    CFacpLink* link = FindLinkByAddress(address);
    if (!link || !link->m_bStarted)
        return;
    if (!answers) {
        link->m_bSilent = true;
    } else if (link->m_bSilent) {
        // What the panel holds may have changed while it was not heard:
        // it tells again, and the table stands until it has.
        BeginLearning(*link);
    }
}

void CFireServerCore::EndViewClear(int address, bool networked)
{
    const auto clear = m_mapClears.find(address);
    if (clear == m_mapClears.end())
        return;
    const std::map<DeviceKey, unsigned> told = std::move(clear->second);
    m_mapClears.erase(clear);
    EndGroupClear(address, networked, told);
    const QString now = NowText();
    for (auto& [key, device] : m_mapDevices) {
        const int panel = device.m_nController;
        if (device.m_wStatus == 0 || !IsBehindLink(panel, address, networked))
            continue;
        // A condition the panel did not tell again is over: the centre
        // missed its end (a panel started afresh forgets its alarms).
        const auto toldOfDevice = told.find(key);
        const unsigned kept = toldOfDevice == told.end() ? 0 : toldOfDevice->second;
        const unsigned status = ushort(device.m_wStatus);
        const unsigned after = status & ~(ConditionBits & ~kept);
        if (after == status)
            continue;
        device.m_wStatus = short(after);
        device.m_bIsolationKnown = device.m_bIsolationKnown && (after & DEVICE_STATUS_ISOLATED);
        device.SetChanged(now);
        const QString sentId = ClientDeviceId(key.DeviceId(), panel);
        SendToLoggedInClients(qor::session::deviceState(device, sentId));
        m_syslog.AddSyslog(mc_StrFireSystem, mc_ConStrRestore, mc_ConStrRestore + QStringLiteral(": ") + sentId,
            QString::number(panel));
    }
    // The whole re-report has come: what the table holds now is the panels'.
    SetConditionsKnown(address, true);
    CFacpLink* link = FindLinkByAddress(address);
    if (link && link->m_bLearning) {
        link->m_bLearning = false;
        link->m_bClearAsked = false;
        TellLearning(address, true);
        LearningOver();
    }
}

void CFireServerCore::ResetDeviceStates(int address, bool networked)
{
    const QString now = NowText();
    for (auto& [key, device] : m_mapDevices) {
        if (device.m_wStatus == 0)
            continue;
        const int panel = device.m_nController;
        bool reset = false;
        if (networked) {
            if (!m_mapControllers.count(panel))
                continue;
            reset = IsNetworked(panel);
        } else {
            reset = panel == address;
        }
        if (reset) {
            if (device.m_wStatus & DEVICE_STATUS_ISOLATED) {
                // An isolation outlives a reset; "iso" tells the next
                // isolate event that it repeats a known state.
                device.m_wStatus = short(DEVICE_STATUS_ISOLATED);
                device.m_bIsolationKnown = true;
            } else {
                device.m_wStatus = 0;
                device.SetChanged(now);
            }
        }
        // Whichever panel was reset, a record goes out under the id its
        // live events carry, or the clients would take it for another device.
        SendToLoggedInClients(qor::session::deviceState(device, ClientDeviceId(key.DeviceId(), panel)));
    }
    for (const auto& [connection, account] : m_mapSessions) {
        if (account)
            ArmDeviceStream(*account);
    }
}

void CFireServerCore::ProcessDeviceEvent(int address, int code, const QString& text)
{
    // A text that is no device id would build a record no client can place
    // and a key that may collide with a real device's.
    if (!IsValidDeviceId(text)) {
        AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("Panel %1 sent event 0x%2 with \"%3\", which is not a device id; the event was dropped")
                .arg(address)
                .arg(code, 0, 16)
                .arg(text));
        return;
    }

    QString id = text;
    if (id.startsWith(QLatin1String("255")) && id.endsWith(QLatin1String("13")))
        id = QStringLiteral("***") + id.mid(3, 3) + QStringLiteral("13");
    // The id as the panel numbers it, for events this one posts again.
    const QString receivedId = id;

    int panel = address;
    int startZone = 0;
    if (IsNetworked(address)) {
        int foundPanel = 0;
        int foundStart = 0;
        if (FindControllerOfDevice(id, foundPanel, foundStart)) {
            panel = foundPanel;
            if (!id.contains(QLatin1Char('*'))) {
                const int zone = id.left(3).toInt();
                id = ThreeDigits(foundStart == 0 ? zone : zone - foundStart + 1) + id.mid(3);
            }
            startZone = foundStart;
        }
    }

    const int deviceType = id.size() > 5 ? id.mid(6).toInt() : 0;
    const auto typeIt = m_mapPanelType.find(panel);
    const QString action = actionWord(code, typeIt == m_mapPanelType.end() ? 0 : typeIt->second, deviceType);
    const QString now = NowText();

    if (id.contains(QLatin1Char('*'))) {
        // A panel-level device: told and logged; what it isolates is kept
        // for the clients that log in later. An isolation told again (by a
        // clear, or by another panel of the network) goes out as it stands
        // (a client may have let go of it), with its panel, the time it
        // began and without a log row.
        if (const GroupIsolation* held = KeepGroupIsolation(panel, id, code, now)) {
            SendToLoggedInClients(qor::session::groupEvent(held->panel, id, held->code, held->time));
            return;
        }
        SendToLoggedInClients(qor::session::groupEvent(panel, id, code, now));
        QString logText
            = id.startsWith(QLatin1String("***")) && id.endsWith(QLatin1String("13")) ? QStringLiteral("******13") : id;
        logText.replace(QLatin1Char('?'), QLatin1Char('*'));
        m_syslog.AddSyslog(mc_StrFireSystem, action, action + QLatin1Char(' ') + logText, QString::number(panel));
        return;
    }

    const auto found = m_mapDevices.find(DeviceKey(id, panel));
    if (found != m_mapDevices.end()) {
        CDeviceStatus& device = found->second;
        const bool repeatsIsolation = device.m_bIsolationKnown;
        // A condition a clear tells again that the table holds already is
        // sent as it stands (a client may have let go of it), with the
        // time it began and without a log row: nothing changed.
        const bool toldAgain = NoteToldCondition(found->first, code)
            && (unsigned(ushort(device.m_wStatus)) & unsigned(code)) == unsigned(code);
        // Bits are only ever set or cleared one by one: a repeated event
        // must leave the set as it was, never carry into other bits.
        unsigned status = ushort(device.m_wStatus);
        switch (code) {
        case FACP_EVT_STOP:
            status &= ~unsigned(DEVICE_STATUS_STARTED);
            break;
        case FACP_EVT_RESTORE:
            status &= ~unsigned(DEVICE_STATUS_ACTION);
            if (status & DEVICE_STATUS_STARTED)
                PostFacpEvent(panel, FACP_EVT_STOP, receivedId);
            status &= ~unsigned(DEVICE_STATUS_FAULT);
            break;
        case FACP_EVT_RELEASE:
            status &= ~unsigned(DEVICE_STATUS_ISOLATED);
            status |= DEVICE_STATUS_RELEASED;
            device.SetChanged(now);
            break;
        default:
            status |= unsigned(code);
            if (repeatsIsolation)
                device.m_bIsolationKnown = false;
            else if (!toldAgain)
                device.SetChanged(now);
            break;
        }
        device.m_wStatus = short(ushort(status));
        const QString sentId = NetworkDeviceId(found->first.DeviceId(), startZone);
        SendToLoggedInClients(qor::session::deviceState(device, sentId));
        if (!toldAgain
            && (code == FACP_EVT_STOP || code == FACP_EVT_RESTORE || code == FACP_EVT_RELEASE || !repeatsIsolation)) {
            m_syslog.AddSyslog(mc_StrFireSystem, action, action + QStringLiteral(": ") + sentId,
                QString::number(device.m_nController));
        }
        return;
    }

    // A device the panel table does not list: it joins the table under the
    // panel that reported it, beside any record of another panel.
    NoteToldCondition(DeviceKey(id, panel), code);
    CDeviceStatus& device = m_mapDevices[DeviceKey(id, panel)];
    device.m_nController = short(panel);
    device.m_wStatus = 0;
    device.SetChanged(now);
    if (code != FACP_EVT_STOP && code != FACP_EVT_RESTORE && code != FACP_EVT_RELEASE)
        device.m_wStatus = short(ushort(unsigned(code)));
    if (device.m_wStatus & DEVICE_STATUS_ISOLATED)
        device.m_strZoneText = QStringLiteral("isolate");
    SendToLoggedInClients(qor::session::deviceState(device, id));
    m_syslog.AddSyslog(mc_StrFireSystem, action, action + QStringLiteral(": ") + id, QString::number(panel));
}
