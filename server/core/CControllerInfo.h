#pragma once

// One panel of the panel table as the event processor keeps it.
class CControllerInfo
{
public:
    int m_nID = 0;              // the panel address
    bool m_bNet = false;        // belongs to a panel network
    int m_nStartZone = 0;       // network-wide number of its first zone
    bool m_bActiveMaster = false; // set while this networked panel's link runs
    // The panel has told the conditions it holds (a clear's re-report came
    // to its end) since its link last opened or answered again. Until then
    // a normal record of it only says the server has heard of no condition.
    bool m_bConditionsKnown = false;
};
