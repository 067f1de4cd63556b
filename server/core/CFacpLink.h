#pragma once

// One configured panel link: a serial port to one panel. This is the part
// the configuration file stores; the link's driver object joins it when the
// links are attached.
class CFacpLink
{
public:
    static constexpr int DefaultPort = 1;
    static constexpr int DefaultAddress = 1;
    static constexpr int DefaultPanelType = 25;

    // Serial port number 1-8.
    int m_nPort = DefaultPort;
    // The panel's address 1-255 (its ID in the panel table).
    int m_nAddress = DefaultAddress;
    // The panel type code.
    int m_nPanelType = DefaultPanelType;
    // The link is open; survives restarts through the configuration file.
    bool m_bStarted = false;
};
