#pragma once

// The client's event path with the dispatch and the alarm indication ticking
// as the window's timers do, started together, so that two timers falling
// due in the same moment meet exactly as in the running program.

#include "DispatchFixture.h"

#include <QDir>

namespace incidenttest {

using namespace qor::monitor;
using dispatchtest::kData;
using dispatchtest::ProjectDevice;
using dispatchtest::ProjectZone;

inline QString soundFile(const char* file)
{
    return QDir(kData).filePath(QString::fromLatin1(file));
}

class IncidentFixture : public dispatchtest::DispatchFixture
{
protected:
    // The window's two timers from now on, in the order given.
    void startTimers(bool dispatchFirst = true)
    {
        if (dispatchFirst) {
            dispatch.TimerStatus.start();
            indication.TimerDraw.start();
        } else {
            indication.TimerDraw.start();
            dispatch.TimerStatus.start();
        }
    }
    void stopTimers()
    {
        dispatch.TimerStatus.stop();
        indication.TimerDraw.stop();
    }
};

} // namespace incidenttest
