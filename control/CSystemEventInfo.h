#pragma once

// One status notice: panel id, notice type and value.
struct CSystemEventInfo {
    short nControllerId = 0;
    short nEventType = 0;
    long lValue = 0;
};
