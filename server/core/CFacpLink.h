#pragma once

#include "IFacpLinkDriver.h"

#include <map>
#include <memory>

class CFacpEventSink;

// One configured panel link: a serial port to one panel. The configuration
// file stores the first four fields; the driver object and its event sink
// join the link when the links are attached and leave it when it is
// detached (or destroyed).
class CFacpLink
{
public:
    static constexpr int DefaultPort = 1;
    static constexpr int DefaultAddress = 1;
    static constexpr int DefaultPanelType = 25;

    CFacpLink();
    // Unadvises the sink and releases the driver when still attached.
    ~CFacpLink();
    CFacpLink(const CFacpLink&) = delete;
    CFacpLink& operator=(const CFacpLink&) = delete;

    // Serial port number 1-8.
    int m_nPort = DefaultPort;
    // The panel's address 1-255 (its ID in the panel table).
    int m_nAddress = DefaultAddress;
    // The panel type code.
    int m_nPanelType = DefaultPanelType;
    // The link is open; survives restarts through the configuration file.
    bool m_bStarted = false;
    // Started, but its open failed without an operator at hand (a serial
    // adapter not there yet after a reboot, a panel still starting): it
    // stays started and is opened again every few seconds until it opens or
    // the operator stops it.
    bool m_bRetryOpen = false;
    // The panel stopped answering; its next answer starts the learning of
    // its conditions again (they may have changed meanwhile).
    bool m_bSilent = false;
    // The server is learning the conditions of the panels behind the link
    // from the panel's re-report; m_bClearAsked while its request waits for
    // its result (a refused request is asked again by the timer).
    bool m_bLearning = false;
    bool m_bClearAsked = false;

    // The link's driver object; every driver call goes through it. Its
    // pending result callbacks go with it.
    std::unique_ptr<qor::facp::IFacpLinkDriver> m_pDriver;
    // The sink advised on the driver, holding its advise cookie.
    std::unique_ptr<CFacpEventSink> m_pSink;

    // Clients' commands sent to the driver and not answered yet, by a
    // number of their own. The driver drops what it has not answered when
    // it goes, so the server answers these itself when the link is
    // detached (see CFireServerCore::TrackCommand).
    using PendingCommands = std::map<quint64, qor::facp::IFacpLinkDriver::ResultCallback>;
    std::shared_ptr<PendingCommands> m_pPendingCommands = std::make_shared<PendingCommands>();
};
